#pragma once

#include "displayprobe.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCoreApplication;

// Starts the desktop app's QApplication on a window system that answers.
// Qt aborts the process when no platform plugin starts; the feed must run
// all the same, so the list Qt tries ends with the window-less "minimal"
// plugin, and landing there means: no window system, run headless.
class WindowSystem {
public:
    // What the choice depends on, read from the environment.
    struct Environment {
        DisplayEnvironment display;
        QString requested;      // QT_QPA_PLATFORM
        QString currentDesktop; // XDG_CURRENT_DESKTOP
        bool waylandReachable = false;
        bool x11Reachable = false;
    };
    static constexpr auto fallback = "minimal";
    static constexpr auto waylandPackage = "qt6-wayland";

    // The platform plugins to try, in order, ending with the fallback. The
    // user's QT_QPA_PLATFORM comes first; otherwise Wayland before X11,
    // except on GNOME, where Qt itself prefers X11 (it has no server-side
    // window decorations).
    static QStringList platformsToTry(const Environment &environment);
    // The one line that says why there is no window, and how to get one.
    // pluginInstalled tells whether a platform's plugin file is there.
    static QString noWindowLine(const Environment &environment, const QStringList &tried,
                                const std::function<bool(const QString &platform)> &pluginInstalled);

    static Environment currentEnvironment();
    // Whether a platform plugin of that name is installed where Qt looks.
    static bool pluginInstalled(const QString &platform);

    // A QApplication on the first platform that starts. When only the
    // fallback did, says so on standard error and isUp() is false.
    static std::unique_ptr<QCoreApplication> startApplication(int &argc, char **argv);
    static bool isUp();

    // The token the launcher gave this process to activate its window
    // (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11); read
    // before Qt takes it. Empty when there is none.
    static QString launchActivationToken();
};
