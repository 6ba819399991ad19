/*
 * Accepts clients on a port and drives their sockets from one epoll set, watched by a single
 * notifier on the Qt event loop. serveReady reports readiness to m_connections, which asks for
 * reading or writing through watch; these wishes are collected and reach the kernel in
 * updateWatches. Requests leave through a callback under a connection id, and answers return in
 * batches through apply under the same id. listen has to come first, as it starts the clock and
 * creates the epoll set, the timer and the server.
 */
#include "httplistener.h"

#include "serverstatetexts.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

HttpListener::HttpListener(quint16 port, const QString &address, HttpLimits limits, StateCallback onState,
                           RequestCallback onRequest, DroppedCallback onDropped)
    : m_port(port)
    , m_address(address)
    , m_limits(limits)
    , m_onState(std::move(onState))
    , m_onRequest(std::move(onRequest))
    , m_onDropped(std::move(onDropped))
    , m_connections(*this, limits.headTimeoutMs, limits.maxConnections, limits.maxHeldPerPeer)
{
}

HttpListener::~HttpListener()
{
    shutdown();
}

void HttpListener::listen()
{
    // Held polls and event streams keep a descriptor each for minutes; the
    // usual soft limit of 1024 would run out long before the caps do.
    rlimit files{};
    // Raising the soft limit up to the hard one needs no privilege. If it fails, serving goes on
    // with the old limit.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    m_clock.start();
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll >= 0) {
        // An epoll descriptor is itself readable while anything in its set is ready, so one
        // notifier covers all sockets.
        m_ready = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
        connect(m_ready, &QSocketNotifier::activated, this, &HttpListener::serveReady);
    }
    m_server = new QTcpServer(this);
    // Qt's backlog of 50 drops the SYNs of a burst, costing each client a 1 s retry.
    m_server->setListenBacklogSize(4096);

    m_sweepTimer = new QTimer(this);
    // A quarter of the head timeout, kept within 10 to 1000 ms: 2000 gives 500, 10000 gives 1000
    // and 20 gives 10.
    m_sweepTimer->setInterval(std::clamp(m_limits.headTimeoutMs / 4, 10, 1000));
    connect(m_sweepTimer, &QTimer::timeout, this, [this] {
        m_connections.sweep(m_clock.elapsed());
        setAccepting(true); // after running out of descriptors
        // The sweep runs outside serveReady, so the watch changes it causes must be passed on
        // here.
        updateWatches();
    });
    m_sweepTimer->start();

    const QString number = QString::number(m_port);
    if (m_epoll < 0) {
        m_onState(
            false,
            ServerStateTexts::english(ServerStateTexts::portProblem, number, QString::fromLocal8Bit(strerror(errno))),
            0);
        return;
    }
    const QHostAddress address = m_address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(m_address);
    // QHostAddress reads numeric addresses only; a host name ends up null here and is not
    // resolved.
    if (address.isNull()) {
        m_onState(false, ServerStateTexts::english(ServerStateTexts::notAnAddress, m_address), 0);
        return;
    }
    if (m_server->listen(address, m_port)) {
        // Accepted here from now on, not by the server's own notifier.
        m_server->pauseAccepting();
        // Only borrowed: the QTcpServer still owns this descriptor and closes it in close().
        m_listenFd = int(m_server->socketDescriptor());
        setAccepting(true);
        // The port actually bound, which differs from m_port when that is 0.
        m_onState(true, ServerStateTexts::english(ServerStateTexts::serving, number), m_server->serverPort());
        return;
    }
    const QString message = m_server->serverError() == QAbstractSocket::AddressInUseError
        ? ServerStateTexts::english(ServerStateTexts::portInUse, number)
        : ServerStateTexts::english(ServerStateTexts::portProblem, number, m_server->errorString());
    m_onState(false, message, 0);
}

void HttpListener::stopListening()
{
    // Must come before m_listenFd is cleared, since setAccepting does nothing without it. Clients
    // already accepted stay connected.
    setAccepting(false);
    m_listenFd = -1;
    if (m_server)
        m_server->close();
}

void HttpListener::setAccepting(bool on)
{
    // The sweep calls this on every tick, and only a real change reaches the kernel. After
    // stopListening the descriptor is -1, so the sweep cannot turn accepting on again.
    if (m_listenFd < 0 || m_epoll < 0 || on == m_accepting)
        return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = listenerId;
    // The flag follows only a successful call, so a failed attempt to resume is repeated by the
    // next sweep.
    if (::epoll_ctl(m_epoll, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, m_listenFd, &event) == 0)
        m_accepting = on;
}

void HttpListener::acceptWaiting()
{
    // A bounded number per turn, so that a burst of new clients does not keep
    // the answers of the others waiting; the rest are reported again.
    const qint64 now = m_clock.elapsed();
    // Interrupted and aborted attempts count towards the 64 too, so the loop is bounded in any
    // case.
    for (int taken = 0; taken < 64; ++taken) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            m_connections.accept(fd, now);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors or memory: the waiting client stays ready and
            // would be reported at once, again and again. Wait for the sweep.
            setAccepting(false);
        }
        // Usually reached with EAGAIN, when no client is left waiting; accepting then stays on.
        return;
    }
}

void HttpListener::apply(const std::vector<HttpOutgoing> &batch)
{
    // Applied in the order given, with the watches updated once after the whole batch.
    for (const HttpOutgoing &outgoing : batch) {
        switch (outgoing.kind) {
        case HttpOutgoing::Kind::answer: m_connections.answer(outgoing.id, outgoing.bytes); break;
        case HttpOutgoing::Kind::hold: m_connections.hold(outgoing.id); break;
        case HttpOutgoing::Kind::stream: m_connections.stream(outgoing.id, outgoing.bytes); break;
        }
    }
    updateWatches();
}

void HttpListener::shutdown()
{
    // Each pointer and descriptor is reset once released, so a later call, such as the
    // destructor's, does not release it twice.
    stopListening();
    m_connections.closeAll();
    delete m_server;
    m_server = nullptr;
    delete m_sweepTimer;
    m_sweepTimer = nullptr;
    // The notifier goes before the epoll descriptor it watches is closed.
    delete m_ready;
    m_ready = nullptr;
    if (m_epoll >= 0)
        ::close(m_epoll);
    m_epoll = -1;
}

void HttpListener::serveReady()
{
    // Level-triggered: whatever is not served now is reported again.
    epoll_event ready[64];
    // A timeout of 0 keeps the event loop from blocking here, even if nothing is ready any more.
    const int count = ::epoll_wait(m_epoll, ready, int(std::size(ready)), 0);
    for (int i = 0; i < count; ++i) {
        const quint64 id = ready[i].data.u64;
        const quint32 events = ready[i].events;
        if (id == listenerId) {
            if (m_accepting)
                acceptWaiting();
            continue;
        }
        // An earlier handler in this round may have closed it, or stopped watching.
        const auto before = m_watches.constFind(id);
        // epoll reports hang-ups and errors unasked. They are passed on as readiness, so that the
        // next read or write meets the condition itself.
        if (before != m_watches.constEnd() && (before->wanted & EPOLLIN) && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
            m_connections.readable(id);
        // Looked up again, because readable may have released the connection or changed m_watches,
        // which makes the earlier iterator unusable.
        const auto after = m_watches.constFind(id);
        if (after != m_watches.constEnd() && (after->wanted & EPOLLOUT) && (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)))
            m_connections.writable(id);
    }
    updateWatches();
}

void HttpListener::updateWatches()
{
    for (const quint64 id : std::as_const(m_changed)) {
        const auto found = m_watches.find(id);
        if (found == m_watches.end() || found->wanted == found->registered)
            continue; // released (closing the descriptor left the set), or back as it was
        epoll_event event{};
        event.events = found->wanted;
        event.data.u64 = id;
        // From nothing to EPOLLIN is an ADD, from EPOLLIN to both bits a MOD, and from EPOLLIN to
        // nothing a DEL. A MOD to 0 would not do: epoll would go on reporting hang-ups for the
        // idle socket, round after round.
        const int operation =
            found->registered == 0 ? EPOLL_CTL_ADD : found->wanted == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
        ::epoll_ctl(m_epoll, operation, found->fd, &event);
        found->registered = found->wanted;
        if (found->wanted == 0)
            m_watches.erase(found);
    }
    m_changed.clear();
}

qint64 HttpListener::receive(int fd, char *into, qint64 size)
{
    for (;;) {
        // A result of 0 is the peer's end of stream and is passed on as such, distinct from
        // wouldBlock.
        const ssize_t n = ::recv(fd, into, size_t(size), MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? wouldBlock : failed;
    }
}

qint64 HttpListener::transmit(int fd, const char *from, qint64 size)
{
    for (;;) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process. Fewer bytes than asked may be taken, and the caller
        // keeps the rest.
        const ssize_t n = ::send(fd, from, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? wouldBlock : failed;
    }
}

void HttpListener::watch(quint64 id, int fd, Readiness readiness, bool on)
{
    const quint32 bit = readiness == Readiness::readable ? EPOLLIN : EPOLLOUT;
    auto found = m_watches.find(id);
    if (found == m_watches.end()) {
        if (!on)
            return;
        found = m_watches.insert(id, Watch{fd, 0, 0});
    }
    const quint32 wanted = on ? found->wanted | bit : found->wanted & ~bit;
    if (wanted == found->wanted)
        return;
    // Listed when it departs from what is registered. Turning EPOLLOUT on, off and on again in one
    // round lists the id twice; updateWatches acts on the first and skips the second.
    if (found->wanted == found->registered)
        m_changed.append(id);
    found->wanted = wanted;
}

std::optional<QString> HttpListener::clientAddress(int fd)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // Fails once the peer is gone, so callers must accept a missing address.
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return std::nullopt;
    const QHostAddress peer(reinterpret_cast<sockaddr *>(&storage));
    if (peer.isNull())
        return std::nullopt;
    return HttpHead::clientAddress(peer.toString());
}

void HttpListener::handOff(quint64 id, const HttpRequest &request, const std::optional<QString> &clientAddress)
{
    m_onRequest(id, request, clientAddress);
}

void HttpListener::dropped(quint64 id)
{
    m_onDropped(id);
}

void HttpListener::abandoned(quint64 id)
{
    // Ids with the same remainder share a slot and the later one overwrites the earlier, so a
    // reader must compare the whole id. Relaxed order is enough for the number alone; it publishes
    // no other data.
    m_abandoned[id % m_abandoned.size()].store(id, std::memory_order_relaxed);
}

// The watch must go together with the descriptor: the system may give the same number to the next
// client, and a leftover watch would then act on that one.
void HttpListener::release(quint64 id, int fd)
{
    // Closing the descriptor takes it out of the epoll set.
    m_watches.remove(id);
    ::close(fd);
}
