#include "httplistener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

HttpListener::HttpListener(HttpServer *owner, quint16 port, HttpServer::Limits limits)
    : m_owner(owner)
    , m_port(port)
    , m_limits(limits)
{
}

void HttpListener::listen()
{
    m_clock.start();
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(std::max(30, m_limits.maxConnections));
    connect(m_server, &QTcpServer::newConnection, this, &HttpListener::accept);

    m_sweepTimer = new QTimer(this);
    m_sweepTimer->setInterval(std::clamp(m_limits.headTimeoutMs / 4, 10, 1000));
    connect(m_sweepTimer, &QTimer::timeout, this, &HttpListener::sweep);
    m_sweepTimer->start();

    HttpServer *owner = m_owner;
    const QString number = QString::number(m_port);
    if (m_server->listen(QHostAddress::Any, m_port)) {
        const quint16 bound = m_server->serverPort();
        QMetaObject::invokeMethod(
            owner, [owner, number, bound] { owner->reportState(true, QStringLiteral("Serving on port ") + number, bound); },
            Qt::QueuedConnection);
        return;
    }
    const QString message = m_server->serverError() == QAbstractSocket::AddressInUseError
        ? QStringLiteral("Port ") + number + QStringLiteral(" is already in use by another program")
        : QStringLiteral("Port ") + number + QStringLiteral(": ") + m_server->errorString();
    QMetaObject::invokeMethod(owner, [owner, message] { owner->reportState(false, message, 0); },
                              Qt::QueuedConnection);
}

void HttpListener::stopListening()
{
    if (m_server)
        m_server->close();
}

void HttpListener::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_open.size() >= m_limits.maxConnections)
            closeOldestIdle();
        auto *connection = new Connection;
        connection->id = m_nextId++;
        connection->socket = socket;
        connection->acceptedAt = m_clock.elapsed();
        m_open.insert(connection->id, connection);
        const quint64 id = connection->id;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { read(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection, id] {
            // A peer that closes before its head is complete still gets its head read.
            if (!connection->handedOff && !connection->buffer.isEmpty())
                finishHead(connection);
            drop(id);
        });
        if (socket->bytesAvailable() > 0)
            read(connection);
    }
}

void HttpListener::read(Connection *connection)
{
    if (connection->handedOff)
        return;
    QTcpSocket *socket = connection->socket;
    while (socket->bytesAvailable() > 0) {
        connection->buffer += socket->read(HttpHead::readChunk);
        if (HttpHead::isComplete(connection->buffer) || connection->buffer.size() >= HttpHead::maxHeadBytes) {
            finishHead(connection);
            return;
        }
    }
}

void HttpListener::finishHead(Connection *connection)
{
    connection->handedOff = true;
    const std::optional<HttpRequest> request = HttpHead::parse(connection->buffer);
    connection->buffer.clear();
    if (!request) {
        drop(connection->id);
        return;
    }
    std::optional<QString> client;
    const QHostAddress peer = connection->socket->peerAddress();
    if (!peer.isNull())
        client = HttpHead::clientAddress(peer.toString());
    HttpServer *owner = m_owner;
    const quint64 id = connection->id;
    QMetaObject::invokeMethod(
        owner, [owner, id, request = *request, client] { owner->answer(id, request, client); }, Qt::QueuedConnection);
}

void HttpListener::send(quint64 id, const QByteArray &bytes)
{
    Connection *connection = m_open.value(id);
    if (!connection)
        return;
    QTcpSocket *socket = connection->socket;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        drop(id);
        return;
    }
    socket->write(bytes);
    socket->disconnectFromHost(); // closes once the answer is written; "disconnected" drops it
}

void HttpListener::drop(quint64 id)
{
    Connection *connection = m_open.take(id);
    if (!connection)
        return;
    QTcpSocket *socket = connection->socket;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    delete connection;
}

void HttpListener::closeOldestIdle()
{
    for (Connection *connection : std::as_const(m_open)) {
        if (!connection->handedOff) {
            drop(connection->id);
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
        drop(id);
}

void HttpListener::shutdown()
{
    const QList<quint64> ids = m_open.keys();
    for (quint64 id : ids) {
        Connection *connection = m_open.take(id);
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
        delete connection;
    }
    delete m_server;
    m_server = nullptr;
    delete m_sweepTimer;
    m_sweepTimer = nullptr;
}
