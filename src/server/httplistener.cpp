#include "httplistener.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

HttpAcceptor::HttpAcceptor(HttpListener *listener)
    : QTcpServer(listener)
    , m_listener(listener)
{
}

void HttpAcceptor::incomingConnection(qintptr descriptor)
{
    m_listener->accept(int(descriptor));
}

HttpListener::HttpListener(quint16 port, HttpLimits limits, StateCallback onState, RequestCallback onRequest)
    : m_port(port)
    , m_limits(limits)
    , m_onState(std::move(onState))
    , m_onRequest(std::move(onRequest))
{
}

HttpListener::~HttpListener()
{
    shutdown();
}

void HttpListener::listen()
{
    m_clock.start();
    m_server = new HttpAcceptor(this);
    m_server->setMaxPendingConnections(std::max(30, m_limits.maxConnections));

    m_sweepTimer = new QTimer(this);
    m_sweepTimer->setInterval(std::clamp(m_limits.headTimeoutMs / 4, 10, 1000));
    connect(m_sweepTimer, &QTimer::timeout, this, &HttpListener::sweep);
    m_sweepTimer->start();

    const QString number = QString::number(m_port);
    if (m_server->listen(QHostAddress::Any, m_port)) {
        m_onState(true, QStringLiteral("Serving on port ") + number, m_server->serverPort());
        return;
    }
    const QString message = m_server->serverError() == QAbstractSocket::AddressInUseError
        ? QStringLiteral("Port ") + number + QStringLiteral(" is already in use by another program")
        : QStringLiteral("Port ") + number + QStringLiteral(": ") + m_server->errorString();
    m_onState(false, message, 0);
}

void HttpListener::stopListening()
{
    if (m_server)
        m_server->close();
}

void HttpListener::accept(int fd)
{
    if (m_open.size() >= m_limits.maxConnections)
        closeOldestIdle();
    auto *connection = new Connection;
    connection->id = m_nextId++;
    connection->fd = fd;
    connection->acceptedAt = m_clock.elapsed();
    m_open.insert(connection->id, connection);
    // The head has often arrived with the connection: read before waiting.
    read(connection);
}

void HttpListener::read(Connection *connection)
{
    char chunk[HttpHead::readChunk];
    for (;;) {
        // Accepted descriptors are blocking; every call here must not be.
        const ssize_t n = ::recv(connection->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            if (connection->handedOff)
                continue; // bytes after the head are not waited for; discard them
            connection->buffer.append(chunk, n);
            if (HttpHead::isComplete(connection->buffer) || connection->buffer.size() >= HttpHead::maxHeadBytes) {
                finishHead(connection);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!connection->reader) {
                connection->reader = new QSocketNotifier(connection->fd, QSocketNotifier::Read, this);
                connect(connection->reader, &QSocketNotifier::activated, this, [this, connection] { read(connection); });
            }
            return;
        }
        // The peer finished sending, or the connection failed.
        if (!connection->handedOff && !connection->buffer.isEmpty()) {
            finishHead(connection);
            stopReading(connection);
        } else if (!connection->handedOff) {
            close(connection->id);
        } else {
            stopReading(connection);
        }
        return;
    }
}

void HttpListener::stopReading(Connection *connection)
{
    if (connection->reader)
        connection->reader->setEnabled(false);
}

void HttpListener::finishHead(Connection *connection)
{
    connection->handedOff = true;
    const std::optional<HttpRequest> request = HttpHead::parse(connection->buffer);
    connection->buffer = QByteArray();
    if (!request) {
        close(connection->id);
        return;
    }
    // The peer's address only matters to the display registry.
    std::optional<QString> client;
    if (request->displayHeader) {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (::getpeername(connection->fd, reinterpret_cast<sockaddr *>(&storage), &length) == 0) {
            const QHostAddress peer(reinterpret_cast<sockaddr *>(&storage));
            if (!peer.isNull())
                client = HttpHead::clientAddress(peer.toString());
        }
    }
    m_onRequest(connection->id, *request, client);
}

void HttpListener::send(quint64 id, const QByteArray &bytes)
{
    Connection *connection = m_open.value(id);
    if (!connection)
        return;
    connection->pending = bytes;
    write(connection);
}

void HttpListener::write(Connection *connection)
{
    while (!connection->pending.isEmpty()) {
        const ssize_t n =
            ::send(connection->fd, connection->pending.constData(), size_t(connection->pending.size()),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            connection->pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!connection->writer) {
                connection->writer = new QSocketNotifier(connection->fd, QSocketNotifier::Write, this);
                connect(connection->writer, &QSocketNotifier::activated, this, [this, connection] { write(connection); });
            }
            connection->writer->setEnabled(true);
            return;
        }
        break; // the peer is gone
    }
    close(connection->id);
}

void HttpListener::close(quint64 id)
{
    Connection *connection = m_open.take(id);
    if (!connection)
        return;
    delete connection->reader;
    delete connection->writer;
    // Unread bytes at close would turn the FIN into a reset and could cost the
    // client its answer: take what is left first.
    char sink[4096];
    while (::recv(connection->fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ::close(connection->fd);
    delete connection;
}

void HttpListener::closeOldestIdle()
{
    for (Connection *connection : std::as_const(m_open)) {
        if (!connection->handedOff) {
            close(connection->id);
            return;
        }
    }
}

void HttpListener::sweep()
{
    const qint64 now = m_clock.elapsed();
    QList<quint64> expired;
    for (Connection *connection : std::as_const(m_open)) {
        const qint64 age = now - connection->acceptedAt;
        if (age < m_limits.headTimeoutMs)
            break; // the rest are younger
        // Heads that never completed, and answers a client never took in time.
        if (!connection->handedOff || age >= 2 * qint64(m_limits.headTimeoutMs))
            expired.append(connection->id);
    }
    for (quint64 id : expired)
        close(id);
}

void HttpListener::shutdown()
{
    const QList<quint64> ids = m_open.keys();
    for (quint64 id : ids)
        close(id);
    delete m_server;
    m_server = nullptr;
    delete m_sweepTimer;
    m_sweepTimer = nullptr;
}
