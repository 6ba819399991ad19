/*
 * Runs VLC, or mpd together with its MPRIS bridge mpDris2, as child processes on a private bus. A
 * test asks missing first, which gives a reason or an empty text, then calls start, which returns
 * true once the player's name is on the bus. After a failed start, quit or the destructor stops
 * whatever is already running. Under root, VLC is moved to another account, which can read the
 * test's files only if their permissions allow it; openToOtherUsers sets these.
 */
#include "realplayers.h"

#include "mprispeers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace {

// Built from nothing instead of from the system environment, so no display or XDG folder of the
// caller reaches the player. The system bus address names a socket that does not exist, which
// keeps players off the real system bus.
QProcessEnvironment playerEnvironment(const PrivateBus &bus, const QString &home)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/lumasong-test-bus"));
    return env;
}

} // namespace

// Only adds permissions: a file with 0600 becomes 0644 and a folder with 0700 becomes 0755, as
// entering a folder needs the execute bit. Parent folders are not touched unless they are listed
// too.
void openToOtherUsers(const QStringList &paths)
{
    for (const QString &path : paths) {
        QFileInfo info(path);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther | QFileDevice::ReadGroup
                                        | (info.isDir() ? QFileDevice::ExeOther | QFileDevice::ExeGroup
                                                        : QFileDevice::Permissions()));
    }
}

// Watches only the bus and not the process, so a player that dies early costs the full timeout. A
// timeout of 0 gives false without looking.
bool waitForName(const PrivateBus &bus, const QString &busName, int timeoutMs)
{
    const QString connection = QStringLiteral("real-wait-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bus.connect(connection);
    QElapsedTimer timer;
    timer.start();
    bool found = false;
    while (!found && timer.elapsed() < timeoutMs) {
        found = bus.hasName(busName, connection);
        if (!found)
            QThread::msleep(50);
    }
    QDBusConnection::disconnectFromBus(connection);
    return found;
}

VlcPlayer::VlcPlayer(const PrivateBus &bus) : m_bus(bus)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

VlcPlayer::~VlcPlayer()
{
    quit();
}

QString VlcPlayer::missing() const
{
    if (QStandardPaths::findExecutable(QStringLiteral("cvlc")).isEmpty())
        return QStringLiteral("VLC is not installed (vlc-bin, vlc-plugin-base)");
    // The separate account matters only under root; any other user runs VLC directly.
    if (geteuid() == 0 && !getpwnam(user.toLocal8Bit().constData()))
        return QStringLiteral("VLC refuses to run as root and the user lumasong-player does not exist (run scripts/setup.sh)");
    return {};
}

bool VlcPlayer::start(const QStringList &files)
{
    // The dummy interface opens no window, the dbus control is VLC's MPRIS side, and adummy throws
    // the sound away.
    QStringList command{QStringLiteral("cvlc"), QStringLiteral("--intf"), QStringLiteral("dummy"),
                        QStringLiteral("--control"), QStringLiteral("dbus"), QStringLiteral("--no-video"),
                        QStringLiteral("--aout=adummy"), QStringLiteral("--no-random"), QStringLiteral("--no-loop")};
    command << files;
    QString program = command.takeFirst();
    QStringList arguments = command;
    // For an account with uid and gid 1001 the command becomes "setpriv --reuid=1001 --regid=1001
    // --clear-groups -- cvlc --intf dummy ...". setpriv replaces itself with the command, so the
    // process id stays the one m_process knows.
    if (geteuid() == 0) {
        const passwd *account = getpwnam(user.toLocal8Bit().constData());
        if (!account)
            return false;
        // chown to the player's user, so it can keep its settings and art cache there.
        if (::chown(QFile::encodeName(m_home.path()).constData(), account->pw_uid, account->pw_gid) != 0)
            return false;
        arguments = QStringList{QStringLiteral("--reuid=%1").arg(account->pw_uid),
                                QStringLiteral("--regid=%1").arg(account->pw_gid), QStringLiteral("--clear-groups"),
                                QStringLiteral("--"), program}
            + arguments;
        program = QStringLiteral("setpriv");
    }
    m_process.setProcessEnvironment(playerEnvironment(m_bus, m_home.path()));
    m_process.start(program, arguments);
    return m_process.waitForStarted(5000) && waitForName(m_bus, busName());
}

void VlcPlayer::quit()
{
    stopProcess(m_process);
}

MpdPlayer::MpdPlayer(const PrivateBus &bus) : m_bus(bus)
{
    for (QProcess *process : {&m_mpd, &m_bridge}) {
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(QProcess::nullDevice());
    }
}

MpdPlayer::~MpdPlayer()
{
    quit();
}

QString MpdPlayer::missing() const
{
    if (QStandardPaths::findExecutable(QStringLiteral("mpd")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("mpDris2")).isEmpty())
        return QStringLiteral("mpd or mpDris2 is not installed (mpd, mpdris2)");
    return {};
}

// The order matters: mpd has to listen before the files can be queued, and the bridge starts last,
// so the MPRIS name appears only after mpd has accepted the files and the play command.
bool MpdPlayer::start(const QStringList &files)
{
    const QString socketPath = m_dir.filePath(QStringLiteral("mpd.socket"));
    // A socket file left by an earlier start could be mistaken for the new mpd's.
    QFile::remove(socketPath);
    QFile config(m_dir.filePath(QStringLiteral("mpd.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The music directory is the folder of the first file. Binding to a socket path opens no
    // network port, so another mpd on the machine is not in the way.
    config.write(QStringLiteral("music_directory \"%1\"\n"
                                "db_file \"%2\"\n"
                                "bind_to_address \"%3\"\n"
                                "audio_output {\n  type \"null\"\n  name \"null\"\n}\n")
                     .arg(QFileInfo(files.value(0)).absolutePath(), m_dir.filePath(QStringLiteral("mpd.db")), socketPath)
                     .toUtf8());
    config.close();
    m_mpd.setProcessEnvironment(playerEnvironment(m_bus, m_dir.path()));
    m_mpd.start(QStringLiteral("mpd"), {QStringLiteral("--no-daemon"), config.fileName()});
    if (!m_mpd.waitForStarted(5000))
        return false;

    // Local clients may queue files by their full path.
    QLocalSocket control;
    QElapsedTimer timer;
    timer.start();
    // The socket appears some time after the process has started, so failed connections are tried
    // again for up to 30 s.
    while (control.state() != QLocalSocket::ConnectedState && timer.elapsed() < 30000) {
        control.connectToServer(socketPath);
        if (!control.waitForConnected(500))
            QThread::msleep(50);
    }
    // mpd speaks first on a new connection. Its greeting is awaited and read off here, so that
    // answer below holds nothing but replies to the commands.
    if (control.state() != QLocalSocket::ConnectedState || !control.waitForReadyRead(5000)) {
        qWarning("mpd did not take a connection on its socket");
        return false;
    }
    control.readAll(); // the greeting
    // mpd answers a command list with a single OK, or with one ACK at the first command that
    // fails, so one answer covers all the files.
    QByteArray commands = "command_list_begin\nclear\n"; // an attempt cut short may have queued some
    for (const QString &file : files)
        commands += "add \"file://" + QFileInfo(file).absoluteFilePath().toUtf8() + "\"\n";
    commands += "play 0\ncommand_list_end\n";
    // Files inside the music directory are looked up in mpd's database, which
    // it fills only after start-up: until then it answers "No such song".
    QByteArray answer;
    // The database gets 30 s of its own, apart from the time spent on connecting.
    timer.restart();
    // If the second of two files is not in the database yet, the first is queued and the second
    // gives "No such song". After 100 ms the whole list is sent again, and its clear removes the
    // first file, so it is not queued twice. Another error, or 5 s of silence, ends the loop and
    // fails the check below.
    do {
        if (!answer.isEmpty())
            QThread::msleep(100);
        answer.clear();
        control.write(commands);
        // An answer may arrive in pieces, so reading goes on until one of the end marks is there.
        while (!answer.contains("OK\n") && !answer.contains("ACK") && control.waitForReadyRead(5000))
            answer += control.readAll();
    } while (answer.contains("No such song") && timer.elapsed() < 30000);
    if (!answer.endsWith("OK\n")) {
        qWarning("mpd did not take the files: %s", answer.constData());
        return false;
    }
    control.write("close\n");
    control.waitForBytesWritten(1000);

    QProcessEnvironment env = playerEnvironment(m_bus, m_dir.path());
    // A path in MPD_HOST makes the bridge use the Unix socket instead of a network address.
    env.insert(QStringLiteral("MPD_HOST"), socketPath);
    m_bridge.setProcessEnvironment(env);
    m_bridge.start(QStringLiteral("mpDris2"), {});
    if (!m_bridge.waitForStarted(5000) || !waitForName(m_bus, busName(), 30000)) {
        qWarning("mpDris2 did not come onto the bus");
        return false;
    }
    return true;
}

// The bridge is a client of mpd, so it stops before the server it talks to.
void MpdPlayer::quit()
{
    stopProcess(m_bridge);
    stopProcess(m_mpd);
}
