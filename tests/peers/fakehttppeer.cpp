/*
 * Plays an HTTP server whose answers, good or bad, a test sets for each path. Bytes gather in a
 * buffer for each socket until head and body are complete; then the request is stored, answered by
 * its route's mode, and announced. A socket serves one request, after which its buffer is gone and
 * a property marks it as answered.
 */
#include "fakehttppeer.h"

#include <QTcpSocket>
#include <QTimer>

FakeHttpPeer::FakeHttpPeer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpPeer::onConnection);
}

bool FakeHttpPeer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QString FakeHttpPeer::url(const QString &path) const
{
    return QStringLiteral("http://%1:%2%3").arg(m_server.serverAddress().toString()).arg(port()).arg(path);
}

void FakeHttpPeer::answer(const QByteArray &path, int status, const QByteArray &body)
{
    // Replaces the whole route and sets its mode back to Answer, so a call to setMode() for the
    // same path has to come after this one.
    m_routes[path] = Route{Mode::Answer, status, body};
}

void FakeHttpPeer::setMode(const QByteArray &path, Mode mode)
{
    // Keeps the status and body already set, and creates a default route if the path has none.
    m_routes[path].mode = mode;
}

// Compares the full target, query included: a request for /a?x=1 is not found under /a, though its
// route is.
QList<FakeHttpPeer::Request> FakeHttpPeer::requestsTo(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.target == path)
            found.append(request);
    }
    return found;
}

void FakeHttpPeer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops a half-received request, so that a later socket at the same memory address
            // cannot inherit its bytes.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpPeer::onData(QTcpSocket *socket)
{
    // Bytes after the answered request are ignored; without this they would open a new buffer and
    // could be answered a second time.
    if (!m_buffers.contains(socket) && socket->property("answered").toBool())
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
    request.method = words.value(0);
    request.target = words.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Splits at the first colon only, so Host: a:80 keeps its port. Trimming also removes the
        // carriage return left by splitting at the line feed.
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The head is parsed again on each arrival until the body is whole. With headEnd at 100 and a
    // length of 5, that takes 109 bytes.
    if (buffer.size() - (headEnd + 4) < length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    // The buffer reference points into this map and is dead from here on, so the body must be
    // copied out before.
    m_buffers.remove(socket);
    socket->setProperty("answered", true);
    m_requests.append(request);
    const QByteArray path = request.target.left(request.target.indexOf('?') >= 0 ? request.target.indexOf('?')
                                                                                  : request.target.size());
    respond(socket, m_routes.value(path));
    Q_EMIT received(path);
}

void FakeHttpPeer::respond(QTcpSocket *socket, const Route &route)
{
    switch (route.mode) {
    case Mode::Silent:
        return;
    case Mode::Answer:
        socket->write("HTTP/1.1 " + QByteArray::number(route.status) + " Fake\r\nContent-Length: "
                      + QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n" + route.body);
        socket->disconnectFromHost();
        return;
    case Mode::Stall:
        // Promises the full length, sends half (3 bytes of 7) and leaves the connection open, so
        // the peer waits for the rest.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(route.body.size())
                      + "\r\nConnection: close\r\n\r\n" + route.body.left(route.body.size() / 2));
        return;
    case Mode::Endless: {
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        // Fires whenever the event loop is idle and tops the socket up while less than 1 MiB is
        // waiting, which bounds the memory used. As the socket's child, it stops when the socket
        // is deleted.
        auto *pump = new QTimer(socket);
        connect(pump, &QTimer::timeout, socket, [socket] {
            if (socket->bytesToWrite() < 1024 * 1024)
                socket->write(QByteArray(64 * 1024, 'x'));
        });
        pump->start(0);
        return;
    }
    }
}
