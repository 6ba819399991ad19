#include "desktopshell.h"

#include <QCoreApplication>

#include "coverimageprovider.h"
#include "displaysetupmenusection.h"
#include "displaysetupview.h"
#include "displaysmodel.h"
#include "menubariconstate.h"
#include "panelmodel.h"
#include "settingsmodel.h"
#include "trayhostwatch.h"
#include "updatesmodel.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <qqml.h>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtGui/qguiapplication_platform.h>

#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// An X11 tray of the older kind (XEmbed) owns the manager selection of the
// screen; Qt falls back to it when no StatusNotifierWatcher answers.
bool xembedTrayRuns()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    static const QByteArray selection = QByteArrayLiteral("_NET_SYSTEM_TRAY_S0");
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(selection.size()), selection.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    if (name == XCB_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, name), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

// Tells the user how to get the window back: a desktop notification where
// a notification server answers, else a line on standard error.
void tellKeptRunning()
{
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("Lumasong") << uint(0) << QStringLiteral(LUMASONG_APP_ID)
           << QString(PanelTexts::keptRunningSummary) << QString(PanelTexts::keptRunningBody) << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral(LUMASONG_APP_ID)}} << int(-1);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "lumasong: %s\n", qPrintable(QString(PanelTexts::keptRunningLine)));
        return;
    }
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(notify, 5000), qApp);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending, [](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (QDBusPendingReply<uint>(*call).isError())
            std::fprintf(stderr, "lumasong: %s\n", qPrintable(QString(PanelTexts::keptRunningLine)));
    });
}
} // namespace

DesktopShell::DesktopShell(Models models, QObject *parent)
    : QObject(parent)
    , m_models(models)
    , m_engine(std::make_unique<QQmlApplicationEngine>())
{
    // The setup window compares the view's phase with DisplaySetup's enum.
    qmlRegisterUncreatableMetaObject(DisplaySetup::staticMetaObject, "Lumasong", 1, 0, "DisplaySetup",
                                     QStringLiteral("DisplaySetup only names the setup's phases here"));
    m_engine->addImageProvider(QStringLiteral("cover"), new CoverImageProvider(m_models.panel));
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
    // Windows going away with the app are not closed by the user.
    if (m_panel)
        m_panel->disconnect(this);
    delete m_panel;
    delete m_settings;
    delete m_setup;
}

void DesktopShell::start()
{
    // Qt decides once per run whether its tray icons go to a
    // StatusNotifierWatcher, when the first one is made: so the icon is made
    // only once a tray host is known to be there.
    m_trayHost = new TrayHostWatch(QDBusConnection::sessionBus(), this);
    connect(m_trayHost, &TrayHostWatch::answered, this, [this](bool hasHost) {
        if (hasHost || xembedTrayRuns()) {
            m_trayIsXEmbed = !hasHost;
            showTray();
            return;
        }
        setWithoutTray(true);
        showPanel();
    });
    connect(m_trayHost, &TrayHostWatch::hostChanged, this, [this](bool hasHost) {
        if (m_trayIsXEmbed)
            return;
        if (hasHost && !m_tray)
            showTray();
        // Qt registers its icon again with a tray host that restarts. While
        // none is there, the panel opens (from a second launch) as a normal
        // window that says how to get it back; it is not put up unasked,
        // since a tray that restarts is gone only for a moment.
        setWithoutTray(!hasHost);
    });
    m_trayHost->start();
}

void DesktopShell::setWithoutTray(bool withoutTray)
{
    m_panelIsNormalWindow = withoutTray;
    m_models.panel->setWithoutTray(withoutTray);
}

void DesktopShell::showTray()
{
    setWithoutTray(false);
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(tr("Open Panel"), this, [this] { showPanel(); });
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
    m_tray->setIcon(m_painter.icon(m_models.icon->symbol()));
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

void DesktopShell::panelHidden()
{
    if (m_panelIsNormalWindow)
        tellKeptRunning();
}

void DesktopShell::bringForward(QQuickWindow *window)
{
    window->show();
    window->raise();
    window->requestActivate();
}

void DesktopShell::raisePanel(const QString &activationToken)
{
    // Qt's Wayland plugin hands XDG_ACTIVATION_TOKEN to the compositor over
    // xdg-activation when the window shows or asks to be activated; the
    // variable is only set for that moment.
    const bool viaActivation = !activationToken.isEmpty() && onWayland();
    if (viaActivation)
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    QQuickWindow *panel = openPanel();
    if (viaActivation)
        qunsetenv("XDG_ACTIVATION_TOKEN");
    else if (panel)
        panel->alert(0); // where it cannot be activated, the desktop marks it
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
    openPanel();
}

QQuickWindow *DesktopShell::openPanel()
{
    const bool made = !m_panel;
    QQuickWindow *panel = window(QStringLiteral("Panel.qml"), m_panel);
    if (!panel)
        return nullptr;
    if (made) {
        connect(panel, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                panelHidden();
        });
    }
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
        // A dialog of fixed size: tiling compositors float it instead of
        // stretching it over a tile.
        panel->setFlags(Qt::Dialog);
    }
    bringForward(panel);
    return panel;
}

void DesktopShell::showSettings()
{
    m_models.settings->reset();
    QQuickWindow *settings = window(QStringLiteral("SettingsWindow.qml"), m_settings);
    if (!settings)
        return;
    if (m_panel && !m_panelIsNormalWindow)
        m_panel->hide();
    bringForward(settings);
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
    bringForward(setup);
}
