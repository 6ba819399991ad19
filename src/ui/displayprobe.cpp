/*
 * Decides from three environment values whether a Wayland or X11 display can be reached. Wayland
 * is tried first and X11 when that fails; either one is enough. The file check is passed in, so
 * the rules can run without the real file system.
 */
#include "displayprobe.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
bool waylandReachable(const DisplayEnvironment &environment, const std::function<bool(const QString &)> &exists)
{
    if (environment.waylandDisplay.isEmpty())
        return false;
    // An absolute WAYLAND_DISPLAY is the socket path itself; a plain name such as wayland-0 is
    // looked up in the runtime folder.
    if (environment.waylandDisplay.startsWith(QLatin1Char('/')))
        return exists(environment.waylandDisplay);
    if (environment.runtimeDir.isEmpty())
        return false;
    return exists(environment.runtimeDir + QLatin1Char('/') + environment.waylandDisplay);
}

bool x11Reachable(const DisplayEnvironment &environment, const std::function<bool(const QString &)> &exists)
{
    if (environment.display.isEmpty())
        return false;
    // ":N", ":N.S" and "unix:N" are this machine's server, listening on its
    // socket file; anything else names another host.
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(environment.display);
    // localhost:10.0 does not match, so it counts as reachable without a check.
    if (!match.hasMatch())
        return true;
    // The screen number plays no part: ":1.0" checks /tmp/.X11-unix/X1.
    return exists(QStringLiteral("/tmp/.X11-unix/X") + match.captured(1));
}
} // namespace

bool displayReachable(const DisplayEnvironment &environment, const std::function<bool(const QString &)> &exists)
{
    return waylandReachable(environment, exists) || x11Reachable(environment, exists);
}

bool displayReachable()
{
    // The order must follow the struct's fields, as all three are strings. Unset variables read as
    // empty, meaning no such display.
    const DisplayEnvironment environment{qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                                         qEnvironmentVariable("XDG_RUNTIME_DIR")};
    return displayReachable(environment, [](const QString &path) { return QFileInfo::exists(path); });
}
