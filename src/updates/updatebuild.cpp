/*
 * Turns the values compiled in through the LUMASONG_ macros into typed ones and gathers them, with
 * the path of the running AppImage, into an UpdateConfig. makeController builds a controller on
 * that configuration and, when headless, adds a printed announcement.
 */
#include "updatebuild.h"

#include "textrules.h"

#include "clock.h"
#include "runningappimage.h"

#include <QtGlobal>

#include <cstdio>

namespace UpdateBuild {

QString version()
{
    return QStringLiteral(LUMASONG_VERSION);
}

QString buildNumber()
{
    return QStringLiteral(LUMASONG_BUILD_NUMBER);
}

QUrl feed()
{
    // Strict parsing leaves a malformed address as an invalid QUrl instead of correcting it.
    return QUrl(QStringLiteral(LUMASONG_UPDATE_FEED_URL), QUrl::StrictMode);
}

UpdateSigningKey releaseKey()
{
    // Empty in a build without a release key; CMake checks the form of any other.
    return UpdateSigningKey::fromBase64(LUMASONG_UPDATE_PUBLIC_KEY).value_or(UpdateSigningKey());
}

UpdateConfig config(bool headless)
{
    UpdateConfig config;
    config.builtInFeed = feed();
    config.key = releaseKey();
    config.version = version();
    config.buildNumber = buildNumber();
    config.appImagePath = RunningAppImage::current();
    config.automaticChecksByDefault = !headless;
    return config;
}

std::unique_ptr<UpdateController> makeController(Settings &settings, bool headless)
{
    auto controller = std::make_unique<UpdateController>(config(headless), settings, Clock::system());
    if (headless) {
        // No menu to show the notice in.
        UpdateController *c = controller.get();
        // The controller is its own context object, so the connection goes when it does and c
        // cannot dangle. An empty pending version prints nothing.
        QObject::connect(c, &UpdateController::pendingVersionChanged, c, [c] {
            if (!c->pendingVersion().isEmpty())
                std::fprintf(stderr, "Lumasong %s is available. Run lumasong --check-for-updates for its release notes.\n",
                             qPrintable(TextRules::printable(c->pendingVersion())));
        });
    }
    return controller;
}

} // namespace UpdateBuild
