#pragma once

#include "appcastupdater.h"

#include <QString>
#include <QUrl>

// What this build of Lumasong was made with: its version, its update feed and
// the release key its updates must be signed with (set when it is built, never
// by a setting).
namespace UpdateBuild {

QString version();
QString buildNumber();
QUrl feed();
UpdateSigningKey releaseKey();

// The updater's configuration for this process: the built-in feed and key, and
// the AppImage it runs from ($APPIMAGE), if any. Without a user interface,
// automatic checks stay off unless the user has turned them on.
UpdaterConfig config(bool headless);

} // namespace UpdateBuild
