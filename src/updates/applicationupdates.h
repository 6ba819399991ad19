#pragma once

#include "updates.h"

#include <QSettings>
#include <memory>

// Builds the application's Updates over the appcast updater with what this
// build was made with, reading "updateFeedURL" from the settings.
namespace ApplicationUpdates {

std::unique_ptr<Updates> create(QSettings &settings, bool headless);

} // namespace ApplicationUpdates
