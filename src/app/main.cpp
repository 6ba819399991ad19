#include "advertisedserver.h"
#include "applescriptplayer.h"
#include "appstate.h"
#include "feedrouter.h"
#include "lanaddress.h"
#include "menubariconstate.h"
#include "mprisscripthost.h"
#include "plexsource.h"
#include "plextokencommand.h"
#include "roonclient.h"
#include "scriptqueue.h"
#include "secretstorechooser.h"
#include "settings.h"
#include "signalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Qt's own event loop wakes up for the feed's many short connections more
    // cheaply than the GLib one; nothing here needs GLib's default context.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumasong"));
    QCoreApplication::setOrganizationName(QStringLiteral("Lumasong"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMASONG_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Now-playing feed for screens on the home network"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption headless(QStringLiteral("headless"), QStringLiteral("Run without a user interface."));
    parser.addOption(headless);
    QCommandLineOption setPlexToken(QStringLiteral("set-plex-token"),
                                    QStringLiteral("Read the Plex token from standard input, store it and exit."));
    parser.addOption(setPlexToken);
    parser.process(app);

    // The secret store is chosen once; the Plex token is read from it with the settings.
    const std::unique_ptr<ItemSecretStore> secrets = SecretStoreChooser::choose();
    if (parser.isSet(setPlexToken)) {
        if (!parser.positionalArguments().isEmpty()) {
            std::fputs("--set-plex-token reads the token from standard input, not from the command line.\n", stderr);
            return 2;
        }
        return PlexTokenCommand::runOnStandardInput(*secrets);
    }

    // The user-defaults file: $XDG_CONFIG_HOME/Lumasong/Lumasong.conf. Nothing
    // else is logged; a setting the file does not take is worth a line.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumasong"), QStringLiteral("Lumasong"));
    Settings settings(&store, secrets.get());
    QObject::connect(&settings, &Settings::saveFailed, [](const QString &message) {
        std::fprintf(stderr, "lumasong: %s\n", qPrintable(message));
    });
    MenuBarIconState icon;

    // ---- local players (music, spotify) ----
    // Declared in this order so that the queue (which waits for the script under
    // way) ends before the host its scripts use.
    MprisScriptHost scriptHost(settings.musicPlayer());
    ScriptQueue scriptQueue;
    AppleScriptPlayer musicPlayer(SourceID::music, &scriptHost, &scriptQueue);
    AppleScriptPlayer spotifyPlayer(SourceID::spotify, &scriptHost, &scriptQueue);

    // ---- Plex ----
    QNetworkAccessManager plexNetwork;
    PlexSource plex(&plexNetwork);

    // ---- Roon ----
    // Tokens and the paired core are kept in the settings; a pairing file of an
    // earlier version in the data folder is imported once.
    RoonClient roon(settings,
                    QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumasong"),
                    Clock::system());
    roon.setFeedAddress([&settings] { return LanAddress::feedAddress(settings.feedPort()); });

    // Stand-ins until the stores and the display registry are built in.
    NullHistory history;
    NullArtwork artwork;
    NullFirmware firmware;

    AppState::Dependencies deps;
    deps.settings = &settings;
    deps.icon = &icon;
    deps.music = &musicPlayer;
    deps.spotify = &spotifyPlayer;
    deps.plex = &plex;
    deps.roon = &roon;
    deps.history = &history;
    deps.artwork = &artwork;
    deps.firmware = &firmware;
    AppState state(deps);
    const FeedRouter router({state, settings, musicPlayer, spotifyPlayer, roon, history, artwork, firmware,
                             Clock::system()});
    state.setServerFactory(AdvertisedServer::factory(router, firmware));

    SignalWatcher stopSignals({SIGINT, SIGTERM});
    QObject::connect(&stopSignals, &SignalWatcher::signalled, &app, &QCoreApplication::quit);

    state.start();
    const int code = app.exec();
    state.stop();
    return code;
}
