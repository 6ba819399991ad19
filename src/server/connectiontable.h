#pragma once

#include "connectionio.h"

#include <QByteArray>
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

    ConnectionTable(ConnectionIo &io, qint64 headTimeoutMs, int maxConnections);
    ~ConnectionTable();
    ConnectionTable(const ConnectionTable &) = delete;
    ConnectionTable &operator=(const ConnectionTable &) = delete;

    // A new connection; its head has often arrived with it, so it is read at once.
    quint64 accept(int fd, qint64 nowMs);
    void readable(quint64 id);
    void writable(quint64 id);
    // The answer to a handed-off head; ignored once the connection is gone.
    void answer(quint64 id, const QByteArray &bytes);
    // Closes heads older than the head time-out and answers a client has not
    // taken within twice that.
    void sweep(qint64 nowMs);
    void closeAll();

    int openCount() const { return int(m_open.size()); }

private:
    enum class Phase { head, answering, writing, closed };
    struct Connection {
        quint64 id = 0;
        int fd = -1;
        qint64 acceptedAt = 0;
        Phase phase = Phase::head;
        bool readWatched = false;
        bool writeWatched = false;
        QByteArray buffer;  // the head as it arrives
        QByteArray pending; // the answer
        qint64 written = 0;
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
    void write(Connection &connection);
    void setWatch(Connection &connection, ConnectionIo::Readiness readiness, bool on);
    void close(Connection &connection);
    void closeOldestHead();
    void releaseClosed();

    ConnectionIo &m_io;
    qint64 m_headTimeoutMs;
    int m_maxConnections;
    std::map<quint64, std::unique_ptr<Connection>> m_open; // ids grow with acceptance
    std::vector<std::unique_ptr<Connection>> m_closed;     // until the handler ends
    quint64 m_nextId = 1;
    int m_handlerDepth = 0;
};
