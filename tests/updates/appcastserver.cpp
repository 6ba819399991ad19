/*
 * Answers HTTP requests on loopback from a table keyed by path, and catches connections meant for
 * other hosts. onConnection() gathers a request's head, records its path and sends the answer that
 * serve() stored. Addresses contain the port, so listen() must come before url() and
 * serveAppcast(). Once installed, ConnectionTrap receives proxied non-loopback requests and drops
 * them. Both depend on signals, so an event loop has to run.
 */
#include "appcastserver.h"

#include <QNetworkProxyFactory>
#include <QTcpSocket>
#include <QTimer>

#include "testsigner.h"
#include "updateurlpolicy.h"

AppcastServer::AppcastServer(QObject *parent)
    : QObject(parent)
    , m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &AppcastServer::onConnection);
}

bool AppcastServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString AppcastServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void AppcastServer::redirect(const QString &path, const QString &to)
{
    // The target goes into the header unchanged, so it may name another host or a path of this
    // server.
    serve(path, Answer{302, {}, "Location: " + to.toUtf8() + "\r\n", true, false});
}

QString AppcastServer::serveAppcast(const QString &prefix, const QString &version, const QString &packageUrl,
                                   qint64 length, const QByteArray &signature, const QByteArray &releaseSignature,
                                   const QStringList &types)
{
    TestRelease release{version, QString(), url(prefix + QStringLiteral("/notes.html")),
                        url(prefix + QStringLiteral("/download.html")), {}};
    // Each type gets the same address, length and signatures; an empty list gives a release
    // without packages.
    for (const QString &type : types)
        release.packages.append({type, packageUrl, QString::number(length), QString::fromLatin1(signature),
                                 QString::fromLatin1(releaseSignature)});
    serve(prefix + QStringLiteral("/appcast.xml"), testAppcast({release}));
    return url(prefix + QStringLiteral("/appcast.xml"));
}

void AppcastServer::onConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A head may arrive in pieces, so the part read so far is kept on the socket until the
            // blank line comes.
            QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0 || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            // "GET /a.xml?x=1 HTTP/1.1" gives "/a.xml?x=1": a query is part of the path and must
            // match the key given to serve().
            const QString path = QString::fromUtf8(head.left(head.indexOf("\r\n")).split(' ').value(1));
            m_requests.append(path);

            const Answer answer = m_answers.value(path, Answer{404, "not here", {}, true, false});
            // The path is already recorded, and the connection stays open until the client gives
            // up.
            if (answer.silent)
                return;
            QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Test\r\n"
                                + answer.extraHeaders + "Connection: close\r\n";
            if (answer.withContentLength)
                response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            response += "\r\n" + answer.body;
            if (answer.trickleMs > 0) {
                // The timer belongs to the socket and goes with it. Headers are trickled too: 100
                // bytes at 20 ms apart take about 2 seconds.
                auto *timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [socket, response, sent = qsizetype(0)]() mutable {
                    if (sent < response.size())
                        socket->write(response.mid(sent++, 1));
                    else
                        socket->disconnectFromHost();
                });
                timer->start(answer.trickleMs);
                return;
            }
            socket->write(response);
            // Qt sends the bytes still waiting before it closes the connection.
            socket->disconnectFromHost();
        });
    }
}

namespace {

// Loopback goes straight; everything else to the trap.
class TrapProxyFactory : public QNetworkProxyFactory {
public:
    explicit TrapProxyFactory(quint16 port)
        : m_port(port)
    {
    }
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (UpdateUrlPolicy::isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_port)};
    }

private:
    quint16 m_port;
};

} // namespace

ConnectionTrap::ConnectionTrap(QObject *parent)
    : QObject(parent)
    , m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Counted on connecting, so an attempt shows even if no byte was sent.
            ++m_connections;
            socket->abort();
            socket->deleteLater();
        }
    });
}

bool ConnectionTrap::install()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return false;
    // The port is known only after listen(). Qt takes ownership of the factory, which applies to
    // the whole application.
    QNetworkProxyFactory::setApplicationProxyFactory(new TrapProxyFactory(m_server.serverPort()));
    return true;
}
