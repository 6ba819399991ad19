#include "advertisedserver.h"
#include "appstate.h"
#include "autostartentry.h"
#include "artworkstore.h"
#include "cachefolder.h"
#include "commandline.h"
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
#include "startupreport.h"
#include "translations.h"
#include "updatebuild.h"
#include "updatecommand.h"
#include "windowsystem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // Qt's own event loop wakes up for the feed's many short connections more
    // cheaply than the GLib one; nothing here needs GLib's default context.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // The command line is checked before anything starts; it also decides
    // whether this launch shows the desktop app, which picks the application object.
    const QStringList arguments = CommandLine::arguments(argc, argv);
    const CommandLine::Invocation invocation = CommandLine::parse(arguments);
    if (!invocation.error.isEmpty() || invocation.command == CommandLine::Command::Help) {
        // Only a person reads these, in the session's language: the catalog
        // needs an application object, and the problem is worded again with it.
        QCoreApplication texts(argc, argv);
        Translations::install(texts);
        if (invocation.command == CommandLine::Command::Help) {
            std::fputs(qPrintable(CommandLine::helpText()), stdout);
            return CommandLine::done;
        }
        return CommandLine::usageError(CommandLine::parse(arguments).error);
    }
    if (invocation.command == CommandLine::Command::Version) {
        std::puts("Lumasong " LUMASONG_VERSION);
        return CommandLine::done;
    }
    const bool wanted = invocation.command == CommandLine::Command::Run && !invocation.headless && displayReachable();
    if (wanted)
        DesktopApp::chooseStyle();
    // With no window system that starts, the feed runs all the same, headless.
    const std::unique_ptr<QCoreApplication> application = wanted ? WindowSystem::startApplication(argc, argv)
                                                                 : std::make_unique<QCoreApplication>(argc, argv);
    const bool desktop = wanted && WindowSystem::isUp();
    QCoreApplication &app = *application;
    if (desktop)
        QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Lumasong"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMASONG_VERSION));
    CacheFolder::dropOldNestedFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    // Before any text is made: the windows and the replies.
    Translations::install(app);
    // Without a display there is no user interface either.
    const bool runsHeadless = invocation.headless || !displayReachable() || (wanted && !desktop);

    // Actions on the running instance, over its control socket.
    if (const QString command = CommandLine::controlCommand(invocation.command); !command.isEmpty()) {
        QJsonObject request{{QStringLiteral("command"), command}, {QStringLiteral("json"), invocation.json}};
        if (!invocation.mac.isEmpty())
            request.insert(QStringLiteral("mac"), invocation.mac);
        return ControlClient::run(ControlServer::defaultDirectory(), request);
    }

    // The user-defaults file: $XDG_CONFIG_HOME/Lumasong/Lumasong.conf. Nothing
    // else is logged; a setting the file does not take is worth a line.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumasong"), QStringLiteral("Lumasong"));
    const auto reportUnsaved = [](const QString &message) { std::fprintf(stderr, "lumasong: %s\n", qPrintable(message)); };

    if (invocation.command == CommandLine::Command::CheckForUpdates
        || invocation.command == CommandLine::Command::InstallUpdate) {
        Settings settings(&store); // needs no secrets
        QObject::connect(&settings, &Settings::saveFailed, reportUnsaved);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return UpdateCommand::run(invocation.command == CommandLine::Command::InstallUpdate ? UpdateCommand::Action::Install : UpdateCommand::Action::Check,
                                  UpdateBuild::config(runsHeadless), settings.updateFeedURL(), out, err);
    }

    // The secret store is chosen once; the Plex token is read from it with the
    // settings, or by the desktop app off the main thread.
    const std::unique_ptr<ItemSecretStore> secrets = SecretStoreChooser::choose();
    if (invocation.command == CommandLine::Command::SetPlexToken) {
        if (invocation.remove) {
            QTextStream out(stdout);
            QTextStream err(stderr);
            return PlexTokenCommand::remove(*secrets, out, err);
        }
        return PlexTokenCommand::runOnStandardInput(*secrets);
    }
    if (invocation.command == CommandLine::Command::SetupDisplay) {
        const Settings settings(&store); // the feed port; the WiFi passwords go to the secret store
        return SetupDisplayCommand::run(invocation, settings, *secrets);
    }

    // The desktop app reads the Plex token off the main thread once it is up.
    Settings settings(&store, secrets.get(), nullptr,
                      desktop ? Settings::PlexTokenRead::ByOwner : Settings::PlexTokenRead::AtOnce);
    QObject::connect(&settings, &Settings::saveFailed, reportUnsaved);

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
        // The launcher's activation token lets the running instance come to the front.
        if (desktop && ControlClient::run(ControlServer::defaultDirectory(),
                                          QJsonObject{{QStringLiteral("command"), QStringLiteral("show-panel")},
                                                      {QStringLiteral("activationToken"),
                                                       WindowSystem::launchActivationToken()}})
                == 0)
            return 0;
        std::fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("Main", "Lumasong is already running.")));
        return CommandLine::alreadyRunning;
    case ControlServer::Start::Failed:
        std::fprintf(stderr, "%s\n",
                     qPrintable(QCoreApplication::translate("Main", "The control socket is not available: %1")
                                    .arg(control.errorString())));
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

    AppState state({.settings = settings,
                    .clock = Clock::system(),
                    .music = musicPlayer,
                    .spotify = spotifyPlayer,
                    .roon = roon,
                    .plex = plex,
                    .history = history,
                    .artwork = artwork,
                    .firmware = firmware});
    MenuBarIconState icon(state);
    const FeedRouter router({state, settings, musicPlayer, spotifyPlayer, roon, history, artwork, firmware,
                             Clock::system()});
    FeedPush push(router, Clock::system());
    QObject::connect(&state, &AppState::published, &push, &FeedPush::refresh);
    state.setServerFactory(AdvertisedServer::factory(router, firmware, push, settings));

    SignalWatcher stopSignals({SIGINT, SIGTERM});
    QObject::connect(&stopSignals, &SignalWatcher::signalled, &app, &QCoreApplication::quit);

    StartupReport startupReport(state, [&settings] { return LanAddress::feedAddress(settings.feedPort()); },
                                {runsHeadless, settings.listenAddress()});
    state.start();
    const std::unique_ptr<UpdateController> updates = UpdateBuild::makeController(settings, runsHeadless);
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
        parts.autostartCommand = AutostartEntry::launchCommand();
        parts.website = QUrl(firmwareOptions.releases.websiteBase);
        parts.makeCentral = [] { return std::make_unique<QtBleCentral>(); };
        desktopApp = std::make_unique<DesktopApp>(parts);
    }
    control.addCommand(QStringLiteral("show-panel"),
                       [&desktopApp](const QJsonObject &request, QObject *, ControlServer::Print print,
                                     ControlServer::Finish finish) {
                           if (!desktopApp) {
                               print(QCoreApplication::translate("Main",
                                                                 "Lumasong is running without a user interface."));
                               return finish(1);
                           }
                           desktopApp->showPanel(request.value(QStringLiteral("activationToken")).toString());
                           finish(0);
                       });
    if (desktopApp)
        desktopApp->start();
    const int code = app.exec();
    desktopApp.reset();
    state.stop();
    return code;
}
