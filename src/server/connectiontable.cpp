/*
 * Drives each client connection from its request head to its closing, with descriptor calls left
 * to ConnectionIo. A complete head is handed off; the answering side then calls answer(), which
 * sends and closes, or hold(), after which stream() can send repeatedly until answer() ends it.
 * Closing only moves an entry from m_open to m_closed, and the descriptor is released when the
 * outermost Handler ends, so references stay valid throughout an event. Ids rise with each accept,
 * and walks over m_open rely on meeting the oldest first.
 */
#include "connectiontable.h"

#include <algorithm>

using Readiness = ConnectionIo::Readiness;

ConnectionTable::Handler::Handler(ConnectionTable &table)
    : m_table(table)
{
    ++m_table.m_handlerDepth;
}

// Handlers nest when the answering side calls back in: an answer() made inside handOff() runs at
// depth 2, and its end releases nothing. Only the return to 0 does.
ConnectionTable::Handler::~Handler()
{
    if (--m_table.m_handlerDepth == 0)
        m_table.releaseClosed();
}

// Both limits are raised to at least 1, so zero or a negative number still admits one connection.
ConnectionTable::ConnectionTable(ConnectionIo &io, qint64 headTimeoutMs, int maxConnections, int maxHeldPerPeer)
    : m_io(io)
    , m_headTimeoutMs(headTimeoutMs)
    , m_maxConnections(std::max(1, maxConnections))
    , m_maxHeldPerPeer(std::max(1, maxHeldPerPeer))
{
}

ConnectionTable::~ConnectionTable()
{
    // The ConnectionIo must outlive the table, since closing still calls its watch, notice and
    // release functions.
    closeAll();
}

ConnectionTable::Connection *ConnectionTable::find(quint64 id) const
{
    const auto found = m_open.find(id);
    return found == m_open.end() ? nullptr : found->second.get();
}

// Takes over fd in every case. Without room the connection is still entered and then closed, so
// its descriptor goes through the usual release; the id returned may therefore already be closed.
quint64 ConnectionTable::accept(int fd, qint64 nowMs)
{
    const Handler handler(*this);
    // Calls that are given no time use m_now, which is as recent as the last accept() or sweep()
    // and never runs backwards.
    m_now = std::max(m_now, nowMs);
    // Every connection holds a descriptor, so every one counts.
    const bool room = openCount() < m_maxConnections || makeRoom();
    // Ids are not reused, so a late call for a closed connection cannot reach a newer client.
    const quint64 id = m_nextId++;
    Connection *made = nullptr;
    if (!m_spare.empty()) {
        Node node = std::move(m_spare.back());
        m_spare.pop_back();
        node.key() = id;
        made = node.mapped().get();
        m_open.insert(std::move(node));
    } else {
        made = m_open.emplace(id, std::make_unique<Connection>()).first->second.get();
    }
    Connection &connection = *made;
    connection.id = id;
    connection.fd = fd;
    connection.acceptedAt = nowMs;
    connection.answerSince = nowMs;
    if (room)
        readHead(connection);
    else
        close(connection);
    return id;
}

void ConnectionTable::readable(quint64 id)
{
    const Handler handler(*this);
    Connection *connection = find(id);
    if (!connection)
        return;
    if (connection->phase == Phase::head)
        readHead(*connection);
    else
        discardInput(*connection);
}

void ConnectionTable::writable(quint64 id)
{
    const Handler handler(*this);
    Connection *connection = find(id);
    if (connection && (connection->phase == Phase::writing || connection->phase == Phase::held))
        write(*connection);
}

void ConnectionTable::answer(quint64 id, const QByteArray &bytes)
{
    const Handler handler(*this);
    Connection *connection = find(id);
    if (!connection || (connection->phase != Phase::answering && connection->phase != Phase::held))
        return;
    // Without this restart a long hold would count against the answer: with a head time-out of 5
    // s, one held for a minute would be past its 10 s at the next sweep.
    if (connection->phase == Phase::held)
        connection->answerSince = m_now;
    // Must come before send(), because write() closes after the last byte only when the phase is
    // no longer held.
    setPhase(*connection, Phase::writing);
    // A held connection may still owe earlier output; the answer follows it.
    send(*connection, bytes);
}

void ConnectionTable::hold(quint64 id)
{
    const Handler handler(*this);
    Connection *connection = find(id);
    if (!connection) {
        m_io.dropped(id);
        return;
    }
    if (connection->phase != Phase::answering)
        return;
    if (const std::optional<QString> peer = m_io.clientAddress(connection->fd)) {
        // One peer's share of the held connections: its oldest makes room.
        if (m_heldByPeer.value(*peer) >= m_maxHeldPerPeer) {
            // With a limit of 2, a third hold closes the peer's oldest: its count drops to 1 and
            // returns to 2 below. The loop must stop there, since close() takes the entry out of
            // the map being walked.
            for (const auto &entry : m_open) {
                if (entry.second->phase == Phase::held && entry.second->peer == *peer) {
                    close(*entry.second);
                    break;
                }
            }
        }
        // Set before setPhase(), which counts the hold under this name. A peer without an address
        // counts only towards the total.
        connection->peer = *peer;
    }
    // Entered even if the peer has already finished, so that close() reports dropped() and not
    // abandoned().
    setPhase(*connection, Phase::held);
    // Its end of input is how a client leaving shows; a client that had
    // already finished sending is gone by the same rule.
    if (connection->peerFinished) {
        close(*connection);
        return;
    }
    setWatch(*connection, Readiness::readable, true);
}

void ConnectionTable::stream(quint64 id, const QByteArray &bytes)
{
    const Handler handler(*this);
    Connection *connection = find(id);
    if (!connection || connection->phase != Phase::held) {
        if (!connection)
            m_io.dropped(id);
        return;
    }
    // Only unsent bytes count: with 100 pending and 40 written, 60 are added to the new ones.
    if (connection->pending.size() - connection->written + bytes.size() > maxBacklog) {
        close(*connection); // a reader this far behind is not coming back
        return;
    }
    send(*connection, bytes);
}

void ConnectionTable::send(Connection &connection, const QByteArray &bytes)
{
    connection.pending.remove(0, connection.written);
    connection.pending += bytes;
    connection.written = 0;
    write(connection);
}

void ConnectionTable::sweep(qint64 nowMs)
{
    const Handler handler(*this);
    m_now = std::max(m_now, nowMs);
    // Collected first, because close() removes entries from the map being walked.
    std::vector<Connection *> expired;
    for (const auto &entry : m_open) {
        Connection &connection = *entry.second;
        const qint64 age = nowMs - connection.acceptedAt;
        if (age < m_headTimeoutMs)
            break; // the rest are younger, in every measure
        // Heads that never completed, answers a client never took in time, and
        // held output a client stopped taking.
        const bool expiredNow = connection.phase == Phase::head
            ? true
            : connection.phase == Phase::held
                ? connection.stalledSince >= 0 && nowMs - connection.stalledSince >= 2 * m_headTimeoutMs
                : nowMs - connection.answerSince >= 2 * m_headTimeoutMs;
        if (expiredNow)
            expired.push_back(&connection);
    }
    for (Connection *connection : expired)
        close(*connection);
}

void ConnectionTable::closeAll()
{
    const Handler handler(*this);
    std::vector<Connection *> all;
    for (const auto &entry : m_open)
        all.push_back(entry.second.get());
    for (Connection *connection : all)
        close(*connection);
}

void ConnectionTable::readHead(Connection &connection)
{
    char chunk[HttpHead::readChunk];
    // finishHead() and close() both leave the head phase, which ends the loop.
    while (connection.phase == Phase::head) {
        const qint64 n = m_io.receive(connection.fd, chunk, sizeof chunk);
        if (n > 0) {
            connection.buffer.append(chunk, n);
            if (HttpHead::isComplete(connection.buffer) || connection.buffer.size() >= HttpHead::maxHeadBytes)
                finishHead(connection);
        } else if (n == ConnectionIo::wouldBlock) {
            setWatch(connection, Readiness::readable, true);
            return;
        } else if (n == 0 && !connection.buffer.isEmpty()) {
            // The peer finished sending: what arrived is the whole head.
            connection.peerFinished = true;
            // A descriptor at end of input stays readable, so a watch left on would keep firing.
            setWatch(connection, Readiness::readable, false);
            finishHead(connection);
        } else {
            close(connection); // nothing came, or the connection failed
        }
    }
}

void ConnectionTable::finishHead(Connection &connection)
{
    const std::optional<HttpRequest> request = HttpHead::parse(connection.buffer);
    connection.buffer = QByteArray();
    if (!request) {
        close(connection);
        return;
    }
    // Set before the hand-off, since answer() and hold() ignore a connection still in its head
    // phase. The answer may arrive inside handOff() and close the connection before it returns.
    setPhase(connection, Phase::answering);
    // The peer's address only matters to the display registry.
    const std::optional<QString> client = request->displayHeader ? m_io.clientAddress(connection.fd) : std::nullopt;
    m_io.handOff(connection.id, *request, client);
}

void ConnectionTable::discardInput(Connection &connection)
{
    // A request body is never waited for: bytes after the head are dropped.
    char chunk[HttpHead::readChunk];
    // The budget keeps one busy sender from holding up the event loop; the watch stays on, so the
    // rest is taken at the next event.
    for (qint64 taken = 0; taken < discardBudget;) {
        const qint64 n = m_io.receive(connection.fd, chunk, sizeof chunk);
        if (n > 0) {
            taken += n;
        } else if (n == 0) {
            connection.peerFinished = true;
            if (connection.phase == Phase::held) {
                close(connection); // nobody is left to wait for
                return;
            }
            setWatch(connection, Readiness::readable, false); // the answer still goes out
            return;
        } else {
            if (n != ConnectionIo::wouldBlock)
                close(connection);
            return;
        }
    }
}

void ConnectionTable::write(Connection &connection)
{
    while (connection.written < connection.pending.size()) {
        const qint64 n = m_io.transmit(connection.fd, connection.pending.constData() + connection.written,
                                       connection.pending.size() - connection.written);
        if (n > 0) {
            connection.written += n;
            continue;
        }
        if (n == ConnectionIo::wouldBlock) {
            // Counted from the first blocked transmit until the backlog is fully out; partial
            // progress does not restart it.
            if (connection.stalledSince < 0)
                connection.stalledSince = m_now;
            setWatch(connection, Readiness::writable, true);
            return;
        }
        close(connection); // the peer is gone
        return;
    }
    connection.stalledSince = -1;
    if (connection.phase == Phase::held) {
        connection.pending.clear();
        connection.written = 0;
        // An idle socket is nearly always writable, so the watch is kept only while output waits.
        setWatch(connection, Readiness::writable, false);
        return;
    }
    // An empty answer with nothing pending arrives here without a transmit and simply closes.
    close(connection);
}

void ConnectionTable::setWatch(Connection &connection, Readiness readiness, bool on)
{
    bool &watched = readiness == Readiness::readable ? connection.readWatched : connection.writeWatched;
    // Only changes reach the ConnectionIo. A closed connection gets no new watch, as its
    // descriptor is about to go.
    if (watched == on || (on && connection.phase == Phase::closed))
        return;
    watched = on;
    m_io.watch(connection.id, connection.fd, readiness, on);
}

void ConnectionTable::close(Connection &connection)
{
    if (connection.phase == Phase::closed)
        return;
    setWatch(connection, Readiness::readable, false);
    setWatch(connection, Readiness::writable, false);
    const Phase was = connection.phase;
    // Changed before the notices below, so a call back into the table for this id finds it closed
    // and does nothing.
    setPhase(connection, Phase::closed);
    if (was == Phase::held)
        m_io.dropped(connection.id);
    else if (was == Phase::answering)
        m_io.abandoned(connection.id);
    m_closed.push_back(m_open.extract(connection.id));
}

// Keeps the held counts in step with the phases. A peer whose share falls to 0 is erased, so the
// map holds only peers with held connections.
void ConnectionTable::setPhase(Connection &connection, Phase phase)
{
    if (connection.phase == Phase::held) {
        --m_heldCount;
        if (!connection.peer.isEmpty()) {
            const auto share = m_heldByPeer.find(connection.peer);
            if (share != m_heldByPeer.end() && --share.value() <= 0)
                m_heldByPeer.erase(share);
        }
    }
    if (phase == Phase::held) {
        ++m_heldCount;
        if (!connection.peer.isEmpty())
            ++m_heldByPeer[connection.peer];
    }
    connection.phase = phase;
}

// Closes the oldest head reader or, if there is none, the stalled connection with the most unsent
// bytes: 2000 goes before 500. Connections awaiting their answer or held without a stall are
// spared, and if nothing qualifies the newcomer is refused.
bool ConnectionTable::makeRoom()
{
    // Oldest first: the first head reader met is the one idle the longest.
    Connection *stalled = nullptr;
    qint64 mostUnsent = 0;
    for (const auto &entry : m_open) {
        Connection &connection = *entry.second;
        if (connection.phase == Phase::head) {
            close(connection);
            return true;
        }
        const qint64 unsent = connection.pending.size() - connection.written;
        if ((connection.phase == Phase::writing || connection.phase == Phase::held) && connection.stalledSince >= 0
            && unsent > mostUnsent) {
            stalled = &connection;
            mostUnsent = unsent;
        }
    }
    if (!stalled)
        return false;
    close(*stalled);
    return true;
}

void ConnectionTable::releaseClosed()
{
    char sink[HttpHead::readChunk];
    while (!m_closed.empty()) {
        Node node = std::move(m_closed.back());
        m_closed.pop_back();
        Connection &connection = *node.mapped();
        // Unread input at close turns the FIN into a reset, which can cost the
        // client its answer: take what is left first, within bounds. After
        // its end of input nothing is left.
        for (qint64 taken = 0; taken < discardBudget && !connection.peerFinished;) {
            const qint64 n = m_io.receive(connection.fd, sink, sizeof sink);
            if (n <= 0)
                break;
            taken += n;
        }
        m_io.release(connection.id, connection.fd);
        // Kept for accept() to reuse. The reset matters there too, as accept() sets only the id,
        // descriptor and times and counts on the rest being fresh.
        if (m_spare.size() < spareConnections) {
            connection = Connection(); // its buffers go now
            m_spare.push_back(std::move(node));
        }
    }
}
