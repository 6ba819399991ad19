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
    m_mode = Mode::Answer;
    m_status = status;
    m_body = body;
    m_contentType = contentType;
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
    head += m_extraHeaders;
    head += "Connection: close\r\n\r\n";
    return head;
}

void FakePlexServer::trickle(QTcpSocket *socket)
{
    socket->write(answerHead());
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
        if (*sent < m_body.size())
            socket->write(m_body.mid((*sent)++, 1));
        if (*sent == m_body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(m_trickleMs);
}
