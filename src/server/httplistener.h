#pragma once

#include "httpserver.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QTimer;

// Lives on the server's network thread: accepts connections, reads and parses
// request heads, hands them to the HttpServer, writes its answers and closes.
class HttpListener : public QObject {
    Q_OBJECT
public:
    HttpListener(HttpServer *owner, quint16 port, HttpServer::Limits limits);

    void listen();
    void stopListening();
    void send(quint64 id, const QByteArray &bytes);
    // Closes everything; called on the network thread before it ends.
    void shutdown();

private:
    struct Connection {
        quint64 id = 0;
        QTcpSocket *socket = nullptr;
        QByteArray buffer;
        qint64 acceptedAt = 0;
        bool handedOff = false;
    };

    void accept();
    void read(Connection *connection);
    void finishHead(Connection *connection);
    void drop(quint64 id);
    void sweep();
    void closeOldestIdle();

    HttpServer *m_owner;
    quint16 m_port;
    HttpServer::Limits m_limits;
    QTcpServer *m_server = nullptr;
    QTimer *m_sweepTimer = nullptr;
    QElapsedTimer m_clock;
    QMap<quint64, Connection *> m_open; // in order of acceptance
    quint64 m_nextId = 1;
};
