/*
 * Runs a headless sway compositor out of a temporary folder and drives it through command-line
 * tools. start() writes the bar script and the configuration, launches sway and returns once its
 * sockets are there; the tool calls need that, because toolEnvironment() looks for the sockets in
 * the runtime folder. The bar is only a waiting shell script until startBar() creates its trigger
 * file. The destructor stops the compositor.
 */
#include "swaysession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

namespace {
QRect rectOf(const QJsonValue &value)
{
    const QJsonObject rect = value.toObject();
    return QRect(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
                 rect.value("height").toInt());
}

// Walks the tree depth first. Once below a floating container everything counts as floating, since
// the flag is handed down even through ordinary child nodes.
void collect(const QJsonObject &node, bool floating, QList<SwaySession::View> &views)
{
    // Outputs, workspaces and plain containers have no app_id: they are not listed, but their
    // children are still visited.
    if (node.contains("app_id") && !node.value("app_id").isNull()) {
        views.append({node.value("app_id").toString(), node.value("name").toString(), floating,
                      node.value("focused").toBool(), rectOf(node.value("rect")), rectOf(node.value("window_rect"))});
    }
    for (const QJsonValue child : node.value("nodes").toArray())
        collect(child.toObject(), floating, views);
    for (const QJsonValue child : node.value("floating_nodes").toArray())
        collect(child.toObject(), true, views);
}
}

SwaySession::SwaySession(const QString &busAddress)
    : m_busAddress(busAddress)
{
    m_sway.setProcessChannelMode(QProcess::MergedChannels);
    m_sway.setStandardOutputFile(m_dir.filePath("sway.log"));
}

SwaySession::~SwaySession()
{
    if (m_sway.state() != QProcess::NotRunning) {
        // sway gets ten seconds to shut down by itself before it is killed.
        m_sway.terminate();
        if (!m_sway.waitForFinished(10000)) {
            m_sway.kill();
            m_sway.waitForFinished(5000);
        }
    }
}

QString SwaySession::missing()
{
    for (const char *tool : {"sway", "swaymsg", "swaybar", "grim", "wtype", "setpriv"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("%1 is not installed (packages sway, grim, wtype)").arg(tool);
    }
    if (geteuid() == 0 && !getpwnam(user.toLocal8Bit().constData()))
        return QStringLiteral("sway refuses to run as root and the user %1 does not exist (run scripts/setup.sh)").arg(user);
    return {};
}

bool SwaySession::start()
{
    if (!m_dir.isValid())
        return false;
    // Readable by the compositor's user: its configuration and the bar's start script.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFileDevice::ReadOther | QFileDevice::ExeOther);
    m_runtime = m_dir.filePath("runtime");
    const QString home = m_dir.filePath("home");
    QDir().mkpath(m_runtime);
    QDir().mkpath(home);
    // A runtime directory must be accessible to its owner alone, so when running as root it is
    // handed to the compositor's user below.
    QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Stays null unless running as root, and so also decides further down whether sway is started
    // through setpriv.
    const passwd *account = geteuid() == 0 ? getpwnam(user.toLocal8Bit().constData()) : nullptr;
    if (geteuid() == 0) {
        if (!account || ::chown(QFile::encodeName(m_runtime).constData(), account->pw_uid, account->pw_gid) != 0
            || ::chown(QFile::encodeName(home).constData(), account->pw_uid, account->pw_gid) != 0)
            return false;
    }

    // The bar waits for the trigger file, and gives up when the compositor is gone.
    const QString bar = m_dir.filePath("bar.sh");
    QFile script(bar);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // The wayland-1 tested here must be the name waylandDisplay() uses. exec replaces the shell,
    // so the process sway started becomes the bar itself, with the arguments sway passed.
    script.write(QStringLiteral("#!/bin/sh\n"
                                "while [ ! -e '%1' ]; do\n"
                                "  [ -S \"$XDG_RUNTIME_DIR/wayland-1\" ] || exit 0\n"
                                "  sleep 0.1\n"
                                "done\n"
                                "exec swaybar \"$@\"\n")
                     .arg(m_dir.filePath("bar-trigger"))
                     .toUtf8());
    script.close();
    // The shell has to read the script as well as execute it, so the compositor's user needs both
    // rights.
    QFile::setPermissions(bar, QFile::permissions(bar) | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther);
    QFile config(m_dir.filePath("sway.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral("xwayland disable\n"
                                "output HEADLESS-1 resolution 1280x800\n"
                                "default_border normal\n"
                                "bar {\n"
                                "    swaybar_command %1\n"
                                "    position top\n"
                                "}\n")
                     .arg(bar)
                     .toUtf8());
    config.close();

    // Built from nothing, so a WAYLAND_DISPLAY or SWAYSOCK of the surrounding desktop does not
    // reach the compositor.
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", m_runtime);
    env.insert("WLR_BACKENDS", "headless");
    env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    env.insert("WLR_RENDERER", "pixman");
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    m_sway.setProcessEnvironment(env);
    QStringList arguments{"-c", m_dir.filePath("sway.conf")};
    QString program = QStringLiteral("sway");
    if (account) {
        // For user and group 1001 this gives: setpriv --reuid=1001 --regid=1001 --clear-groups --
        // sway -c followed by the configuration's path.
        arguments = QStringList{QStringLiteral("--reuid=%1").arg(account->pw_uid),
                                QStringLiteral("--regid=%1").arg(account->pw_gid), "--clear-groups", "--", program}
            + arguments;
        program = QStringLiteral("setpriv");
    }
    m_sway.start(program, arguments);
    if (!m_sway.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        // A compositor that has already quit ends the wait early instead of using up the 15
        // seconds.
        if (m_sway.state() != QProcess::Running)
            return false;
        // QDir lists sockets only with the System filter. The sockets existing does not prove that
        // sway answers, so one harmless request has the last word.
        if (!QDir(m_runtime).entryList({"sway-ipc.*"}, QDir::System).isEmpty() && QFile::exists(waylandDisplay()))
            return runTool("swaymsg", {"-t", "get_version"});
        QThread::msleep(50);
    }
    return false;
}

QString SwaySession::waylandDisplay() const
{
    return m_runtime + QStringLiteral("/wayland-1");
}

void SwaySession::startBar()
{
    // Only the file's existence matters. It stays empty, and the bar script notices it at its next
    // look, about 0.1 seconds later at most.
    QFile trigger(m_dir.filePath("bar-trigger"));
    trigger.open(QIODevice::WriteOnly);
}

bool SwaySession::reload() const
{
    return runTool("swaymsg", {"reload"});
}

QProcessEnvironment SwaySession::toolEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WAYLAND_DISPLAY", waylandDisplay());
    env.insert("XDG_RUNTIME_DIR", m_runtime);
    const QStringList ipc = QDir(m_runtime).entryList({"sway-ipc.*"}, QDir::System);
    if (!ipc.isEmpty())
        env.insert("SWAYSOCK", m_runtime + QLatin1Char('/') + ipc.first());
    return env;
}

bool SwaySession::runTool(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(program, arguments);
    // Also false when the program could not be started.
    if (!tool.waitForFinished(15000))
        return false;
    // Filled even when the tool then reports failure through its exit code, but left untouched
    // after a timeout.
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QList<SwaySession::View> SwaySession::views() const
{
    QByteArray tree;
    // A failed call gives the same empty list as a session without windows.
    if (!runTool("swaymsg", {"-r", "-t", "get_tree"}, &tree))
        return {};
    QList<View> views;
    collect(QJsonDocument::fromJson(tree).object(), false, views);
    return views;
}

bool SwaySession::type(const QStringList &arguments) const
{
    // The pause comes first, so wtype waits 300 ms before the first key.
    return runTool("wtype", QStringList{"-s", "300"} + arguments);
}

bool SwaySession::screenshot(const QString &file, const QRect &area) const
{
    QStringList arguments;
    // An area at 10,20 of 300 by 200 becomes "10,20 300x200"; without a valid area grim captures
    // everything.
    if (area.isValid())
        arguments << "-g" << QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    return runTool("grim", arguments << file);
}
