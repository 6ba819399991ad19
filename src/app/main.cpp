#include "advertisedserver.h"
#include "applicationupdates.h"
#include "appstate.h"
#include "artworkstore.h"
#include "controlclient.h"
#include "controlserver.h"
#include "dbusplayerbus.h"
#include "desktopapp.h"
#include "displaycommands.h"
#include "displayprobe.h"
#include "feedpush.h"
#include "feedrouter.h"
#include "firmwarestore.h"
#include "history.h"
#include "lanaddress.h"
#include "menubariconstate.h"
#include "mprisplayer.h"
#include "plexsource.h"
#include "plextokencommand.h"
#include "qtblecentral.h"
#include "roonclient.h"
#include "filesecretstore.h"
#include "secretstorechooser.h"
#include "settings.h"
#include "setupdisplaycommand.h"
#include "signalwatcher.h"
#include "updatebuild.h"
#include "updatecommand.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {
// Whether this launch shows the desktop app: a display to show it on, and no
// option that asks for a run without one or for a one-off command. Decided
// before Qt parses the options, because it picks the application object.
bool wantsDesktop(int argc, char *argv[])
{
    if (!displayReachable())
        return false;
    static const QStringList withoutDesktop{
        QStringLiteral("headless"),       QStringLiteral("set-plex-token"), QStringLiteral("list-displays"),
        QStringLiteral("update-display"), QStringLiteral("reset-display"),  QStringLiteral("remove-display"),
        QStringLiteral("check-firmware"), QStringLiteral("check-for-updates"), QStringLiteral("install-update"),
        QStringLiteral("help"),           QStringLiteral("help-all"),       QStringLiteral("version"),
        QStringLiteral("h"),              QStringLiteral("v")};
    for (int i = 1; i < argc; ++i) {
        QString option = QString::fromLocal8Bit(argv[i]);
        if (option == QLatin1String("--"))
            break;
        if (!option.startsWith(QLatin1Char('-')))
            continue;
        while (option.startsWith(QLatin1Char('-')))
            option.remove(0, 1);
        option = option.section(QLatin1Char('='), 0, 0);
        if (withoutDesktop.contains(option) || option == QLatin1String("?"))
            return false;
    }
    return true;
}
}

int main(int argc, char *argv[])
{
    // Qt's own event loop wakes up for the feed's many short connections more
    // cheaply than the GLib one; nothing here needs GLib's default context.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    const bool desktop = wantsDesktop(argc, argv);
    if (desktop)
        DesktopApp::chooseStyle();
    const std::unique_ptr<QCoreApplication> application = desktop ? std::make_unique<QApplication>(argc, argv)
                                                                  : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    if (desktop)
        QApplication::setQuitOnLastWindowClosed(false);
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
    // Actions on the running instance, over its control socket.
    const QCommandLineOption listDisplays(QStringLiteral("list-displays"), QStringLiteral("List the known displays."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("With --list-displays: print JSON."));
    const QCommandLineOption updateDisplay(QStringLiteral("update-display"),
                                           QStringLiteral("Update a display's firmware (\"all\": every one that needs it)."),
                                           QStringLiteral("MAC|all"));
    const QCommandLineOption resetDisplay(QStringLiteral("reset-display"),
                                          QStringLiteral("Reset a display to factory settings and remove it."),
                                          QStringLiteral("MAC"));
    const QCommandLineOption removeDisplay(QStringLiteral("remove-display"),
                                           QStringLiteral("Remove a display from the list."), QStringLiteral("MAC"));
    const QCommandLineOption checkFirmware(QStringLiteral("check-firmware"),
                                           QStringLiteral("Check the website for new display firmware now."));
    parser.addOptions({listDisplays, json, updateDisplay, resetDisplay, removeDisplay, checkFirmware});
    // Setting up a display over Bluetooth runs in this process, not in the running instance.
    SetupDisplayCommand::addOptions(parser);
    QCommandLineOption checkForUpdates(QStringLiteral("check-for-updates"),
                                       QStringLiteral("Check for a new version now, print the outcome and exit."));
    parser.addOption(checkForUpdates);
    QCommandLineOption installUpdate(QStringLiteral("install-update"),
                                     QStringLiteral("Download, verify and install a new version of this AppImage, and exit."));
    parser.addOption(installUpdate);
    parser.process(app);
    // Without a display there is no user interface either.
    const bool runsHeadless = parser.isSet(headless) || !displayReachable();

    const QList<std::pair<QCommandLineOption, QString>> actions{{listDisplays, QStringLiteral("list-displays")},
                                                                {updateDisplay, QStringLiteral("update-display")},
                                                                {resetDisplay, QStringLiteral("reset-display")},
                                                                {removeDisplay, QStringLiteral("remove-display")},
                                                                {checkFirmware, QStringLiteral("check-firmware")}};
    for (const auto &[option, command] : actions) {
        if (!parser.isSet(option))
            continue;
        QJsonObject request{{QStringLiteral("command"), command}, {QStringLiteral("json"), parser.isSet(json)}};
        if (!option.valueName().isEmpty())
            request.insert(QStringLiteral("mac"), parser.value(option));
        return ControlClient::run(ControlServer::defaultDirectory(), request);
    }

    // The user-defaults file: $XDG_CONFIG_HOME/Lumasong/Lumasong.conf. Nothing
    // else is logged; a setting the file does not take is worth a line.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumasong"), QStringLiteral("Lumasong"));
    const auto reportUnsaved = [](const QString &message) { std::fprintf(stderr, "lumasong: %s\n", qPrintable(message)); };

    if (parser.isSet(checkForUpdates) || parser.isSet(installUpdate)) {
        Settings settings(&store); // needs no secrets
        QObject::connect(&settings, &Settings::saveFailed, reportUnsaved);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return UpdateCommand::run(parser.isSet(installUpdate) ? UpdateCommand::Action::Install : UpdateCommand::Action::Check,
                                  UpdateBuild::config(runsHeadless), settings.updateFeedURL(), out, err);
    }

    // The secret store is chosen once; the Plex token is read from it with the
    // settings, or by the desktop app off the main thread.
    const std::unique_ptr<ItemSecretStore> secrets = SecretStoreChooser::choose();
    if (parser.isSet(setPlexToken)) {
        if (!parser.positionalArguments().isEmpty()) {
            std::fputs("--set-plex-token reads the token from standard input, not from the command line.\n", stderr);
            return 2;
        }
        return PlexTokenCommand::runOnStandardInput(*secrets);
    }
    if (SetupDisplayCommand::isWanted(parser)) {
        const Settings settings(&store); // the feed port; the WiFi passwords go to the secret store
        return SetupDisplayCommand::run(parser, settings, *secrets);
    }

    // The desktop app reads the Plex token off the main thread once it is up.
    Settings settings(&store, secrets.get(), nullptr,
                      desktop ? Settings::PlexTokenRead::ByOwner : Settings::PlexTokenRead::AtOnce);
    QObject::connect(&settings, &Settings::saveFailed, reportUnsaved);
    MenuBarIconState icon;

    // ---- local players (music, spotify) ----
    DBusPlayerBus playerBus;
    MprisPlayer musicPlayer(SourceID::music, &playerBus, settings.musicPlayer());
    MprisPlayer spotifyPlayer(SourceID::spotify, &playerBus);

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

    // One instance per user: the control socket tells whether one runs already.
    // (Looked up only here: without XDG_RUNTIME_DIR the lookup warns, and the
    // update command's output must stay clean.)
    ControlServer control(ControlServer::defaultDirectory());
    switch (control.listen()) {
    case ControlServer::Start::AlreadyRunning:
        // On the desktop a second launch brings the running instance's panel forward.
        if (desktop && ControlClient::run(ControlServer::defaultDirectory(),
                                          QJsonObject{{QStringLiteral("command"), QStringLiteral("show-panel")}})
                == 0)
            return 0;
        std::fputs("Lumasong is already running.\n", stderr);
        return 1;
    case ControlServer::Start::Failed:
        std::fprintf(stderr, "The control socket is not available: %s\n", qPrintable(control.errorString()));
        break;
    case ControlServer::Start::Listening:
        break;
    }

    // ---- displays and their firmware ----
    QNetworkAccessManager firmwareNetwork;
    FirmwareStore::Options firmwareOptions;
    firmwareOptions.releases.root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Lumasong/firmware");
    firmwareOptions.releases.manifestSetting = [&settings](DisplayBoard board) {
        return board == DisplayBoard::oled ? settings.oledFirmwareManifestURL() : settings.firmwareManifestURL();
    };
    FirmwareStore firmware(&firmwareNetwork, Clock::system(), firmwareOptions);
    DisplayCommands displayCommands(firmware);
    for (const QString &name : DisplayCommands::names()) {
        control.addCommand(name, [&displayCommands](const QJsonObject &request, QObject *context,
                                                    ControlServer::Print print, ControlServer::Finish finish) {
            displayCommands.run(request, context, std::move(print), std::move(finish));
        });
    }

    // ---- covers and play history ----
    QNetworkAccessManager coverNetwork;
    ArtworkStore artwork(Clock::system(), &coverNetwork, &musicPlayer);
    History history(History::defaultFolder(), Clock::system());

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
    FeedPush push(router, Clock::system());
    QObject::connect(&state, &AppState::published, &push, &FeedPush::refresh);
    state.setServerFactory(AdvertisedServer::factory(router, firmware, push));

    SignalWatcher stopSignals({SIGINT, SIGTERM});
    QObject::connect(&stopSignals, &SignalWatcher::signalled, &app, &QCoreApplication::quit);

    state.start();
    const std::unique_ptr<Updates> updates = ApplicationUpdates::create(settings, runsHeadless);
    updates->start();

    std::unique_ptr<DesktopApp> desktopApp;
    if (desktop) {
        DesktopApp::Parts parts;
        parts.state = &state;
        parts.settings = &settings;
        parts.firmware = &firmware;
        parts.updates = updates.get();
        parts.icon = &icon;
        parts.secrets = secrets.get();
        if (dynamic_cast<FileSecretStore *>(secrets.get()))
            parts.tokenFile = secrets->location();
        // Inside an AppImage the login session must start the image, not its mounted copy.
        const QString program = qEnvironmentVariableIsEmpty("APPIMAGE") ? QCoreApplication::applicationFilePath()
                                                                         : qEnvironmentVariable("APPIMAGE");
        parts.autostartCommand = {program};
        parts.website = QUrl(firmwareOptions.releases.websiteBase);
        parts.makeCentral = [] { return std::make_unique<QtBleCentral>(); };
        desktopApp = std::make_unique<DesktopApp>(parts);
    }
    control.addCommand(QStringLiteral("show-panel"),
                       [&desktopApp](const QJsonObject &, QObject *, ControlServer::Print print, ControlServer::Finish finish) {
                           if (!desktopApp) {
                               print(QStringLiteral("Lumasong is running without a user interface."));
                               return finish(1);
                           }
                           desktopApp->showPanel();
                           finish(0);
                       });
    if (desktopApp)
        desktopApp->start();
    const int code = app.exec();
    desktopApp.reset();
    state.stop();
    return code;
}
