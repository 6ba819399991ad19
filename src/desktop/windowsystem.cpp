/*
 * Orders the Qt platform plugins to try from the environment, lets QApplication walk that list and
 * records in s_up, which isUp() returns, how it went. currentEnvironment() reads the variables and
 * probes both displays, platformsToTry() makes the list, and startApplication() passes it to Qt
 * through QT_QPA_PLATFORM for the length of the constructor. Qt's messages are held back
 * meanwhile, then either replayed or replaced by the single line from noWindowLine(). The
 * activation token has to be read before QApplication exists, so startApplication() fetches it
 * first.
 */
#include "windowsystem.h"

#include "translations.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <cstdio>

namespace {
bool s_up = false;

bool isGnome(const QString &currentDesktop)
{
    // The variable is a colon-separated list and whole entries are compared: "ubuntu:GNOME"
    // matches, while "GNOME-Classic" alone does not.
    return currentDesktop.split(QLatin1Char(':')).contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

// The plugin's name without its arguments ("wayland:foo" -> "wayland").
QString pluginName(const QString &platform)
{
    return platform.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
}

// Qt's messages while it tries the plugins, held back until it is known
// whether one started.
struct HeldMessage {
    QtMsgType type;
    // Copies, because the pointers in QMessageLogContext need not outlive the handler call, and
    // these messages are replayed later.
    QByteArray category, file, function;
    int line;
    QString text;
};
// A Qt message handler is a plain function and cannot capture, so it finds its list here. Set only
// while holdMessage() is installed; null otherwise.
QList<HeldMessage> *s_held = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    s_held->append({type, QByteArray(context.category), QByteArray(context.file), QByteArray(context.function),
                    context.line, text});
}
} // namespace

QStringList WindowSystem::platformsToTry(const Environment &environment)
{
    QStringList platforms;
    if (!environment.requested.isEmpty()) {
        // An explicit request is kept in the user's order, and the reachability flags are not
        // consulted.
        platforms = environment.requested.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else {
        if (environment.waylandReachable)
            platforms << QStringLiteral("wayland");
        // With both displays reachable, GNOME gives xcb, wayland, minimal; other desktops give
        // wayland, xcb, minimal. With neither reachable, the list is minimal alone.
        if (environment.x11Reachable) {
            if (isGnome(environment.currentDesktop))
                platforms.prepend(QStringLiteral("xcb"));
            else
                platforms << QStringLiteral("xcb");
        }
    }
    // Looks at the whole list by bare name, so a fallback the user listed, even with arguments, is
    // not added a second time.
    bool hasFallback = false;
    for (const QString &platform : std::as_const(platforms))
        hasFallback = hasFallback || pluginName(platform) == QLatin1String(fallback);
    if (!hasFallback)
        platforms << QLatin1String(fallback);
    return platforms;
}

QString WindowSystem::noWindowLine(const Environment &environment, const QStringList &tried,
                                   const std::function<bool(const QString &platform)> &pluginInstalled)
{
    QStringList reasons;
    for (const QString &platform : tried) {
        const QString name = pluginName(platform);
        // The fallback is no window system, so it contributes no reason.
        if (name == QLatin1String(fallback))
            continue;
        // A prefix test, so that variants such as "wayland-egl" get the Wayland explanation too.
        if (name.startsWith(QLatin1String("wayland"))) {
            if (!pluginInstalled(name))
                reasons << QCoreApplication::translate("WindowSystem",
                                                       "Qt's Wayland plugin is not installed (package %1)")
                               .arg(QLatin1String(waylandPackage));
            else
                reasons << QCoreApplication::translate("WindowSystem", "no Wayland compositor answers at %1")
                               .arg(environment.display.waylandDisplay.isEmpty()
                                        ? QCoreApplication::translate("WindowSystem", "WAYLAND_DISPLAY (not set)")
                                        : environment.display.waylandDisplay);
        } else if (name == QLatin1String("xcb")) {
            // A missing plugin file is reported before an unanswered display, since without the
            // plugin Qt cannot even try to connect.
            if (!pluginInstalled(name))
                reasons << QCoreApplication::translate("WindowSystem",
                                                       "Qt's X11 plugin is not installed (package libqt6gui6)");
            else
                reasons << QCoreApplication::translate("WindowSystem", "no X server answers at %1")
                               .arg(environment.display.display.isEmpty()
                                        ? QCoreApplication::translate("WindowSystem", "DISPLAY (not set)")
                                        : environment.display.display);
        } else {
            // Both texts carry %1, so the one arg() after the choice fills in the name for either.
            reasons << (pluginInstalled(name)
                            ? QCoreApplication::translate("WindowSystem", "the Qt platform plugin \"%1\" did not start")
                            : QCoreApplication::translate("WindowSystem",
                                                          "the Qt platform plugin \"%1\" is not installed"))
                           .arg(name);
        }
    }
    // Reached when tried holds no plugin besides the fallback; the brackets in the line below
    // would otherwise be empty.
    if (reasons.isEmpty()) {
        reasons << QCoreApplication::translate("WindowSystem", "neither WAYLAND_DISPLAY nor DISPLAY names a display");
    }
    return QCoreApplication::translate(
               "WindowSystem",
               "no window can be shown (%1), so Lumasong runs without one and the feed serves as "
               "usual; the desktop app needs a Wayland or X11 session and, on Wayland, the "
               "package %2")
        .arg(reasons.join(QStringLiteral("; ")), QLatin1String(waylandPackage));
}

WindowSystem::Environment WindowSystem::currentEnvironment()
{
    Environment environment;
    environment.display = {qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                           qEnvironmentVariable("XDG_RUNTIME_DIR")};
    environment.requested = qEnvironmentVariable("QT_QPA_PLATFORM");
    environment.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const auto exists = [](const QString &path) { return QFileInfo::exists(path); };
    // Each probe is given only its own system's variables, so the two flags are worked out
    // separately.
    environment.waylandReachable = displayReachable({{}, environment.display.waylandDisplay, environment.display.runtimeDir}, exists);
    environment.x11Reachable = displayReachable({environment.display.display, {}, {}}, exists);
    return environment;
}

bool WindowSystem::pluginInstalled(const QString &platform)
{
    // Folders from QT_PLUGIN_PATH are searched along with Qt's built-in plugin folder; the
    // platform plugins sit in "platforms" below each.
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    const QString prefix = QStringLiteral("libq") + pluginName(platform);
    for (const QString &folder : std::as_const(folders)) {
        // The star lets one name cover several files: "wayland" finds libqwayland-generic.so as
        // well as libqwayland-egl.so, and "xcb" finds libqxcb.so.
        const QStringList files = QDir(folder + QStringLiteral("/platforms")).entryList({prefix + QStringLiteral("*.so")}, QDir::Files);
        if (!files.isEmpty())
            return true;
    }
    return false;
}

std::unique_ptr<QCoreApplication> WindowSystem::startApplication(int &argc, char **argv)
{
    // Called for its side effect: the token is cached before the QApplication constructor can
    // clear it from the environment.
    launchActivationToken();
    const Environment environment = currentEnvironment();
    const QStringList platforms = platformsToTry(environment);
    // Only Qt reads this; what the app starts later gets the user's own value back.
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    // qgetenv() returns an empty array both for an unset and for an empty variable; this flag
    // tells them apart, so that an unset one is removed again afterwards.
    const bool hadRequest = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    // Qt reads the variable as a semicolon-separated list and tries the entries in turn, so it
    // must be set before the constructor runs.
    qputenv("QT_QPA_PLATFORM", platforms.join(QLatin1Char(';')).toLocal8Bit());

    QList<HeldMessage> held;
    s_held = &held;
    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    // The handler goes back before s_held is cleared; in the other order, a message in between
    // would make holdMessage() dereference null.
    qInstallMessageHandler(previous);
    s_held = nullptr;
    if (hadRequest)
        qputenv("QT_QPA_PLATFORM", requested);
    else
        qunsetenv("QT_QPA_PLATFORM");

    const QString started = QGuiApplication::platformName();
    s_up = pluginName(started) != QLatin1String(fallback) || pluginName(platforms.first()) == QLatin1String(fallback);
    if (s_up) {
        for (const HeldMessage &message : std::as_const(held)) {
            // The context only borrows these pointers; they stay valid because held lives until
            // the function returns.
            const QMessageLogContext context(message.file.constData(), message.line, message.function.constData(),
                                             message.category.constData());
            previous(message.type, context, message.text); // Qt's own handler when none was set
        }
    } else {
        // Leaves out the appended fallback: xcb, wayland, minimal becomes xcb, wayland.
        const QStringList tried = platforms.mid(0, platforms.size() - 1);
        // The line is for the person starting the app.
        Translations::install(*application);
        std::fprintf(stderr, "lumasong: %s\n", qPrintable(noWindowLine(environment, tried, pluginInstalled)));
    }
    // The window's identity: the Wayland app id, and the name the desktop
    // matches the running app to its entry by.
    QGuiApplication::setDesktopFileName(QStringLiteral(LUMASONG_APP_ID));
    return application;
}

bool WindowSystem::isUp()
{
    return s_up;
}

QString WindowSystem::launchActivationToken()
{
    // Evaluated once, on the first call; later calls return the same token even after the
    // variables are gone. XDG_ACTIVATION_TOKEN wins when both are set.
    static const QString token = [] {
        const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
        return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
    }();
    return token;
}
