#include "applescriptplayer.h"
#include "appstate.h"
#include "feedrouter.h"
#include "lanaddress.h"
#include "menubariconstate.h"
#include "plexsource.h"
#include "plextokencommand.h"
#include "secretstorechooser.h"
#include "mprisscripthost.h"
#include "scriptqueue.h"
#include "setupdisplaycommand.h"
#include "roonclient.h"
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
    SetupDisplayCommand::addOptions(parser);
    parser.process(app);

    // The user-defaults file: $XDG_CONFIG_HOME/Lumasong/Lumasong.conf
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumasong"), QStringLiteral("Lumasong"));
    MenuBarIconState icon;

    AppState::Dependencies deps;
    deps.settings = &settings;
    deps.icon = &icon;
    deps.serverFactory = &makeFeedServer;

    // ---- local players (music, spotify) ----
    // Declared in this order so that the queue (which waits for the script under
    // way) ends before the host its scripts use.
    MprisScriptHost scriptHost(settings.value(QStringLiteral("musicPlayer")).toString());
    ScriptQueue scriptQueue;
    AppleScriptPlayer musicPlayer(SourceID::music, &scriptHost, &scriptQueue);
    AppleScriptPlayer spotifyPlayer(SourceID::spotify, &scriptHost, &scriptQueue);
    deps.music = &musicPlayer;
    deps.spotify = &spotifyPlayer;

    // ---- Plex and the secret store ----
    // The store is chosen once; the token is read from it when AppState is made.
    const std::unique_ptr<ItemSecretStore> secrets = SecretStoreChooser::choose();
    if (parser.isSet(setPlexToken)) {
        if (!parser.positionalArguments().isEmpty()) {
            std::fputs("--set-plex-token reads the token from standard input, not from the command line.\n", stderr);
            return 2;
        }
        return PlexTokenCommand::runOnStandardInput(*secrets);
    }
    if (SetupDisplayCommand::isWanted(parser))
        return SetupDisplayCommand::run(parser, settings, *secrets);
    deps.secrets = secrets.get();
    QNetworkAccessManager plexNetwork;
    PlexSource plex(&plexNetwork);
    deps.plex = &plex;

    // ---- Roon ----
    // Tokens and the paired core are kept in the settings; a pairing file of an
    // earlier version in the data folder is imported once.
    RoonClient roon(&settings,
                    QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumasong"),
                    Clock::system());
    roon.setFeedAddress([&settings] {
        const int port = settings.value(QStringLiteral("port"), 8765).toInt();
        return lanAddress() + QLatin1Char(':') + QString::number(qBound(0, port, 65535));
    });
    deps.roon = &roon;

    AppState state(deps);

    SignalWatcher stopSignals({SIGINT, SIGTERM});
    QObject::connect(&stopSignals, &SignalWatcher::signalled, &app, &QCoreApplication::quit);

    state.start();
    const int code = app.exec();
    state.stop();
    return code;
}
