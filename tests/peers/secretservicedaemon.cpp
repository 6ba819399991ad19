/*
 * Runs a private dbus-daemon and a gnome-keyring-daemon on it, both as child processes working
 * under one temporary folder. startBus has to succeed first, because it stores the address that
 * startKeyring demands and hands to the keyring through its environment. Each keyring run gets its
 * own numbered data and runtime folders, so a restart finds nothing left from the run before. A
 * start that fails returns false and leaves the reason in why.
 */
#include "secretservicedaemon.h"

#include "stopprocess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

SecretServiceDaemon::SecretServiceDaemon() = default;

// The keyring goes first, while the bus it is connected to still runs. m_dir is the first member
// declared and so the last destroyed, which removes the folder only after both process objects are
// gone.
SecretServiceDaemon::~SecretServiceDaemon()
{
    stopKeyring();
    stopBus();
}

// The path follows the run counter: keyring-data-1 after the first start, keyring-data-2 after the
// second. It still names the last run's folder once the keyring is stopped, so a test can look at
// the files then.
QString SecretServiceDaemon::keyringDataHome() const
{
    return m_dir.path() + QStringLiteral("/keyring-data-%1").arg(m_keyringRuns);
}

// why is written only on failure and must not be null.
bool SecretServiceDaemon::startBus(QString *why)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        *why = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString socket = m_dir.path() + QStringLiteral("/bus");
    const QString config = m_dir.path() + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // The policy lets any connection own any name, send to any destination and eavesdrop, so the
    // keyring can claim its name without further rules.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
               + socket.toUtf8()
               + "</listen>\n  <auth>EXTERNAL</auth>\n"
                 "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                 "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    // QFile buffers its writes; closing puts the whole text on disk before dbus-daemon opens it.
    file.close();

    m_bus.setStandardErrorFile(QProcess::nullDevice()); // it warns about fd limits it may not raise
    // --nofork keeps the daemon as the direct child, so the process id held by m_bus is the
    // daemon's own. --print-address=1 sends the address to standard output, which is read below.
    m_bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
        *why = QStringLiteral("dbus-daemon did not start");
        stopProcess(m_bus);
        return false;
    }
    // The printed address is taken instead of one built from the socket path, since the daemon may
    // append its guid. trimmed drops the line end.
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_busAddress.isEmpty()) {
        *why = QStringLiteral("dbus-daemon printed no address");
        stopProcess(m_bus);
        return false;
    }
    return true;
}

bool SecretServiceDaemon::startKeyring(bool unlocked, QString *why)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty()) {
        *why = QStringLiteral("gnome-keyring-daemon is not installed");
        return false;
    }
    if (m_busAddress.isEmpty()) {
        *why = QStringLiteral("no bus");
        return false;
    }
    // Counted before keyringDataHome is called, so both folders carry the new number. Starts
    // refused above use up no number.
    ++m_keyringRuns;
    const QString runtime = m_dir.path() + QStringLiteral("/keyring-runtime-%1").arg(m_keyringRuns);
    QDir().mkpath(keyringDataHome());
    QDir().mkpath(runtime);
    // Owner-only access (0700) is what the XDG rules require of a runtime folder.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("XDG_DATA_HOME"), keyringDataHome());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_keyring.setProcessEnvironment(env);
    m_keyring.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (unlocked)
        arguments << QStringLiteral("--unlock");
    m_keyring.start(daemon, arguments);
    if (!m_keyring.waitForStarted(5000)) {
        *why = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // The daemon takes everything up to the end of input as the password, so no newline is written
    // and the channel must be closed afterwards.
    if (unlocked) {
        m_keyring.write("test-password");
        m_keyring.waitForBytesWritten(5000); // nothing else runs the event loop here
    }
    m_keyring.closeWriteChannel();

    // Ready once the service is on the bus and, when unlocked, has its default collection.
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("secret-service-probe"));
    QElapsedTimer timer;
    timer.start();
    bool ready = false;
    // Checks about every 50 ms. A blocking call begun just before the 10 s are over can carry the
    // loop past them.
    while (!ready && timer.elapsed() < 10000 && m_keyring.state() == QProcess::Running) {
        if (bus.interface() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
            if (!unlocked) {
                ready = true;
                break;
            }
            // The name can be on the bus before the default collection exists. ReadAlias answers
            // "/" while the alias points to no collection, and then the polling goes on.
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
            call << QStringLiteral("default");
            const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
            ready = reply.type() == QDBusMessage::ReplyMessage
                && reply.arguments().value(0).value<QDBusObjectPath>().path() != QLatin1String("/");
        }
        if (!ready)
            QThread::msleep(50);
    }
    // Qt keeps connections by name for the whole process. Dropping this one makes the next
    // startKeyring open a new connection, possibly to another bus, instead of getting the old one
    // back.
    QDBusConnection::disconnectFromBus(QStringLiteral("secret-service-probe"));
    const QByteArray output = m_keyring.readAll(); // its environment, or why it failed
    if (!ready) {
        *why = QStringLiteral("gnome-keyring-daemon did not offer the Secret Service on the private bus: ")
            + QString::fromLocal8Bit(output).simplified();
        stopKeyring();
        return false;
    }
    return true;
}

void SecretServiceDaemon::stopKeyring()
{
    stopProcess(m_keyring);
}

// With the address cleared, startKeyring refuses with "no bus" until startBus has succeeded again.
void SecretServiceDaemon::stopBus()
{
    stopProcess(m_bus);
    m_busAddress.clear();
}
