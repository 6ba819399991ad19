#include "cachefolder.h"

#include <QDir>
#include <QFileInfo>

void CacheFolder::dropOldNestedFolder(const QString &cacheFolder)
{
    if (cacheFolder.isEmpty())
        return;
    const QString nested = cacheFolder + QStringLiteral("/Lumasong");
    // Only a real folder: a link could lead anywhere.
    const QFileInfo info(nested);
    if (info.isDir() && !info.isSymLink())
        QDir(nested).removeRecursively();
}
