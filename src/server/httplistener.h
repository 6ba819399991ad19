#pragma once

#include "connectiontable.h"
#include "httprequest.h"

#include <QElapsedTimer>
#include <QHash>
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
    // Beyond this many open connections (held ones not counted) the oldest one
    // still reading its head is closed.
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

// Lives on the server's network thread: accepts connections and serves them
// over plain descriptors. What happens to each connection is the table's
// business; this class makes the system calls, keeps the readiness notifiers,
// hands heads on and writes the answers it is given.
class HttpListener : public QObject, private ConnectionIo {
    Q_OBJECT
public:
    // Both are called on the network thread.
    using StateCallback = std::function<void(bool ok, const QString &message, quint16 boundPort)>;
    // clientAddress is only looked up for requests that carry the display header.
    using RequestCallback =
        std::function<void(quint64 connection, const HttpRequest &request, const std::optional<QString> &clientAddress)>;
    // A held connection ended without its answer.
    using DroppedCallback = std::function<void(quint64 connection)>;

    HttpListener(quint16 port, HttpLimits limits, StateCallback onState, RequestCallback onRequest,
                 DroppedCallback onDropped);
    ~HttpListener() override;

    void listen();
    void stopListening();
    void send(quint64 id, const QByteArray &bytes);
    void hold(quint64 id);
    void stream(quint64 id, const QByteArray &bytes);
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
    void dropped(quint64 id) override;

    quint16 m_port;
    HttpLimits m_limits;
    StateCallback m_onState;
    RequestCallback m_onRequest;
    DroppedCallback m_onDropped;
    HttpAcceptor *m_server = nullptr;
    QTimer *m_sweepTimer = nullptr;
    QElapsedTimer m_clock;
    QHash<quint64, Notifiers> m_notifiers;
    ConnectionTable m_connections;
};
