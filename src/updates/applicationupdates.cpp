/*
 * Assembles an Updates object from the settings and the values of this build. The updater comes
 * from a factory passed in with the dependencies, which both constructs and starts it. A headless
 * run also prints the pending notice.
 */
#include "applicationupdates.h"

#include "textrules.h"

#include "appcastupdater.h"
#include "clock.h"
#include "settings.h"
#include "updatebuild.h"

#include <cstdio>

namespace ApplicationUpdates {

std::unique_ptr<Updates> create(Settings &settings, bool headless)
{
    Updates::Dependencies deps;
    // settings is captured by reference here and in feedURLSetting, so it must outlive the
    // returned Updates.
    deps.makeController = [&settings, headless](UpdaterDelegate &delegate) -> std::unique_ptr<Updater> {
        auto updater = std::make_unique<AppcastUpdater>(UpdateBuild::config(headless), delegate, settings, Clock::system());
        updater->start();
        return updater;
    };
    deps.feedURLSetting = [&settings] { return settings.updateFeedURL(); };
    deps.clock = &Clock::system();
    deps.shortVersion = UpdateBuild::version();
    deps.buildNumber = UpdateBuild::buildNumber();
    auto updates = std::make_unique<Updates>(std::move(deps));
    // The Updates object is both sender and context, so the connection ends with it and the raw
    // pointer u cannot dangle.
    if (headless) {
        // No menu to show the notice in: it goes to standard error (the journal under systemd).
        QObject::connect(updates.get(), &Updates::pendingVersionChanged, updates.get(), [u = updates.get()] {
            if (!u->menuNotice().isEmpty())
                std::fprintf(stderr, "%s Run lumasong --check-for-updates for its release notes.\n", qPrintable(TextRules::printable(u->menuNotice())));
        });
    }
    return updates;
}

} // namespace ApplicationUpdates
