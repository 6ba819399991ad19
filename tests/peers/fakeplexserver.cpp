#include "fakeplexserver.h"

#include <QTcpSocket>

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
            const std::optional<Request> head = takeRequestHead(socket);
            if (!head)
                return;
            const Request &request = *head;
            m_requests.append(request);
            Q_EMIT requestReceived();

            switch (m_mode) {
            case Mode::Silent:
                return;
            case Mode::Garbage:
                socket->write("SSH-2.0-OpenSSH_9.2\r\n\x01\x02\x03");
                socket->disconnectFromHost();
                return;
            case Mode::Answer:
                break;
            }
            const PathAnswer given{m_status, m_body, m_contentType};
            const PathAnswer chosen = m_pathAnswers.value(request.path(), given);
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(chosen.status) + " Status\r\n";
            answer += "Content-Type: " + chosen.contentType + "\r\n";
            answer += "Content-Length: " + QByteArray::number(chosen.body.size()) + "\r\n";
            answer += m_extraHeaders;
            answer += "Connection: close\r\n\r\n" + chosen.body;
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }
}
