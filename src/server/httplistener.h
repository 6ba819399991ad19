#pragma once

#include "connectiontable.h"
#include "httpserver.h"

#include <QElapsedTimer>
#include <QHash>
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

// Lives on the server's network thread: accepts connections and serves them
// over plain descriptors. What happens to each connection is the table's
// business; this class makes the system calls, keeps the readiness notifiers
// and carries heads to the HttpServer and answers back.
class HttpListener : public QObject, private ConnectionIo {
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
    struct Notifiers {
        QSocketNotifier *reader = nullptr;
        QSocketNotifier *writer = nullptr;
    };

    void accept(int fd);

    qint64 receive(int fd, char *into, qint64 size) override;
    qint64 transmit(int fd, const char *from, qint64 size) override;
    void watch(quint64 id, int fd, Readiness readiness, bool on) override;
    std::optional<QString> clientAddress(int fd) override;
    void handOff(quint64 id, const HttpRequest &request, const std::optional<QString> &clientAddress) override;
    void release(quint64 id, int fd) override;

    HttpServer *m_owner;
    quint16 m_port;
    HttpServer::Limits m_limits;
    HttpAcceptor *m_server = nullptr;
    QTimer *m_sweepTimer = nullptr;
    QElapsedTimer m_clock;
    QHash<quint64, Notifiers> m_notifiers;
    ConnectionTable m_connections;
};
