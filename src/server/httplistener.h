#pragma once

#include "httprequest.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <optional>

class QSocketNotifier;
class QTimer;
class HttpListener;

struct HttpLimits {
    // A head not complete by then is closed without an answer, so idle
    // clients cannot use up the process's descriptors.
    int headTimeoutMs = 15000;
    // Beyond this many open connections the oldest one still reading its head is closed.
    int maxConnections = 512;
};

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
// request heads, hands them on, writes the answers it is given and closes.
class HttpListener : public QObject {
    Q_OBJECT
public:
    // Both are called on the network thread.
    using StateCallback = std::function<void(bool ok, const QString &message, quint16 boundPort)>;
    // clientAddress is only looked up for requests that carry the display header.
    using RequestCallback =
        std::function<void(quint64 connection, const HttpRequest &request, const std::optional<QString> &clientAddress)>;

    HttpListener(quint16 port, HttpLimits limits, StateCallback onState, RequestCallback onRequest);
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

    quint16 m_port;
    HttpLimits m_limits;
    StateCallback m_onState;
    RequestCallback m_onRequest;
    HttpAcceptor *m_server = nullptr;
    QTimer *m_sweepTimer = nullptr;
    QElapsedTimer m_clock;
    QMap<quint64, Connection *> m_open; // in order of acceptance
    quint64 m_nextId = 1;
};
