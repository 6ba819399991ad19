#pragma once

#include "connectiontable.h"
#include "httprequest.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;

// What the answering side asks of a connection, handed to the network thread in batches.
struct HttpOutgoing {
    enum class Kind { answer, hold, stream };
    Kind kind = Kind::answer;
    quint64 id = 0;
    QByteArray bytes;
};

struct HttpLimits {
    // A head not complete by then is closed without an answer, so idle
    // clients cannot use up the process's descriptors.
    int headTimeoutMs = 15000;
    // Open connections in all, held ones too: each holds a descriptor. Beyond
    // it the least useful one makes room (see ConnectionTable::accept). Above
    // the push side's cap of held requests, so that those leave room for others.
    int maxConnections = 1536;
    // Held connections (long polls, event streams) of one peer address.
    int maxHeldPerPeer = 64;
};

// Lives on the server's network thread: accepts connections and serves them
// over plain descriptors. What happens to each connection is the table's
// business; this class makes the system calls, keeps the readiness watches in
// one epoll set, hands heads on and writes the answers it is given. The
// listening socket (opened by a QTcpServer, for its address handling and
// errors) sits in the same set: connections are accepted where they are
// served, without a QTcpSocket or an event of their own.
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

    // address: the one to listen on; empty for every address.
    HttpListener(quint16 port, const QString &address, HttpLimits limits, StateCallback onState,
                 RequestCallback onRequest, DroppedCallback onDropped);
    ~HttpListener() override;

    // Whether a handed-off connection has closed before its answer; callable
    // from any thread. It may miss a connection gone (then the answer is only
    // rendered in vain), never names one still waiting.
    bool isAbandoned(quint64 id) const
    {
        return m_abandoned[id % m_abandoned.size()].load(std::memory_order_relaxed) == id;
    }

    void listen();
    void stopListening();
    // Answers, holds and streamed bytes, in order; the epoll set is brought up to date once.
    void apply(const std::vector<HttpOutgoing> &batch);
    // Closes everything; called on the network thread before it ends.
    void shutdown();

private:
    // What the table asked to be told about a descriptor, and what the epoll
    // set has been told so far; the set is brought up to date once per event,
    // so a watch that is set and dropped again within one costs no call, and
    // one dropped just before its descriptor is closed neither.
    struct Watch {
        int fd = -1;
        quint32 wanted = 0;
        quint32 registered = 0;
    };

    // Takes the connections waiting on the listening socket.
    void acceptWaiting();
    void setAccepting(bool on);
    // Serves what the epoll set reports ready.
    void serveReady();
    void updateWatches();

    qint64 receive(int fd, char *into, qint64 size) override;
    qint64 transmit(int fd, const char *from, qint64 size) override;
    void watch(quint64 id, int fd, Readiness readiness, bool on) override;
    std::optional<QString> clientAddress(int fd) override;
    void handOff(quint64 id, const HttpRequest &request, const std::optional<QString> &clientAddress) override;
    void release(quint64 id, int fd) override;
    void dropped(quint64 id) override;
    void abandoned(quint64 id) override;

    quint16 m_port;
    QString m_address;
    HttpLimits m_limits;
    StateCallback m_onState;
    RequestCallback m_onRequest;
    DroppedCallback m_onDropped;
    QTcpServer *m_server = nullptr;
    int m_listenFd = -1;
    bool m_accepting = false; // the listening socket is in the epoll set
    QTimer *m_sweepTimer = nullptr;
    QElapsedTimer m_clock;
    int m_epoll = -1;
    QSocketNotifier *m_ready = nullptr; // on the epoll set
    QHash<quint64, Watch> m_watches;
    QList<quint64> m_changed; // ids whose watch differs from the set's
    ConnectionTable m_connections;
    // The epoll set's id of the listening socket; connections count from 1.
    static constexpr quint64 listenerId = 0;
    // Ids of connections closed while their answer was being made, each in
    // the slot of its id modulo the size; a later one overwrites an earlier.
    std::array<std::atomic<quint64>, 4096> m_abandoned{};
};
