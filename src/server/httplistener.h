#pragma once

#include "httpserver.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QSocketNotifier;
class QTimer;
class HttpListener;

// Hands accepted descriptors to the listener without wrapping each in a
// QTcpSocket: a connection here lives for one short request, and the plain
// descriptor needs a third of the system calls.
class HttpAcceptor : public QTcpServer {
    Q_OBJECT
public:
    explicit HttpAcceptor(HttpListener *listener);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    HttpListener *m_listener;
};

// Lives on the server's network thread: accepts connections, reads and parses
// request heads, hands them to the HttpServer, writes its answers and closes.
class HttpListener : public QObject {
    Q_OBJECT
public:
    HttpListener(HttpServer *owner, quint16 port, HttpServer::Limits limits);
    ~HttpListener() override;

    void listen();
    void stopListening();
    void send(quint64 id, const QByteArray &bytes);
    // Closes everything; called on the network thread before it ends.
    void shutdown();

private:
    friend class HttpAcceptor;
    struct Connection {
        quint64 id = 0;
        int fd = -1;
        QSocketNotifier *reader = nullptr;
        QSocketNotifier *writer = nullptr;
        QByteArray buffer;  // the head as it arrives
        QByteArray pending; // answer bytes not yet written
        qint64 acceptedAt = 0;
        bool handedOff = false;
    };

    void accept(int fd);
    void read(Connection *connection);
    void finishHead(Connection *connection);
    void stopReading(Connection *connection);
    void write(Connection *connection);
    void close(quint64 id);
    void sweep();
    void closeOldestIdle();

    HttpServer *m_owner;
    quint16 m_port;
    HttpServer::Limits m_limits;
    HttpAcceptor *m_server = nullptr;
    QTimer *m_sweepTimer = nullptr;
    QElapsedTimer m_clock;
    QMap<quint64, Connection *> m_open; // in order of acceptance
    quint64 m_nextId = 1;
};
