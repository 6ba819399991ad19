#pragma once

#include <QString>
#include <functional>

// Whether the display the environment names can be shown on. Qt aborts when
// its platform plugin cannot reach the display, so a stale DISPLAY (an SSH
// session, a stopped X server) must read as "no display" and the app runs
// headless. Only local sockets are checked; a remote X display is trusted.
struct DisplayEnvironment {
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString runtimeDir;     // XDG_RUNTIME_DIR
};

bool displayReachable(const DisplayEnvironment &environment, const std::function<bool(const QString &path)> &exists);

// The same, for this process's environment and file system.
bool displayReachable();
