#pragma once

#include <QString>

namespace CacheFolder {
// Qt keeps this program's caches (the compiled QML) in $XDG_CACHE_HOME/Lumasong.
// Earlier versions also named an organisation, which put them one level
// deeper, in Lumasong/Lumasong; that copy holds only what Qt makes again, so it
// is removed once. cacheFolder is the current one.
void dropOldNestedFolder(const QString &cacheFolder);
}
