/*
 * Builds the models, the optional display setup and the shell, and wires them together by raw
 * pointers. Construction runs from the bottom up: secrets and autostart first, then the models
 * that use them, the shell last. Without updates, firmware or makeCentral the matching models stay
 * null, and the shell receives those nulls. The objects that Parts points to are borrowed and have
 * to outlive this one.
 */
#include "desktopapp.h"

#include "autostartentry.h"
#include "desktopshell.h"
#include "blecentral.h"
#include "displaysetup.h"
#include "displaysetupmenusection.h"
#include "displaysetupview.h"
#include "displaysmodel.h"
#include "firmwarestore.h"
#include "lanaddress.h"
#include "panelmodel.h"
#include "backgroundsecrets.h"
#include "settings.h"
#include "settingsmodel.h"
#include "updatecontroller.h"
#include "updatesmodel.h"
#include "clock.h"

#include <QCoreApplication>
#include <QQuickStyle>
#include <QTimer>

// Members are destroyed in reverse order, so the shell goes first and the secrets last. Later
// members are given raw pointers to earlier ones; reordering these lines can leave such a pointer
// dangling.
struct DesktopApp::Members {
    std::unique_ptr<BackgroundSecrets> secrets;
    std::unique_ptr<AutostartEntry> autostart;
    std::unique_ptr<PanelModel> panel;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<DisplaysModel> displays;
    std::unique_ptr<UpdatesModel> updates;
    std::unique_ptr<DisplaySetup> setup;
    std::unique_ptr<DisplaySetupView> setupView;
    std::unique_ptr<DisplaySetupMenuSection> setupMenu;
    std::unique_ptr<DesktopShell> shell;
};

DesktopApp::DesktopApp(const Parts &parts)
    : m(std::make_unique<Members>())
{
    // Passed as a function, so a model can look the address up when it needs it instead of keeping
    // the one from launch.
    const auto lan = [] { return lanAddress(); };
    if (parts.secrets) {
        m->secrets = std::make_unique<BackgroundSecrets>(*parts.secrets);
        // The keyring may ask the user to unlock it: the stored token is read
        // on the secrets' thread, not while the app starts.
        if (Settings *settings = parts.settings)
            m->secrets->loadPlexToken(settings, [settings](const QString &token) { settings->takeStoredPlexToken(token); });
    }
    m->autostart = std::make_unique<AutostartEntry>(AutostartEntry::defaultPath(), parts.autostartCommand);
    m->panel = std::make_unique<PanelModel>(
        PanelModel::Sources{parts.state, parts.settings, parts.firmware, parts.updates, lan});
    m->settings = std::make_unique<SettingsModel>(
        SettingsModel::Parts{parts.state, parts.settings, m->secrets.get(), m->autostart.get(), parts.tokenFile, lan,
                             QCoreApplication::applicationVersion(), parts.website});
    if (parts.updates) {
        m->updates = std::make_unique<UpdatesModel>(*parts.updates, Clock::system());
    }
    if (parts.firmware)
        m->displays = std::make_unique<DisplaysModel>(*parts.firmware, parts.website);
    if (parts.makeCentral) {
        DisplaySetup::Dependencies deps;
        deps.makeCentral = parts.makeCentral;
        // Without a secret store savePassword stays empty. The captured raw pointer holds because
        // setup is destroyed before secrets.
        if (BackgroundSecrets *secrets = m->secrets.get()) {
            deps.savePassword = [secrets](const QString &password, const QString &network) {
                static_cast<WiFiPasswords *>(secrets)->save(password, network);
            };
        }
        Settings *settings = parts.settings;
        // The port is read at each call, so an address asked for after a port change carries the
        // new port.
        deps.feedAddress = [settings] { return QStringLiteral("http://") + LanAddress::feedAddress(settings->feedPort()); };
        m->setup = std::make_unique<DisplaySetup>(std::move(deps));
        // A display just reset or removed still advertises in setup mode for
        // a while; it is not offered again at once.
        if (parts.firmware)
            QObject::connect(parts.firmware, &FirmwareStore::displayRemoved, m->setup.get(), &DisplaySetup::noteReset);
        const QString location = parts.tokenFile
            ? QCoreApplication::translate("DesktopApp", "%1 (readable only by you)").arg(*parts.tokenFile)
            : QCoreApplication::translate("DesktopApp", "your keyring");
        m->setupView = std::make_unique<DisplaySetupView>(
            DisplaySetupView::Parts{m->setup.get(), m->secrets.get(), location});
        m->setupMenu = std::make_unique<DisplaySetupMenuSection>(*m->setup);
    }
    m->shell = std::make_unique<DesktopShell>(DesktopShell::Models{m->panel.get(), m->settings.get(), m->displays.get(),
                                                                   m->updates.get(), parts.icon, m->setupView.get(),
                                                                   m->setupMenu.get()});
}

// Defined here because Members is incomplete in the header, and unique_ptr needs the full type to
// delete it.
DesktopApp::~DesktopApp() = default;

// The zero timer defers scanning to the event loop, after this call has returned. With the setup
// as its context, the timer does nothing if the setup is destroyed first.
void DesktopApp::start()
{
    m->shell->start();
    // Nothing asks the user for Bluetooth access on Linux, so scanning for
    // displays in setup mode begins at launch, once the tray is up, and the
    // panel can offer a new display without the setup window being opened.
    if (m->setup)
        QTimer::singleShot(0, m->setup.get(), [setup = m->setup.get()] { setup->start(); });
}

void DesktopApp::showSetup() { m->shell->showSetup(); }
void DesktopApp::showPanel(const QString &activationToken) { m->shell->raisePanel(activationToken); }

// Has to run before any QML that imports Qt Quick Controls is loaded, since the style is fixed
// from then on. A variable set to an empty string counts as unset and gives Fusion.
void DesktopApp::chooseStyle()
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
}
