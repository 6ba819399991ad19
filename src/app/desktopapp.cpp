/*
 * Builds the desktop side of the program from the parts it is handed. Helpers come first, then the
 * models that use them, and last the shell, which gets plain pointers to the models. Starting and
 * showing the panel are passed straight on to that shell.
 */
#include "desktopapp.h"

#include "autostartentry.h"
#include "desktopshell.h"
#include "displaysmodel.h"
#include "lanaddress.h"
#include "panelmodel.h"
#include "backgroundsecrets.h"
#include "settingsmodel.h"

#include <QCoreApplication>
#include <QQuickStyle>

// Destruction runs from the last member up, so the shell goes before the models it points to, and
// the settings model before the secrets. Keep users below what they use.
struct DesktopApp::Members {
    std::unique_ptr<BackgroundSecrets> secrets;
    std::unique_ptr<AutostartEntry> autostart;
    std::unique_ptr<PanelModel> panel;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<DisplaysModel> displays;
    std::unique_ptr<DesktopShell> shell;
};

DesktopApp::DesktopApp(const Parts &parts)
    : m(std::make_unique<Members>())
{
    const auto lan = [] { return lanAddress(); };
    if (parts.secrets)
        m->secrets = std::make_unique<BackgroundSecrets>(*parts.secrets);
    m->autostart = std::make_unique<AutostartEntry>(AutostartEntry::defaultPath(), parts.autostartCommand);
    m->panel = std::make_unique<PanelModel>(
        PanelModel::Sources{parts.state, parts.settings, parts.firmware, parts.updates, lan});
    m->settings = std::make_unique<SettingsModel>(
        SettingsModel::Parts{parts.state, parts.settings, m->secrets.get(), m->autostart.get(), parts.tokenFile, lan,
                             QCoreApplication::applicationVersion(), parts.website});
    // Without firmware, displays stays null and the shell is handed a null pointer.
    if (parts.firmware)
        m->displays = std::make_unique<DisplaysModel>(*parts.firmware, parts.website);
    m->shell = std::make_unique<DesktopShell>(
        DesktopShell::Models{m->panel.get(), m->settings.get(), m->displays.get(), parts.updates, parts.icon});
}

DesktopApp::~DesktopApp() = default;

void DesktopApp::start() { m->shell->start(); }
void DesktopApp::showPanel() { m->shell->showPanel(); }

void DesktopApp::chooseStyle()
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
}
