/*
 * Listens on a local socket in a folder private to the user and turns each connection's first line
 * into a call of a registered handler. listen() secures the folder, makes sure no other instance
 * answers, and only then takes over the socket path. Each accepted connection is checked for its
 * user and put under a deadline until a whole line has arrived. The handler gets callbacks that
 * write JSON lines back, so it may answer long after onRequest() has returned.
 */
#include "controlserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void sendLine(QLocalSocket *socket, const QJsonObject &object)
{
    socket->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

// The kernel's word on who is at the other end, not anything the peer says.
bool isSameUser(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

} // namespace

QString ControlServer::defaultDirectory()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/Lumasong");
}

QString ControlServer::socketPath(const QString &directory)
{
    return directory + QStringLiteral("/control");
}

ControlServer::ControlServer(QString directory, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
{
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::onConnection);
}

void ControlServer::addCommand(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

// Leaves m_directory as a real folder owned by this user with mode 0700, or sets m_error and
// returns false. The parent folder must exist, since mkdir() makes one level only.
bool ControlServer::prepareDirectory()
{
    const QByteArray path = QFile::encodeName(m_directory);
    // A folder left by an earlier run is fine here; the checks below decide whether it can be
    // used.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        m_error = QStringLiteral("cannot make %1: %2").arg(m_directory, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Only a folder of our own, not a link to one, and closed to everyone else.
    struct stat info {};
    // lstat() does not follow links, so a link to a folder fails the S_ISDIR test even when its
    // target would pass.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        m_error = QStringLiteral("%1 is not a folder of this user").arg(m_directory);
        return false;
    }
    // An existing folder may have any mode: 0755 differs from 0700 and is tightened, while 0700
    // needs no call.
    if ((info.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0) {
        m_error = QStringLiteral("cannot restrict %1: %2").arg(m_directory, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// The order matters: the probe must come before removeServer(), which would otherwise delete the
// socket file of a live instance and cut it off from new clients.
ControlServer::Start ControlServer::listen()
{
    if (!prepareDirectory())
        return Start::Failed;
    const QString path = socketPath(m_directory);
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(1000)) {
        probe.abort();
        return Start::AlreadyRunning;
    }
    // Nobody answers: whatever is left there is from an instance that ended.
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path)) {
        m_error = m_server.errorString();
        return Start::Failed;
    }
    chmod(QFile::encodeName(path).constData(), 0600);
    return Start::Listening;
}

void ControlServer::onConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(socket)) {
            socket->abort();
            // The disconnected signal may already have queued this deletion; asking twice is
            // harmless.
            socket->deleteLater();
            continue;
        }
        // A peer that never sends a whole request does not keep its connection.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        // Runs from acceptance and is not restarted by partial data, so sending slowly does not
        // extend it. A changed time-out applies to later connections only.
        timer->start(m_requestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, timer] {
            if (!timer->isActive())
                return;
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes)
                    socket->abort();
                return;
            }
            // A stopped timer also marks the request as taken: the handler above then returns
            // early on further data, which keeps it to one request per connection.
            timer->stop();
            onRequest(socket, socket->readLine(maxRequestBytes + 1).trimmed());
        });
    }
}

void ControlServer::onRequest(QLocalSocket *socket, const QByteArray &line)
{
    // A handler may answer after the client has gone and the socket is deleted; the guard then
    // turns both callbacks into no-ops.
    const QPointer<QLocalSocket> guard(socket);
    const Print print = [guard](const QString &text) {
        if (guard)
            sendLine(guard, {{QStringLiteral("print"), text}});
    };
    const Finish finish = [guard](int code) {
        if (!guard)
            return;
        sendLine(guard, {{QStringLiteral("exit"), code}});
        // Closes only after pending bytes are written, so the exit line still goes out.
        guard->disconnectFromServer();
    };
    // Malformed JSON yields an empty object and thus an empty command name, which ends in the
    // unknown-request answer unless a handler has that name.
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    const auto handler = m_handlers.constFind(request.value(QStringLiteral("command")).toString());
    if (handler == m_handlers.cend()) {
        print(QCoreApplication::translate("ControlServer", "This instance does not know that request."));
        return finish(2);
    }
    (*handler)(request, socket, print, finish);
}
