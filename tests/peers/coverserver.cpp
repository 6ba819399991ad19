/*
 * Serves canned HTTP answers on the loopback address, one request for each connection. A complete
 * request head is recorded, announced by signal, and then matched by path to a route, whose kind
 * decides how the bytes leave. Timers and callbacks that write slowly are tied to the socket and
 * end with it.
 */
#include "coverserver.h"

#include <QTcpSocket>
#include <QTimer>
#include <memory>

CoverServer::CoverServer(QObject *parent)
    : QObject(parent)
    , m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CoverServer::onConnection);
}

bool CoverServer::listen()
{
    // Port 0 lets the system pick a free one, so url() and port() are of use only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl CoverServer::url(const QString &path) const
{
    // The path goes in last, so a percent sign in it, as in %20, is not taken for a place marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

// Counts the path with and without a query: /a matches /a and /a?x=1, but not /ab.
int CoverServer::requestsFor(const QByteArray &path) const
{
    int n = 0;
    for (const Request &r : m_requests) {
        if (r.target == path || r.target.startsWith(path + '?'))
            ++n;
    }
    return n;
}

void CoverServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const std::optional<Request> head = takeRequestHead(socket);
            if (!head)
                return;
            const Request &request = *head;
            m_requests.append(request);
            // Sent before the route is looked up, so a directly connected slot can still set the
            // answer to this very request.
            Q_EMIT requestReceived(request.target);

            answer(socket, m_routes.value(request.path(), Route::answer(404, "not found", "text/plain")));
        });
    }
}

void CoverServer::answer(QTcpSocket *socket, const Route &route)
{
    using Kind = Route::Kind;
    if (route.kind == Kind::Silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\nContent-Type: " + route.contentType + "\r\n";
    head += route.extraHeaders;
    if (route.kind != Kind::Endless)
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    switch (route.kind) {
    case Kind::Whole:
        socket->write(head + route.body);
        socket->disconnectFromHost();
        return;
    case Kind::Endless: {
        // Written as the peer reads, so an endless body costs no memory here.
        socket->write(head + route.body);
        // Shared because connect() keeps its own copy of the lambda; both copies must count down
        // the same number.
        auto left = std::make_shared<qint64>(route.streamBytes);
        const auto more = [this, socket, left] {
            // No more than 256 KiB may wait before another piece is added. A stream of 100 KiB
            // goes out as 64 and then 36, and the next call closes.
            if (socket->bytesToWrite() > 256 * 1024)
                return;
            if (*left <= 0) {
                socket->disconnectFromHost();
                return;
            }
            const qint64 n = qMin<qint64>(*left, 64 * 1024);
            *left -= n;
            // Counted on handing over to the socket, so bytes still in its buffer are included.
            m_streamed += n;
            socket->write(QByteArray(int(n), 'x'));
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
        return;
    }
    case Kind::Trickle: {
        socket->write(head);
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, timer, left = std::make_shared<QByteArray>(route.body)] {
            // Closing takes a tick of its own: three bytes leave at 50, 100 and 150 ms, and the
            // connection closes at 200.
            if (left->isEmpty()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(left->left(1));
            left->remove(0, 1);
        });
        timer->start(50);
        return;
    }
    case Kind::Silent:
        return;
    }
}
