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
            if (socket->property("answered").toBool())
                return;
            QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            socket->setProperty("answered", true);

            Request request;
            const QList<QByteArray> lines = head.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
            }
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
            const PathAnswer chosen = m_pathAnswers.value(request.target.split('?').first(), given);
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
