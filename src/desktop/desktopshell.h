#pragma once

#include "statuscolours.h"
#include "trayiconpainter.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <memory>

class DisplaySetupMenuSection;
class DisplaySetupView;
class DisplaysModel;
class MenuBarIconState;
class PanelModel;
class QMenu;
class QQmlApplicationEngine;

class QSystemTrayIcon;
class SettingsModel;
class TrayHostWatch;
class UpdatesModel;

// The desktop face of the app: the tray icon, the panel it opens and the
// settings window, over the view models. Without a tray host the panel is
// a normal window, so the app is never invisible.
class DesktopShell : public QObject {
    Q_OBJECT
public:
    struct Models {
        PanelModel *panel = nullptr;
        SettingsModel *settings = nullptr;
        DisplaysModel *displays = nullptr; // optional
        UpdatesModel *updates = nullptr;   // optional
        MenuBarIconState *icon = nullptr;
        DisplaySetupView *setupView = nullptr;        // optional, with setupMenu
        DisplaySetupMenuSection *setupMenu = nullptr; // optional
    };

    explicit DesktopShell(Models models, QObject *parent = nullptr);
    ~DesktopShell() override;

    // Shows the tray icon, or the panel when no tray host runs; a tray
    // host that comes later gets the icon.
    void start();
    void showPanel();
    // A second launch: the panel comes to the front, through the launcher's
    // activation token where there is one, else by asking for attention.
    void raisePanel(const QString &activationToken);
    void showSettings();
    // The display setup window; a window already open is brought forward
    // as it is.
    void showSetup();
    // The windows once shown, for pictures of them.
    QQuickWindow *panelWindow() const { return m_panel; }
    QQuickWindow *settingsWindow() const { return m_settings; }
    QQuickWindow *setupWindow() const { return m_setup; }
    bool hasTrayIcon() const { return m_tray != nullptr; }

private:
    void showTray();
    void setWithoutTray(bool withoutTray);
    void updateIcon();
    void onActivated(int reason);
    void panelHidden();
    QQuickWindow *openPanel();
    static void bringForward(QQuickWindow *window);
    QQuickWindow *window(const QString &file, QPointer<QQuickWindow> &slot);

    Models m_models;
    // Before the engine: the windows' bindings use it until the engine goes.
    StatusColours m_colours;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    TrayIconPainter m_painter;
    QPointer<QQuickWindow> m_panel;
    QPointer<QQuickWindow> m_settings;
    QPointer<QQuickWindow> m_setup;
    TrayHostWatch *m_trayHost = nullptr;
    bool m_panelIsNormalWindow = false;
    bool m_trayIsXEmbed = false;
};
