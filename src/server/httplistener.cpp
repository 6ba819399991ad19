#include "httplistener.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

HttpAcceptor::HttpAcceptor(HttpListener *listener)
    : QTcpServer(listener)
    , m_listener(listener)
{
}

void HttpAcceptor::incomingConnection(qintptr descriptor)
{
    m_listener->accept(int(descriptor));
}

HttpListener::HttpListener(quint16 port, HttpLimits limits, StateCallback onState, RequestCallback onRequest,
                           DroppedCallback onDropped)
    : m_port(port)
    , m_limits(limits)
    , m_onState(std::move(onState))
    , m_onRequest(std::move(onRequest))
    , m_onDropped(std::move(onDropped))
    , m_connections(*this, limits.headTimeoutMs, limits.maxConnections)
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
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    m_clock.start();
    m_server = new HttpAcceptor(this);
    m_server->setMaxPendingConnections(std::max(30, m_limits.maxConnections));

    m_sweepTimer = new QTimer(this);
    m_sweepTimer->setInterval(std::clamp(m_limits.headTimeoutMs / 4, 10, 1000));
    connect(m_sweepTimer, &QTimer::timeout, this, [this] { m_connections.sweep(m_clock.elapsed()); });
    m_sweepTimer->start();

    const QString number = QString::number(m_port);
    if (m_server->listen(QHostAddress::Any, m_port)) {
        m_onState(true, QStringLiteral("Serving on port ") + number, m_server->serverPort());
        return;
    }
    const QString message = m_server->serverError() == QAbstractSocket::AddressInUseError
        ? QStringLiteral("Port ") + number + QStringLiteral(" is already in use by another program")
        : QStringLiteral("Port ") + number + QStringLiteral(": ") + m_server->errorString();
    m_onState(false, message, 0);
}

void HttpListener::stopListening()
{
    if (m_server)
        m_server->close();
}

void HttpListener::accept(int fd)
{
    m_connections.accept(fd, m_clock.elapsed());
}

void HttpListener::send(quint64 id, const QByteArray &bytes)
{
    m_connections.answer(id, bytes);
}

void HttpListener::hold(quint64 id)
{
    m_connections.hold(id);
}

void HttpListener::stream(quint64 id, const QByteArray &bytes)
{
    m_connections.stream(id, bytes);
}

void HttpListener::shutdown()
{
    m_connections.closeAll();
    delete m_server;
    m_server = nullptr;
    delete m_sweepTimer;
    m_sweepTimer = nullptr;
}

qint64 HttpListener::receive(int fd, char *into, qint64 size)
{
    for (;;) {
        // Accepted descriptors are blocking; every call here must not be.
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
    const auto found = m_notifiers.find(id);
    if (!on && found == m_notifiers.end())
        return;
    Notifiers &notifiers = found == m_notifiers.end() ? m_notifiers[id] : *found;
    const bool reading = readiness == Readiness::readable;
    QSocketNotifier *&notifier = reading ? notifiers.reader : notifiers.writer;
    if (!notifier) {
        if (!on)
            return;
        notifier = new QSocketNotifier(fd, reading ? QSocketNotifier::Read : QSocketNotifier::Write, this);
        // By id, not by pointer: the table decides whether the connection still exists.
        if (reading)
            connect(notifier, &QSocketNotifier::activated, this, [this, id] { m_connections.readable(id); });
        else
            connect(notifier, &QSocketNotifier::activated, this, [this, id] { m_connections.writable(id); });
    }
    notifier->setEnabled(on);
}

std::optional<QString> HttpListener::clientAddress(int fd)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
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

void HttpListener::release(quint64 id, int fd)
{
    const Notifiers notifiers = m_notifiers.take(id);
    // Either may be the notifier whose signal is being handled right now.
    if (notifiers.reader)
        notifiers.reader->deleteLater();
    if (notifiers.writer)
        notifiers.writer->deleteLater();
    ::close(fd);
}
