#pragma once

#include "updateconfig.h"

#include <QTextStream>

// "lumasong --check-for-updates" and "lumasong --install-update": one check
// now, from a shell, with its outcome printed. Returns the exit code: 0 when
// up to date, when an update is available (check) or installed (install);
// 1 when the check failed or could not run, or the update was refused.
namespace UpdateCommand {

enum class Action { Check, Install };

int run(Action action, const UpdateConfig &config, const QString &feedSetting, QTextStream &out, QTextStream &err);

} // namespace UpdateCommand
