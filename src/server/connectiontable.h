#pragma once

#include "connectionio.h"

#include <QByteArray>
#include <QHash>
#include <map>
#include <memory>
#include <vector>

// Every open connection of the feed server and its life: reading the head,
// handing it off, writing the answer, time-outs and eviction. It makes no
// system calls itself; those go through a ConnectionIo, so the same code runs
// over sockets and under the fuzzer.
//
// Each public call is one event handler. A connection closed during a handler
// only leaves the table and is marked closed: it is never watched, read or
// written again, and its descriptor and memory are released when the
// outermost handler returns. So nothing later in the same handler, however
// deep the call that closed it, can reach freed memory or a descriptor number
// that the system has already handed to a new connection.
class ConnectionTable {
public:
    // Bytes taken and thrown away in one go: input after the head per
    // readiness event, and unread input at close. Beyond that a peer that
    // keeps sending waits for the next turn, or gets a reset at close.
    static constexpr qint64 discardBudget = 65536;
    // Output a held connection may have queued and not yet taken; a client
    // further behind is dropped rather than buffered without end.
    static constexpr qint64 maxBacklog = 262144;
    // Closed connections kept for reuse.
    static constexpr size_t spareConnections = 256;

    // maxConnections counts every open connection, whatever it is doing;
    // maxHeldPerPeer caps the held connections of one peer address.
    ConnectionTable(ConnectionIo &io, qint64 headTimeoutMs, int maxConnections, int maxHeldPerPeer = 64);
    ~ConnectionTable();
    ConnectionTable(const ConnectionTable &) = delete;
    ConnectionTable &operator=(const ConnectionTable &) = delete;

    // A new connection; its head has often arrived with it, so it is read at
    // once. At the cap the least useful connection makes room: the oldest one
    // still sending its head, else the stalled writer with the most output
    // not yet taken; when none is either, the new one is closed instead.
    quint64 accept(int fd, qint64 nowMs);
    void readable(quint64 id);
    void writable(quint64 id);
    // The answer to a handed-off or held head, after which the connection
    // closes once it is written; ignored once the connection is gone.
    void answer(quint64 id, const QByteArray &bytes);
    // Keeps a handed-off connection open past its hand-off (a long poll, an
    // event stream): no answer time-out, and its end of input means the client
    // left. A peer already holding its share makes room with its oldest held
    // connection. Reports dropped(id) when the connection is already gone.
    void hold(quint64 id);
    // More output on a held connection, which stays open.
    void stream(quint64 id, const QByteArray &bytes);
    // Closes heads older than the head time-out, answers a client has not
    // taken within twice that, and held connections whose output has stalled as long.
    void sweep(qint64 nowMs);
    void closeAll();

    int openCount() const { return int(m_open.size()); }
    int heldCount() const { return m_heldCount; }

private:
    enum class Phase { head, answering, held, writing, closed };
    struct Connection {
        quint64 id = 0;
        int fd = -1;
        qint64 acceptedAt = 0;
        qint64 answerSince = 0; // when its answer time-out starts: acceptance, or the end of a hold
        qint64 stalledSince = -1; // held output that a client has not taken since then
        Phase phase = Phase::head;
        bool readWatched = false;
        bool writeWatched = false;
        bool peerFinished = false; // its end of input has been seen
        QByteArray buffer;  // the head as it arrives
        QByteArray pending; // the answer, or held output not yet taken
        qint64 written = 0;
        QString peer; // of a held connection, for its share
    };
    // Marks one event handler; the outermost releases what was closed in it.
    class Handler {
    public:
        explicit Handler(ConnectionTable &table);
        ~Handler();
        Handler(const Handler &) = delete;
        Handler &operator=(const Handler &) = delete;

    private:
        ConnectionTable &m_table;
    };

    Connection *find(quint64 id) const;
    void readHead(Connection &connection);
    void finishHead(Connection &connection);
    void discardInput(Connection &connection);
    // Queues bytes after what the connection still owes, and writes what it can.
    void send(Connection &connection, const QByteArray &bytes);
    void write(Connection &connection);
    void setWatch(Connection &connection, ConnectionIo::Readiness readiness, bool on);
    void close(Connection &connection);
    void setPhase(Connection &connection, Phase phase);
    // Closes the least useful connection; false when none may go.
    bool makeRoom();
    void releaseClosed();

    ConnectionIo &m_io;
    qint64 m_headTimeoutMs;
    int m_maxConnections;
    int m_maxHeldPerPeer;
    QHash<QString, int> m_heldByPeer; // held connections per peer address
    std::map<quint64, std::unique_ptr<Connection>> m_open; // ids grow with acceptance
    using Node = std::map<quint64, std::unique_ptr<Connection>>::node_type;
    std::vector<Node> m_closed; // until the handler ends
    std::vector<Node> m_spare;  // released, for the next connections: no allocation per connection
    quint64 m_nextId = 1;
    int m_handlerDepth = 0;
    int m_heldCount = 0;
    qint64 m_now = 0; // the latest time the table was told
};
