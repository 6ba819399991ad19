/*
 * Starts a dbus-daemon from a configuration generated in a temporary folder, and remembers its
 * address and PID. If a step in the constructor fails, it returns early with the address still
 * empty, which isRunning() reports as false. connect() registers a connection under a name in Qt
 * and hasName() looks it up by that name, so connect() has to come first.
 */
#include "privatebus.h"

#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/types.h>

PrivateBus::PrivateBus(bool answersGreeting, const QString &extraRules)
{
    const QString allowAll = answersGreeting ? QStringLiteral("    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                                              "    <allow eavesdrop=\"true\"/>\n"
                                                              "    <allow own=\"*\"/>\n")
                                             : QStringLiteral("    <allow send_destination=\"*\"/>\n"
                                                              "    <allow own=\"*\"/>\n");
    // The last matching rule of a policy decides, so extraRules can deny what allowAll grants.
    const QString policy = allowAll + extraRules;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Both places are filled by one arg() call, so a "%1" inside the policy text would stay as it
    // is.
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=%1</listen>\n"
                   "  <policy context=\"default\">\n"
                   "%2"
                   "  </policy>\n"
                   "</busconfig>\n")
                   .arg(m_dir.path(), policy)
                   .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    file.close();
    // Its folder may be entered by others; whether they may connect is the policy's to say.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // With --fork the launched process exits while the bus lives on in another one. That is why
    // waitForFinished() can return and why the PID has to be printed.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--fork"),
                                                 QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0)
        return;
    const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 2)
        return;
    // The address comes first and the PID second, so a second line of "4242" makes m_pid 4242.
    m_address = lines.at(0).trimmed();
    m_pid = lines.at(1).trimmed().toLongLong();
}

PrivateBus::~PrivateBus()
{
    // kill() with zero or a negative number would signal a whole process group, so a bus that
    // never started must stop here.
    if (m_pid <= 0)
        return;
    ::kill(pid_t(m_pid), SIGTERM);
    // Let it remove its socket before the folder goes.
    QElapsedTimer timer;
    // The daemon is not a direct child that could be waited for, so its vanishing socket file is
    // the sign. The wait gives up after 3 seconds.
    timer.start();
    while (timer.elapsed() < 3000 && !QDir(m_dir.path()).entryList({QStringLiteral("dbus-*")}, QDir::System).isEmpty())
        QThread::msleep(20);
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

bool PrivateBus::hasName(const QString &busName, const QString &connectionName) const
{
    QDBusConnection bus = QDBusConnection(connectionName);
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
            << busName,
        QDBus::Block, 3000);
    // An error or a timeout also gives false, the same as a name without an owner.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}
