/*
 * Carries requests from the network thread to the thread that owns the server, and answers back.
 * receive() queues a parsed request, takeIncoming() passes it to answer(), and the bytes made
 * there return through post() and takeOutgoing() to the listener. Each direction has its own queue
 * and mutex, and the callbacks run outside both locks. The listener gets its port, address and
 * limits in start(), so changing those settings later has no effect on it. Callbacks may delete
 * the server, which is why the code checks a QPointer before it touches members again.
 */
#include "httpserver.h"

#include <QPointer>
#include <QThread>
#include <charconv>

HttpServer::HttpServer(quint16 port, Handler handler, DisplayCallback onDisplay, StateCallback onStateChange,
                       QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_handler(std::move(handler))
    , m_onDisplay(std::move(onDisplay))
    , m_onStateChange(std::move(onStateChange))
{
}

// The order matters: shutdown() has to run on the network thread while its event loop still turns,
// and the listener is deleted only once that thread has ended. The blocking call would deadlock if
// the destructor ran on the network thread itself. Neither object has a parent, so both are
// deleted by hand.
HttpServer::~HttpServer()
{
    if (m_thread) {
        QMetaObject::invokeMethod(m_listener, [listener = m_listener] { listener->shutdown(); },
                                  Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_listener;
        delete m_thread;
    }
}

void HttpServer::start()
{
    // The thread stays set after cancel(), so a cancelled server does not start again.
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("lumasong.http"));
    // The listener calls from the network thread; both hop to this object's
    // thread. The destructor stops the listener before this object goes, and
    // hops still queued go with it.
    m_listener = new HttpListener(
        m_port, m_listenAddress, m_limits,
        [this](bool ok, const QString &message, quint16 boundPort) {
            // The message is captured by value, since the reference may be gone when the queued
            // call runs.
            QMetaObject::invokeMethod(
                this, [this, ok, message, boundPort] { reportState(ok, message, boundPort); }, Qt::QueuedConnection);
        },
        [this](quint64 connection, const HttpRequest &request, const std::optional<QString> &clientAddress) {
            // Runs directly on the network thread; receive() makes the hop itself, one event for a
            // whole batch.
            receive(connection, request, clientAddress);
        },
        [this](quint64 connection) {
            QMetaObject::invokeMethod(
                this, [this, connection] { Q_EMIT dropped(connection); }, Qt::QueuedConnection);
        });
    m_listener->moveToThread(m_thread);
    m_thread->start();
    // Queued so that listen() runs on the network thread. start() returns before the outcome is
    // known; it arrives through reportState(), and boundPort() is 0 until then.
    QMetaObject::invokeMethod(m_listener, [listener = m_listener] { listener->listen(); }, Qt::QueuedConnection);
}

// Returns at once. The thread and the listener live on until the destructor, so answers can still
// be posted.
void HttpServer::cancel()
{
    if (m_listener)
        QMetaObject::invokeMethod(m_listener, [listener = m_listener] { listener->stopListening(); },
                                  Qt::QueuedConnection);
}

void HttpServer::reportState(bool ok, const QString &message, quint16 boundPort)
{
    // Set before the callback, which may already ask for boundPort().
    m_boundPort = boundPort;
    const QPointer<HttpServer> alive(this);
    if (m_onStateChange)
        m_onStateChange(ok, message);
    if (alive)
        Q_EMIT stateChanged(ok, message);
}

QString HttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 204: return QStringLiteral("No Content");
    case 304: return QStringLiteral("Not Modified");
    case 400: return QStringLiteral("Bad Request");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 408: return QStringLiteral("Request Timeout");
    case 413: return QStringLiteral("Content Too Large");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return QStringLiteral("Error");
    }
}

QByteArray HttpServer::frame(const HttpAnswer &answer, bool headOnly, const QByteArray &extraHeaders)
{
    // Built in one buffer: this runs for every answer.
    const QByteArray type = answer.contentType.toUtf8();
    char numbers[2][24];
    // 24 characters hold any 64-bit number with its sign, so the conversion cannot run out of
    // room. to_chars() writes no terminator, hence the explicit lengths below.
    const auto status = std::to_chars(numbers[0], numbers[0] + sizeof numbers[0], answer.status);
    // The length is that of the whole body even when headOnly leaves it out, so HEAD reports the
    // same length as GET.
    const auto length = std::to_chars(numbers[1], numbers[1] + sizeof numbers[1], answer.body.size());
    QByteArray bytes;
    // The 200 is an estimate for the fixed text; more than that only makes the buffer grow.
    bytes.reserve(200 + type.size() + extraHeaders.size() + (headOnly ? 0 : answer.body.size()));
    bytes.append("HTTP/1.1 ")
        .append(numbers[0], status.ptr - numbers[0])
        .append(' ')
        .append(reasonPhrase(answer.status).toLatin1())
        .append("\r\nContent-Type: ")
        .append(type)
        .append("\r\nContent-Length: ")
        .append(numbers[1], length.ptr - numbers[1])
        .append("\r\nCache-Control: no-store\r\n")
        .append(answer.anyOrigin ? QByteArrayView("Access-Control-Allow-Origin: *\r\n") : QByteArrayView())
        .append("Server: Lumasong\r\n")
        .append(extraHeaders)
        .append("Connection: close\r\n"
                "\r\n");
    if (!headOnly)
        bytes.append(answer.body);
    return bytes;
}

QByteArray HttpServer::streamHead(const QString &contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType.toUtf8()
        + "\r\nCache-Control: no-store\r\n"
          "Access-Control-Allow-Origin: *\r\n"
          "Server: Lumasong\r\n"
          "Connection: close\r\n"
          "\r\n";
}

void HttpServer::finish(quint64 connection, const QByteArray &bytes)
{
    post({HttpOutgoing::Kind::answer, connection, bytes});
}

void HttpServer::finish(quint64 connection, const HttpAnswer &answer, bool headOnly, const QByteArray &extraHeaders)
{
    finish(connection, frame(answer, headOnly, extraHeaders));
}

void HttpServer::close(quint64 connection)
{
    // An answer of no bytes takes its place in the same queue, behind anything streamed before it.
    finish(connection, QByteArray());
}

void HttpServer::hold(quint64 connection)
{
    post({HttpOutgoing::Kind::hold, connection, {}});
}

void HttpServer::stream(quint64 connection, const QByteArray &bytes)
{
    post({HttpOutgoing::Kind::stream, connection, bytes});
}

void HttpServer::post(HttpOutgoing outgoing)
{
    // Before start() there is no listener, and what is posted is discarded.
    if (!m_listener)
        return;
    bool first = false;
    {
        const std::lock_guard lock(m_outgoingLock);
        // Tested under the same lock as the push: a non-empty queue means an event is already on
        // its way and will take this item too. Three posts before the network thread wakes make
        // one event and one apply() of three.
        first = m_outgoing.empty();
        m_outgoing.push_back(std::move(outgoing));
    }
    // The destructor stops the network thread before this object goes, so
    // an event still queued for the listener finds it alive or is dropped.
    if (first)
        QMetaObject::invokeMethod(m_listener, [this] { takeOutgoing(); }, Qt::QueuedConnection);
}

void HttpServer::takeOutgoing()
{
    // On the network thread.
    {
        const std::lock_guard lock(m_outgoingLock);
        // The taken vector is empty here, so the queue continues with its storage. The lock covers
        // only the swap, and posting need not wait for the system calls in apply().
        m_outgoingTaken.swap(m_outgoing);
    }
    m_listener->apply(m_outgoingTaken);
    m_outgoingTaken.clear();
}

void HttpServer::receive(quint64 connection, const HttpRequest &request, const std::optional<QString> &clientAddress)
{
    // On the network thread.
    bool first = false;
    {
        const std::lock_guard lock(m_incomingLock);
        first = m_incoming.empty();
        // Copies the request and the address, because both are used later on the other thread.
        m_incoming.push_back({connection, request, clientAddress});
    }
    if (first)
        QMetaObject::invokeMethod(this, [this] { takeIncoming(); }, Qt::QueuedConnection);
}

void HttpServer::takeIncoming()
{
    {
        const std::lock_guard lock(m_incomingLock);
        m_incomingTaken.swap(m_incoming);
    }
    // An answer may replace this server (the handler is the application's code).
    const QPointer<HttpServer> alive(this);
    // The batch is moved to a local because a callback may delete this server, and its members
    // with it, in the middle of the loop.
    std::vector<Incoming> taken;
    taken.swap(m_incomingTaken);
    for (const Incoming &incoming : taken) {
        answer(incoming.connection, incoming.request, incoming.clientAddress);
        // The rest of the batch is dropped with the server.
        if (!alive)
            return;
    }
    // Cleared before it is handed back: otherwise the next swap would put these requests into the
    // queue again.
    taken.clear();
    m_incomingTaken.swap(taken); // its storage serves the next batch
}

void HttpServer::answer(quint64 connection, const HttpRequest &request, const std::optional<QString> &clientAddress)
{
    // The callbacks are the application's code: one of them may replace this
    // server (a new port), and then the answer has nobody left to go to.
    const QPointer<HttpServer> alive(this);
    // Comes before the checks below, so a display is reported even when its request ends in 400 or
    // 405.
    if (request.displayHeader && clientAddress && !clientAddress->isEmpty() && m_onDisplay)
        m_onDisplay(*request.displayHeader, *clientAddress);
    if (!alive)
        return;

    // Nobody is left to read what would be rendered (evicted, timed out, gone).
    if (m_listener->isAbandoned(connection))
        return;

    const bool get = request.method == QLatin1String("GET");
    const bool head = request.method == QLatin1String("HEAD");
    // Tested before the method: "G@T / HTTP/1.1" gets 400, while "POST / HTTP/1.1" is proper HTTP
    // and gets 405.
    if (request.malformed) {
        finish(connection, frame({400, QStringLiteral("application/json"), QByteArrayLiteral("{\"error\":\"bad request\"}")},
                                 false));
        return;
    }
    if (!get && !head) {
        finish(connection, frame({405, QStringLiteral("application/json"),
                                  QByteArrayLiteral("{\"error\":\"method not allowed\"}")},
                                 false, QByteArrayLiteral("Allow: GET, HEAD\r\n")));
        return;
    }
    if (m_gate) {
        if (const std::optional<HttpAnswer> refusal = m_gate(request)) {
            // Uses frame() directly, so a refusal does not displace the answer kept by framed().
            if (alive)
                finish(connection, frame(*refusal, head));
            return;
        }
        if (!alive)
            return;
    }
    // Once taken, the request is the taker's to end, and nothing of this object is touched
    // afterwards.
    if (m_taker && m_taker(connection, request, head))
        return;
    if (!alive)
        return;
    // Runs for HEAD as well, since the head needs the type and length of the real body.
    const HttpAnswer answer = m_handler(request.path, request.query, request.host);
    if (!alive)
        return;
    finish(connection, framed(answer, head));
}

QByteArray HttpServer::framed(const HttpAnswer &answer, bool headOnly)
{
    // Under load most answers are the one before again (the same track within
    // the same millisecond); comparing is far cheaper than framing.
    LastFrame &last = m_lastFrame;
    // Whatever frame() reads from the answer has to be compared here, or stale bytes go out:
    // without headOnly, a HEAD after a GET of the same content would be sent the body. The kept
    // status starts at 0, so a first answer of 200 does not match. Only the owner's thread gets
    // here, so no lock is needed.
    if (answer.status != last.status || headOnly != last.headOnly || answer.anyOrigin != last.anyOrigin
        || answer.body != last.body || answer.contentType != last.contentType) {
        last = {answer.body, answer.status, answer.contentType, headOnly, answer.anyOrigin, frame(answer, headOnly)};
    }
    return last.bytes;
}
