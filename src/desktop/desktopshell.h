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
class Updates;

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
        Updates *updates = nullptr;        // optional
        MenuBarIconState *icon = nullptr;
        DisplaySetupView *setupView = nullptr;        // optional, with setupMenu
        DisplaySetupMenuSection *setupMenu = nullptr; // optional
    };

    explicit DesktopShell(Models models, QObject *parent = nullptr);
    ~DesktopShell() override;

    // Shows the tray icon, or the panel when no tray host runs.
    void start();
    void showPanel();
    void showSettings();
    // The display setup window; a window already open is brought forward
    // as it is.
    void showSetup();
    // The windows once shown, for pictures of them.
    QQuickWindow *panelWindow() const { return m_panel; }
    QQuickWindow *settingsWindow() const { return m_settings; }
    QQuickWindow *setupWindow() const { return m_setup; }

private:
    void updateIcon();
    void onActivated(int reason);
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
    bool m_panelIsNormalWindow = false;
};
