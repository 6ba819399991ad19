/*
 * Decides whether the program belongs to an AppImage by comparing resolved paths.
 */
#include "runningappimage.h"

#include <QFileInfo>

namespace RunningAppImage {

QString path(const QString &appImage, const QString &appDir, const QString &executable)
{
    if (appImage.isEmpty() || appDir.isEmpty())
        return {};
    // Resolves symbolic links on both sides; a path that does not exist comes back empty.
    const QString mount = QFileInfo(appDir).canonicalFilePath();
    const QString program = QFileInfo(executable).canonicalFilePath();
    if (mount.isEmpty() || program.isEmpty() || mount == QLatin1String("/"))
        return {};
    // The added slash keeps a mount at /tmp/a from matching a program at /tmp/ab/run.
    if (!program.startsWith(mount + QLatin1Char('/')))
        return {};
    return appImage;
}

QString current()
{
    return path(qEnvironmentVariable("APPIMAGE"), qEnvironmentVariable("APPDIR"), QStringLiteral("/proc/self/exe"));
}

} // namespace RunningAppImage
