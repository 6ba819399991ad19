#pragma once

// A scripted world around the connection table: fake descriptors whose
// clients send bytes in pieces, pause, half-close or reset; an event loop that
// reports readiness the way a level-triggered one does; a clock that moves only
// when told, with the sweep the listener's timer runs. Every call the table
// makes is checked against what the owner of a socket must never do. Shared by
// the libFuzzer target, the replay of its kept corpus and the table's tests.

#include "connectiontable.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace ConnectionScript {

constexpr qint64 headTimeoutMs = 1000;
constexpr qint64 sweepIntervalMs = headTimeoutMs / 4; // as the listener's timer
constexpr int maxConnections = 6;
constexpr qint64 unlimited = std::numeric_limits<qint64>::max();
// The most one event may read: a head and its last chunk, then the bounded
// discards after the head and at close.
constexpr qint64 maxTakenPerEvent =
    HttpHead::maxHeadBytes + 2 * ConnectionTable::discardBudget + 3 * qint64(HttpHead::readChunk);

struct Peer {
    int fd = -1;
    quint64 id = 0; // the table's, once it has named it
    qint64 acceptedAt = 0;
    QByteArray unsent; // sent by the client, not yet taken by the server
    QByteArray taken;  // everything the server took
    bool ended = false; // half-closed after `unsent`
    bool reset = false;
    qint64 window = unlimited; // what the client still takes before a write blocks
    QByteArray received;
    std::optional<QByteArray> answer; // all the main thread asked to send: streamed bytes, then the answer
    bool answerInline = false; // answered from within the hand-off itself
    bool holdAsked = false;    // the main thread holds it open
    bool finished = false;     // the main thread gave its last bytes
    bool dropped = false;      // the table reported it gone
    bool abandoned = false;    // closed while its answer was being made, and reported
    qint64 answeredAt = -1;
    bool handedOff = false;
    bool released = false;
    bool readWatched = false;
    bool writeWatched = false;
};

inline QByteArray answerFor(int size)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n" + QByteArray(size, 'x');
}

class World : public ConnectionIo {
public:
    explicit World(int maxHeldPerPeer = 64)
        : m_table(*this, headTimeoutMs, maxConnections, maxHeldPerPeer)
    {
    }
    ~World() override = default;

    // What a client does; each is followed by the event loop settling.
    // firstBytes have arrived by the time the connection is accepted.
    int connect(const QByteArray &firstBytes = {})
    {
        m_peers.append(Peer{});
        const int index = int(m_peers.size()) - 1;
        Peer &peer = m_peers[index];
        peer.fd = 100 + index; // never reused, so a late call is told apart
        peer.acceptedAt = m_now;
        peer.unsent = firstBytes;
        const Why why = m_table.openCount() >= maxConnections ? Why::eviction : Why::none;
        event(why, [&] {
            const quint64 id = m_table.accept(peer.fd, m_now);
            if (m_peers[index].id != 0 && m_peers[index].id != id)
                problem(QStringLiteral("descriptor %1 was named %2 and %3").arg(peer.fd).arg(m_peers[index].id).arg(id));
            m_peers[index].id = id;
        });
        settle();
        return index;
    }
    void send(int peer, const QByteArray &bytes)
    {
        if (!m_peers[peer].reset && !m_peers[peer].ended)
            m_peers[peer].unsent += bytes;
        settle();
    }
    void end(int peer)
    {
        m_peers[peer].ended = true;
        settle();
    }
    void reset(int peer)
    {
        m_peers[peer].reset = true;
        m_peers[peer].unsent.clear();
        settle();
    }
    void setWindow(int peer, qint64 bytes)
    {
        m_peers[peer].window = bytes;
        settle();
    }
    void answerInline(int peer) { m_peers[peer].answerInline = true; }

    // The main thread keeps a handed-off connection open (a long poll, an event stream).
    void hold(int peer)
    {
        Peer &p = m_peers[peer];
        if (!p.handedOff || p.holdAsked || p.finished)
            return;
        p.holdAsked = true;
        event(Why::share, [&] { m_table.hold(p.id); });
        settle();
    }
    // More bytes on a held connection; only before the last ones.
    void stream(int peer, int size)
    {
        Peer &p = m_peers[peer];
        if (!p.holdAsked || p.finished || p.dropped)
            return;
        const QByteArray bytes = "data: " + QByteArray(size, 'e') + "\n\n";
        if (!p.released)
            p.answer = p.answer.value_or(QByteArray()) + bytes;
        event(Why::none, [&] { m_table.stream(p.id, bytes); });
        settle();
    }

    // The main thread's answer to a hand-off, after what it streamed, if anything.
    void answer(int peer, int size)
    {
        Peer &p = m_peers[peer];
        const bool first = p.handedOff && !p.finished && !p.released;
        const QByteArray bytes = answerFor(size);
        if (first) {
            p.answer = p.answer.value_or(QByteArray()) + bytes;
            p.finished = true;
            p.answeredAt = m_now;
        }
        event(Why::none, [&] { m_table.answer(p.id, bytes); });
        // Nothing stands between a client that takes everything and its answer.
        if (first && !p.reset && p.window == unlimited && (!p.released || p.received != *p.answer))
            problem(QStringLiteral("connection %1 did not get its whole answer at once").arg(p.id));
        settle();
    }

    // Time passes; the sweep runs as often as the listener's timer would.
    void pause(qint64 ms)
    {
        const qint64 until = m_now + ms;
        while (m_now < until) {
            m_now = std::min(until, m_now + sweepIntervalMs);
            event(Why::sweep, [&] { m_table.sweep(m_now); });
            for (const Peer &p : std::as_const(m_peers)) {
                // A held connection has no time-out but its client's; once
                // answered, its answer has the usual time.
                const qint64 age = m_now - (p.holdAsked ? p.answeredAt : p.acceptedAt);
                if (p.released || (p.holdAsked && !p.finished))
                    continue;
                if (age >= 2 * headTimeoutMs || (!p.handedOff && age >= headTimeoutMs))
                    problem(QStringLiteral("connection %1 outlived its time-out").arg(p.id));
            }
        }
        settle();
    }

    // The server stops: everything must be released.
    void stop()
    {
        event(Why::stop, [&] { m_table.closeAll(); });
        for (const Peer &p : std::as_const(m_peers)) {
            if (!p.released)
                problem(QStringLiteral("descriptor %1 was never released").arg(p.fd));
            if (p.holdAsked && !p.finished && !p.dropped)
                problem(QStringLiteral("held connection %1 ended without being reported").arg(p.id));
        }
    }

    // Readiness the table did not ask for; it must cope.
    void spuriousReadable(quint64 id) { event(Why::none, [&] { m_table.readable(id); }); }
    void spuriousWritable(quint64 id) { event(Why::none, [&] { m_table.writable(id); }); }

    const Peer &peer(int index) const { return m_peers.at(index); }
    int peerCount() const { return int(m_peers.size()); }
    qint64 now() const { return m_now; }
    int openCount() const { return m_table.openCount(); }
    qint64 mostTakenInOneEvent() const { return m_mostTaken; }
    const QStringList &problems() const { return m_problems; }

    // ConnectionIo
    qint64 receive(int fd, char *into, qint64 size) override
    {
        Peer *p = open(fd, "receive");
        if (!p || p->reset)
            return failed;
        if (!p->unsent.isEmpty()) {
            const qint64 n = std::min<qint64>(size, p->unsent.size());
            memcpy(into, p->unsent.constData(), size_t(n));
            p->taken += p->unsent.left(n);
            p->unsent.remove(0, n);
            m_takenThisEvent += n;
            return n;
        }
        return p->ended ? 0 : wouldBlock;
    }
    qint64 transmit(int fd, const char *from, qint64 size) override
    {
        Peer *p = open(fd, "transmit");
        if (!p || p->reset)
            return failed;
        if (p->window == 0)
            return wouldBlock;
        const qint64 n = std::min(size, p->window);
        p->received.append(from, n);
        if (p->window != unlimited)
            p->window -= n;
        if (!p->answer || !p->answer->startsWith(p->received))
            problem(QStringLiteral("connection %1 was sent bytes that are not its answer").arg(p->id));
        return n;
    }
    void watch(quint64 id, int fd, Readiness readiness, bool on) override
    {
        if (Peer *p = open(fd, "watch", id))
            (readiness == Readiness::readable ? p->readWatched : p->writeWatched) = on;
    }
    std::optional<QString> clientAddress(int fd) override
    {
        if (!open(fd, "clientAddress"))
            return std::nullopt;
        return QStringLiteral("127.0.0.1");
    }
    void handOff(quint64 id, const HttpRequest &request, const std::optional<QString> &client) override
    {
        Peer *p = byId(id);
        if (!p || p->released) {
            problem(QStringLiteral("hand-off of connection %1, which is not open").arg(id));
            return;
        }
        if (p->handedOff)
            problem(QStringLiteral("connection %1 was handed off twice").arg(id));
        p->handedOff = true;
        if (!headComplete(*p))
            problem(QStringLiteral("connection %1 was handed off before its head was complete").arg(id));
        const std::optional<HttpRequest> expected = HttpHead::parse(p->taken);
        if (!expected || expected->method != request.method || expected->path != request.path
            || expected->query != request.query || expected->host != request.host
            || expected->displayHeader != request.displayHeader || expected->ifNoneMatch != request.ifNoneMatch)
            problem(QStringLiteral("connection %1 was handed off a head other than the one it sent").arg(id));
        if (client.has_value() != request.displayHeader.has_value())
            problem(QStringLiteral("connection %1: client address without a display header or the reverse").arg(id));
        if (p->answerInline) {
            // The main thread's last word on it, as much as answer() is.
            p->answer = answerFor(int(p->taken.size() % 300));
            p->finished = true;
            p->answeredAt = m_now;
            m_table.answer(id, *p->answer);
        }
    }
    void release(quint64 id, int fd) override
    {
        Peer *p = open(fd, "release", id);
        if (!p)
            return;
        p->released = true;
        if (p->holdAsked && !p->finished && !p->dropped)
            problem(QStringLiteral("held connection %1 was closed without being reported").arg(id));
        if (p->readWatched || p->writeWatched)
            problem(QStringLiteral("connection %1 was released while still watched").arg(id));
        const QString reason = unexpectedClose(*p);
        if (!reason.isEmpty())
            problem(QStringLiteral("connection %1 was closed %2").arg(id).arg(reason));
    }

    void abandoned(quint64 id) override
    {
        Peer *p = byId(id);
        if (!p || !p->handedOff || p->finished || p->holdAsked)
            problem(QStringLiteral("connection %1 was reported abandoned but was not waiting for its answer").arg(id));
        else
            p->abandoned = true;
    }

    void dropped(quint64 id) override
    {
        Peer *p = byId(id);
        if (!p || !p->holdAsked)
            problem(QStringLiteral("connection %1 was reported gone but never held").arg(id));
        else if (p->finished)
            problem(QStringLiteral("connection %1 was reported gone after its answer").arg(id));
        else
            p->dropped = true;
    }

private:
    // What may close a connection that has done nothing wrong.
    // eviction: a new connection at the cap; share: a hold by a peer that may
    // be over its share of held connections.
    enum class Why { none, sweep, eviction, share, stop };

    static qint64 unsent(const Peer &p) { return p.answer ? p.answer->size() - p.received.size() : 0; }

    // Whether closing p made room for a newcomer as the cap allows: the oldest
    // head reader first, else the stalled writer with the most output not
    // taken, else the newcomer itself.
    QString evictionProblem(const Peer &p) const
    {
        const Peer &newcomer = m_peers.last();
        bool headBefore = false;
        bool anyHead = false;
        qint64 mostUnsent = 0;
        for (const Peer &other : m_peers) {
            if (&other == &newcomer || other.fd == p.fd || other.released)
                continue;
            if (!other.handedOff) {
                anyHead = true;
                headBefore = headBefore || other.fd < p.fd;
            } else {
                mostUnsent = std::max(mostUnsent, unsent(other));
            }
        }
        if (p.fd == newcomer.fd)
            return anyHead || mostUnsent > 0 ? QStringLiteral("as a newcomer while another could make room") : QString();
        if (!p.handedOff)
            return headBefore ? QStringLiteral("to make room while an older head was waiting") : QString();
        if (anyHead)
            return QStringLiteral("to make room while a head was waiting");
        return unsent(p) > 0 && unsent(p) >= mostUnsent ? QString()
                                                         : QStringLiteral("to make room before a writer further behind");
    }

    static bool headComplete(const Peer &p)
    {
        return HttpHead::isComplete(p.taken) || p.taken.size() >= HttpHead::maxHeadBytes
            || (p.ended && p.unsent.isEmpty() && !p.taken.isEmpty());
    }

    QString unexpectedClose(const Peer &p) const
    {
        if (p.reset || m_why == Why::stop)
            return {};
        if (m_why == Why::eviction)
            return evictionProblem(p);
        if (p.holdAsked && !p.finished) {
            // A held client leaves by ending its input, or is dropped for not taking its output.
            if (p.ended || p.window != unlimited)
                return {};
            // Or it is its peer's oldest held connection when the peer holds
            // too many (every peer here has one address).
            for (const Peer &other : m_peers) {
                if (m_why != Why::share)
                    break;
                if (other.fd == p.fd)
                    return {};
                if (!other.released && other.holdAsked && !other.finished)
                    break;
            }
            return QStringLiteral("while held for a client still there");
        }
        const bool badHead = headComplete(p) && !HttpHead::parse(p.taken);
        const bool endedEmpty = p.ended && p.taken.isEmpty();
        if (p.handedOff ? p.answer && p.received == *p.answer : badHead || endedEmpty)
            return {};
        if (m_why == Why::sweep) {
            const qint64 age = m_now - p.acceptedAt;
            return age >= (p.handedOff ? 2 : 1) * headTimeoutMs ? QString() : QStringLiteral("before its time-out");
        }
        return p.handedOff ? QStringLiteral("before its answer was written") : QStringLiteral("while its head could still come");
    }

    Peer *open(int fd, const char *call, quint64 id = 0)
    {
        for (Peer &p : m_peers) {
            if (p.fd != fd)
                continue;
            if (p.released) {
                problem(QStringLiteral("%1 on descriptor %2 after its release").arg(QLatin1String(call)).arg(fd));
                return nullptr;
            }
            if (id != 0 && p.id != 0 && p.id != id)
                problem(QStringLiteral("%1 on descriptor %2 under the wrong id").arg(QLatin1String(call)).arg(fd));
            if (p.id == 0)
                p.id = id;
            return &p;
        }
        problem(QStringLiteral("%1 on unknown descriptor %2").arg(QLatin1String(call)).arg(fd));
        return nullptr;
    }

    Peer *byId(quint64 id)
    {
        for (Peer &p : m_peers) {
            if (p.id == id)
                return &p;
        }
        // Named during its own accept, before the table said so.
        Peer &newest = m_peers.last();
        if (newest.id == 0) {
            newest.id = id;
            return &newest;
        }
        return nullptr;
    }

    template<typename F>
    void event(Why why, F handler)
    {
        m_why = why;
        m_takenThisEvent = 0;
        handler();
        m_mostTaken = std::max(m_mostTaken, m_takenThisEvent);
        if (m_takenThisEvent > maxTakenPerEvent)
            problem(QStringLiteral("one event read %1 bytes").arg(m_takenThisEvent));
        m_why = Why::none;
        int open = 0;
        for (const Peer &p : std::as_const(m_peers))
            open += p.released ? 0 : 1;
        if (open != m_table.openCount())
            problem(QStringLiteral("%1 descriptors unreleased but %2 connections open").arg(open).arg(m_table.openCount()));
    }

    // A level-triggered event loop: every watched descriptor that is ready is
    // served, round after round, until none is. One that stays ready forever
    // would keep the network thread busy.
    void settle()
    {
        for (int round = 0; round < 1000; ++round) {
            bool served = false;
            for (int i = 0; i < m_peers.size(); ++i) {
                const Peer &p = m_peers.at(i);
                if (p.released)
                    continue;
                if (p.readWatched && (!p.unsent.isEmpty() || p.ended || p.reset)) {
                    event(Why::none, [&] { m_table.readable(p.id); });
                    served = true;
                }
                const Peer &q = m_peers.at(i);
                if (!q.released && q.writeWatched && (q.window > 0 || q.reset)) {
                    event(Why::none, [&] { m_table.writable(q.id); });
                    served = true;
                }
            }
            if (!served)
                return;
        }
        problem(QStringLiteral("the event loop never settles"));
    }

    void problem(const QString &text)
    {
        if (m_problems.size() < 20)
            m_problems.append(text);
    }

    QList<Peer> m_peers;
    qint64 m_now = 0;
    Why m_why = Why::none;
    qint64 m_takenThisEvent = 0;
    qint64 m_mostTaken = 0;
    QStringList m_problems;
    ConnectionTable m_table; // last: it releases into the members above when it goes
};

// Pieces a client sends, beside raw bytes: request lines, headers, line ends,
// filler to reach the head limit, and heads the parser rejects.
inline const QList<QByteArray> &fragments()
{
    static const QList<QByteArray> list{
        "GET /now HTTP/1.1\r\n",
        "HEAD /text?ascii=1 HTTP/1.1\r\n",
        "POST /control?action=next HTTP/1.1\r\n",
        "Host: 127.0.0.1:8765\r\n",
        "X-Lumasong-Display: Kitchen;1\r\n",
        "\r\n",
        "\n",
        "\r\n\r\n",
        "\xff\xfe",
        "HEAD /tex\x0b HT.0\n\x97",
        "GET /\xc3\xa9?Zone=%zz&zone=b HTTP/1.1\r\n",
        "GET /now?zone=Den HTTP/1.1\r\nHost: a\r\nX-Lumasong-Display: D\r\n\r\n",
        "GET /now?wait=30&since=k1-7 HTTP/1.1\r\n",
        "GET /events?source=roon&zone=Den%20Zone HTTP/1.1\r\n",
        "If-None-Match: W/\"k1-7\", \"k1-8\"\r\n",
        "X-Lumasong-Device:\r\nHost:\t[::1]:8765 \r\n",
        "GET http://h/now?#frag HTTP/1.0\n",
        // A header line that takes a head to just short of its limit.
        "X-Fill: " + QByteArray(HttpHead::maxHeadBytes - 40, 'f') + "\r\n",
        QByteArray(HttpHead::readChunk, 'a'),
        QByteArray(3 * HttpHead::readChunk, 'b'),
    };
    return list;
}

// Runs a script: each byte is an action and the bytes after it its
// arguments (a missing byte reads as 0). Returns what went wrong.
inline QStringList run(const QByteArray &script)
{
    World world;
    qsizetype at = 0;
    const auto next = [&]() -> int { return at < script.size() ? quint8(script.at(at++)) : 0; };
    const auto somePeer = [&]() -> int { return world.peerCount() ? next() % world.peerCount() : -1; };
    while (at < script.size() && world.problems().isEmpty()) {
        const int action = next() % 14;
        if (action == 0) {
            const int first = next() % (fragments().size() + 1);
            if (world.peerCount() < 64)
                world.connect(first ? fragments().at(first - 1) : QByteArray());
            continue;
        }
        if (action == 5) {
            world.pause(qint64(next()) * 10);
            continue;
        }
        if (action == 8 || action == 9) {
            const quint64 id = quint64(next() % (world.peerCount() + 2));
            action == 8 ? world.spuriousReadable(id) : world.spuriousWritable(id);
            continue;
        }
        if (action == 11) {
            world.stop();
            continue;
        }
        const int peer = somePeer();
        if (peer < 0)
            continue;
        switch (action) {
        case 1: {
            const int length = next() % 48 + 1;
            world.send(peer, script.mid(at, length));
            at += length;
            break;
        }
        case 2:
            world.send(peer, fragments().at(next() % fragments().size()));
            break;
        case 3:
            world.end(peer);
            break;
        case 4:
            world.reset(peer);
            break;
        case 6:
            world.answer(peer, next() * 64);
            break;
        case 7: {
            const int window = next();
            world.setWindow(peer, window == 255 ? unlimited : qint64(window) * 16);
            break;
        }
        case 10:
            world.answerInline(peer);
            break;
        case 12:
            world.hold(peer);
            break;
        case 13:
            world.stream(peer, next() * 64);
            break;
        }
    }
    if (world.problems().isEmpty())
        world.stop();
    return world.problems();
}

} // namespace ConnectionScript
