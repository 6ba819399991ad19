#pragma once

#include "updateconfig.h"
#include "updatecontroller.h"

#include <QString>
#include <QUrl>
#include <memory>

class Settings;

// What this build of Lumasong was made with: its version, its update feed and
// the release key its updates must be signed with (set when it is built, never
// by a setting; a build may have none, and then it cannot check).
namespace UpdateBuild {

QString version();
QString buildNumber();
QUrl feed();
UpdateSigningKey releaseKey();

// The configuration for this process: the built-in feed and key, and the
// AppImage it runs from, if any. Without a user interface, automatic checks
// stay off unless the user has turned them on.
UpdateConfig config(bool headless);

// The application's update controller, not started yet. Headless, a release
// a scheduled check finds is announced on standard error (the journal).
std::unique_ptr<UpdateController> makeController(Settings &settings, bool headless);

} // namespace UpdateBuild
