/*
 * Listens on loopback, records the head of each request it can read and writes back a prepared
 * reply. Every accepted socket gets one readyRead handler: a complete head is stored and
 * announced, then a reply registered for its path is used if there is one, and otherwise the
 * current mode decides. The setters only store values that are read when a request arrives, so set
 * them before the client asks.
 */
#include "fakeplexserver.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

FakePlexServer::FakePlexServer(QObject *parent)
    : QObject(parent)
    , m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakePlexServer::onConnection);
}

bool FakePlexServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakePlexServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void FakePlexServer::setAnswer(int status, const QByteArray &body, const QByteArray &contentType)
{
    // Leaves any other mode, so a test that wants this answer trickled must call setMode after
    // setAnswer, not before.
    m_mode = Mode::Answer;
    m_status = status;
    m_body = body;
    m_contentType = contentType;
}

void FakePlexServer::setPathAnswer(const QByteArray &path, int status, const QByteArray &body,
                                   const QByteArray &contentType)
{
    m_pathAnswers.insert(path, PathAnswer{status, body, contentType});
}

void FakePlexServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Without a head yet, the handler returns and tries again on the next readyRead.
            const std::optional<Request> head = takeRequestHead(socket);
            if (!head)
                return;
            const Request &request = *head;
            m_requests.append(request);
            Q_EMIT requestReceived();

            // Looked up before the mode, so such a path is answered even while the server is
            // Silent.
            const auto own = m_pathAnswers.constFind(request.path());
            if (own != m_pathAnswers.constEnd()) {
                socket->write("HTTP/1.1 " + QByteArray::number(own->status) + " Status\r\nContent-Type: " + own->contentType
                              + "\r\nContent-Length: " + QByteArray::number(own->body.size())
                              + "\r\nConnection: close\r\n\r\n" + own->body);
                socket->disconnectFromHost();
                return;
            }

            switch (m_mode) {
            case Mode::Silent:
                return;
            case Mode::Garbage:
                socket->write("SSH-2.0-OpenSSH_9.2\r\n\x01\x02\x03");
                socket->disconnectFromHost();
                return;
            case Mode::Trickle:
                trickle(socket);
                return;
            case Mode::Answer:
                break;
            }
            socket->write(answerHead() + m_body);
            socket->disconnectFromHost();
        });
    }
}

QByteArray FakePlexServer::answerHead() const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n";
    head += "Content-Type: " + m_contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    // Inserted as given: each extra header must bring its own \r\n, or it runs into the Connection
    // line.
    head += m_extraHeaders;
    head += "Connection: close\r\n\r\n";
    return head;
}

void FakePlexServer::trickle(QTcpSocket *socket)
{
    socket->write(answerHead());
    // Owned by the socket, so a client that leaves ends the trickle too.
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
        if (*sent < m_body.size())
            socket->write(m_body.mid((*sent)++, 1));
        // Checked in the same tick as the write: a 3-byte body closes on the third tick, an empty
        // one on the first.
        if (*sent == m_body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(m_trickleMs);
}
