/*
 * Provides MPRIS players to test against: a real mpv as a child process, and a fake one that
 * answers D-Bus calls inside the test process. The tone maker produces tagged files for mpv to
 * play; after starting it, waitUntilOnBus tells when its properties can be read with
 * mprisProperty. The fake registers as a virtual object, so calls to its path arrive in
 * handleMessage, which records them and then answers as its mode says. Its signals go out only
 * when the test calls announce or seeked.
 */
#include "mprispeers.h"

#include "dbusplayerbus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <sys/types.h>

// sox writes a mono 440 Hz sine at 8000 samples a second, then metaflac tags that file in place.
// If either cannot start, takes over 30 s or exits with an error, the result is empty.
QString makeTaggedTone(const QString &dir, const QString &name, double seconds, const QVariantMap &tags)
{
    const QString path = QDir(dir).filePath(name + QStringLiteral(".flac"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                                      QStringLiteral("-c"), QStringLiteral("1"), path, QStringLiteral("synth"),
                                      QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")});
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return {};
    QStringList args;
    // A tag TITLE with value One becomes --set-tag=TITLE=One. Passing both texts to one arg call
    // fills them in together, so a "%2" inside a key is not replaced.
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it)
        args << QStringLiteral("--set-tag=%1=%2").arg(it.key(), it.value().toString());
    args << path;
    QProcess metaflac;
    metaflac.start(QStringLiteral("metaflac"), args);
    if (!metaflac.waitForFinished(30000) || metaflac.exitCode() != 0)
        return {};
    return path;
}

// The first path that exists wins. The constructor passes the result on unchecked, so a caller
// should make sure it is not empty before making an MpvPlayer.
QString MpvPlayer::pluginPath()
{
    for (const char *p : {"/usr/lib/mpv-mpris/mpris.so", "/etc/mpv/scripts/mpris.so",
                          "/usr/lib/x86_64-linux-gnu/mpv/scripts/mpris.so"}) {
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    }
    return {};
}

// Returns even when mpv did not start; waitUntilOnBus then gives false.
MpvPlayer::MpvPlayer(const QString &busAddress, const QStringList &files, const QStringList &extraArgs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // --no-config keeps the user's own mpv settings out, and --ao=null plays without a sound
    // device. --idle keeps mpv, and with it the bus name, alive after the last file ends.
    QStringList args{QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--no-video"),
                     QStringLiteral("--idle"), QStringLiteral("--no-terminal"),
                     QStringLiteral("--script=") + pluginPath()};
    // mpv lets a later option override an earlier one, so extraArgs can change the defaults above.
    args << extraArgs << files;
    m_process.start(QStringLiteral("mpv"), args);
    m_process.waitForStarted(5000);
}

MpvPlayer::~MpvPlayer()
{
    kill();
}

void MpvPlayer::kill()
{
    stopProcess(m_process);
}

// Uses a connection of its own with a random name, so it cannot collide with another wait or with
// the test's connection. A process that is not running ends the wait before the timeout.
bool MpvPlayer::waitUntilOnBus(const PrivateBus &bus, int timeoutMs)
{
    const QString name = QStringLiteral("mpv-wait-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bus.connect(name);
    QElapsedTimer timer;
    timer.start();
    bool found = false;
    while (timer.elapsed() < timeoutMs && m_process.state() == QProcess::Running) {
        if (bus.hasName(QStringLiteral("org.mpris.MediaPlayer2.mpv"), name)) {
            found = true;
            break;
        }
        QThread::msleep(50);
    }
    QDBusConnection::disconnectFromBus(name);
    return found;
}

// Gives an invalid QVariant on an error, an empty reply or 3 s of silence, without telling these
// apart. QDBus::Block runs no event loop, so a FakeMprisPlayer living in the calling thread cannot
// answer this call.
QVariant mprisProperty(QDBusConnection &bus, const QString &busName, const QString &property)
{
    QDBusMessage message = QDBusMessage::createMethodCall(busName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << QStringLiteral("org.mpris.MediaPlayer2.Player") << property;
    const QDBusMessage reply = bus.call(message, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return DBusPlayerBus::plain(reply.arguments().constFirst());
}

FakeMprisPlayer::FakeMprisPlayer(const PrivateBus &bus, const QString &suffix, Mode mode)
    : m_connectionName(QStringLiteral("fake-mpris-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_busName(QStringLiteral("org.mpris.MediaPlayer2.") + suffix)
    , m_mode(mode)
{
    QDBusConnection connection = bus.connect(m_connectionName);
    // The object is registered before the name, so whoever sees the name appear already finds a
    // player behind it. The first step that fails skips the rest and leaves isRegistered false.
    m_registered = connection.isConnected()
        && connection.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this)
        && connection.registerService(m_busName);
}

FakeMprisPlayer::~FakeMprisPlayer()
{
    quit();
}

// The flag lets the work run only once, whether the test, the QuitOnCall timer or the destructor
// comes first. The bus releases the name by itself when the connection closes.
void FakeMprisPlayer::quit()
{
    if (!m_registered)
        return;
    m_registered = false;
    QDBusConnection connection(m_connectionName);
    connection.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// Only sends the signal: m_properties stays as it was, so Get and GetAll answer with the old
// values unless setProperties is called too. The empty list says that no property was invalidated.
void FakeMprisPlayer::announce(const QVariantMap &changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    QDBusConnection(m_connectionName).send(signal);
}

void FakeMprisPlayer::seeked(qlonglong position)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                     QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                     QStringLiteral("Seeked"));
    // MPRIS wants a signed 64-bit position, which is how Qt sends a qlonglong; a plain int would
    // go out with another type.
    signal << position;
    QDBusConnection(m_connectionName).send(signal);
}

QString FakeMprisPlayer::introspect(const QString &) const
{
    return QStringLiteral("<interface name=\"org.mpris.MediaPlayer2.Player\"/>");
}

// Calls are recorded before the mode is looked at, so calls and methodsCalled include those left
// hanging or refused. Returning true tells Qt that the message is dealt with; on false it would
// send an error reply of its own.
bool FakeMprisPlayer::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    ++m_calls;
    m_methods << message.member();
    m_arguments.insert(message.member(), message.arguments());
    switch (m_mode) {
    // No reply goes out, so the caller waits until its own timeout.
    case Mode::Hang:
        m_unanswered << message;
        return true;
    // The zero timer puts quit off until this handler has returned, as it closes the connection
    // the message came in on. With this as its context, the timer does nothing if the player is
    // destroyed first.
    case Mode::QuitOnCall:
        // Leave the bus before answering, as a player that quits mid-call.
        QTimer::singleShot(0, this, [this] { quit(); });
        return true;
    case Mode::Leaving:
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                 QStringLiteral("Object does not exist at path \u201c/org/mpris/MediaPlayer2\u201d")));
        return true;
    case Mode::Failing:
        connection.send(message.createErrorReply(QStringLiteral("org.example.Player.Broken"),
                                                 QStringLiteral("raw text from the player")));
        return true;
    case Mode::Answer:
        break;
    }
    // The interface asked for is not looked at: GetAll gives the player properties for any of
    // them.
    if (message.member() == QLatin1String("GetAll")) {
        QVariantMap out;
        for (auto it = m_properties.constBegin(); it != m_properties.constEnd(); ++it)
            out.insert(it.key(), it.value());
        connection.send(message.createReply(QVariant::fromValue(out)));
    } else if (message.member() == QLatin1String("Get")
               && message.arguments().value(0).toString() == QLatin1String("org.mpris.MediaPlayer2")) {
        if (m_identity.isEmpty())
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property")));
        else
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_identity))));
    } else if (message.member() == QLatin1String("Get")) {
        // Get carries the interface first and the property second. Its reply must be a D-Bus
        // variant, hence the QDBusVariant around the value.
        const QString key = message.arguments().value(1).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_properties.value(key)))));
    } else {
        // Other methods, such as PlayPause or Set, succeed with an empty reply and change no
        // property; a test sees them through methodsCalled and lastArguments.
        connection.send(message.createReply());
    }
    return true;
}
