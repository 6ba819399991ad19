#pragma once

#include "updates.h"

#include <memory>

class Settings;

// Builds the application's Updates over the appcast updater with what this
// build was made with, and the update feed address from the settings.
namespace ApplicationUpdates {

std::unique_ptr<Updates> create(Settings &settings, bool headless);

} // namespace ApplicationUpdates
