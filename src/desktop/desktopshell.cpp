#include "desktopshell.h"

#include <QCoreApplication>

#include "displaysetupmenusection.h"
#include "displaysetupview.h"
#include "displaysmodel.h"
#include "menubariconstate.h"
#include "panelmodel.h"
#include "settingsmodel.h"
#include "updates.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

DesktopShell::DesktopShell(Models models, QObject *parent)
    : QObject(parent)
    , m_models(models)
    , m_engine(std::make_unique<QQmlApplicationEngine>())
{
    QQmlContext *context = m_engine->rootContext();
    context->setContextProperty(QStringLiteral("panel"), m_models.panel);
    context->setContextProperty(QStringLiteral("settingsModel"), m_models.settings);
    context->setContextProperty(QStringLiteral("displays"), m_models.displays);
    context->setContextProperty(QStringLiteral("updates"), m_models.updates);
    context->setContextProperty(QStringLiteral("setupView"), m_models.setupView);
    context->setContextProperty(QStringLiteral("setupMenu"), m_models.setupMenu);
    context->setContextProperty(QStringLiteral("statusColours"), &m_colours);
    connect(m_models.panel, &PanelModel::settingsRequested, this, &DesktopShell::showSettings);
    connect(m_models.panel, &PanelModel::quitRequested, qApp, &QCoreApplication::quit);
    if (m_models.displays)
        connect(m_models.displays, &DisplaysModel::setupRequested, this, &DesktopShell::showSetup);
    if (m_models.setupMenu)
        connect(m_models.setupMenu, &DisplaySetupMenuSection::openRequested, this, &DesktopShell::showSetup);
}

DesktopShell::~DesktopShell()
{
    delete m_panel;
    delete m_settings;
    delete m_setup;
}

void DesktopShell::start()
{
    // Qt asks the session bus for a StatusNotifierWatcher with a host (or an
    // XEmbed tray on X11); with neither the icon would go unseen.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_panelIsNormalWindow = true;
        showPanel();
        return;
    }
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(tr("Open Panel"), this, &DesktopShell::showPanel);
    m_menu->addAction(tr("Settings…"), this, &DesktopShell::showSettings);
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit Lumasong"), qApp, &QCoreApplication::quit);
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onActivated(int(reason)); });
    connect(m_models.icon, &MenuBarIconState::symbolChanged, this, &DesktopShell::updateIcon);
    connect(m_models.panel, &PanelModel::changed, this, [this] { m_tray->setToolTip(m_models.panel->toolTip()); });
    updateIcon();
    m_tray->setToolTip(m_models.panel->toolTip());
    m_tray->show();
}

void DesktopShell::updateIcon()
{
    if (!m_tray)
        return;
    const auto panel = TrayIconPainter::panelFor(QGuiApplication::palette().color(QPalette::Window));
    m_tray->setIcon(m_painter.icon(m_models.icon->symbol(), panel));
}

void DesktopShell::onActivated(int reason)
{
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    if (m_panel && m_panel->isVisible() && !m_panelIsNormalWindow) {
        m_panel->hide();
        return;
    }
    showPanel();
}

QQuickWindow *DesktopShell::window(const QString &file, QPointer<QQuickWindow> &slot)
{
    if (slot)
        return slot;
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qml/") + file));
    QObject *object = component.create();
    slot = qobject_cast<QQuickWindow *>(object);
    if (!slot) {
        delete object;
        return nullptr;
    }
    return slot;
}

void DesktopShell::showPanel()
{
    QQuickWindow *panel = window(QStringLiteral("Panel.qml"), m_panel);
    if (!panel)
        return;
    // Clients cannot place themselves on Wayland, and without a tray the
    // panel stands in for the app: both get a normal window.
    const bool placed = !m_panelIsNormalWindow && QGuiApplication::platformName() == QLatin1String("xcb");
    panel->setProperty("popup", placed);
    if (placed) {
        panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QPoint at = m_tray && !m_tray->geometry().isEmpty() ? m_tray->geometry().bottomLeft() : QCursor::pos();
        if (const QScreen *screen = QGuiApplication::screenAt(at)) {
            const QRect room = screen->availableGeometry();
            at.setX(qBound(room.left(), at.x() - panel->width() / 2, room.right() - panel->width()));
            at.setY(qBound(room.top(), at.y(), room.bottom() - panel->height()));
        }
        panel->setPosition(at);
    } else {
        panel->setFlags(Qt::Window);
    }
    panel->show();
    panel->raise();
    panel->requestActivate();
}

void DesktopShell::showSettings()
{
    m_models.settings->reset();
    QQuickWindow *settings = window(QStringLiteral("SettingsWindow.qml"), m_settings);
    if (!settings)
        return;
    if (m_panel && !m_panelIsNormalWindow)
        m_panel->hide();
    settings->show();
    settings->raise();
    settings->requestActivate();
}

void DesktopShell::showSetup()
{
    if (!m_models.setupView)
        return;
    QQuickWindow *setup = window(QStringLiteral("DisplaySetupWindow.qml"), m_setup);
    if (!setup)
        return;
    if (m_panel && !m_panelIsNormalWindow)
        m_panel->hide();
    // Shown afresh: a finished setup starts over and scanning begins.
    if (!setup->isVisible())
        m_models.setupView->opened();
    setup->show();
    setup->raise();
    setup->requestActivate();
}
