/*
 * Answers track requests that wait for a change, and keeps event streams supplied with the current
 * track. The server offers requests to take, which answers at once, holds the connection, or
 * declines so that the router can answer. Held connections are kept in order of arrival, with an
 * index from server and connection number to that arrival, and both must change together. While
 * any are held, a timer renders the answers anew and compares revisions: a change completes a poll
 * and adds an event to a stream. attach has to be called before a server's requests reach this
 * code.
 */
#include "feedpush.h"

#include "clock.h"
#include "httpserver.h"

#include <QTimer>
#include <cmath>

namespace {
const QString eventType = QStringLiteral("text/event-stream; charset=utf-8");
const QString nowPath = QStringLiteral("/now");
// Revisions of answers nobody has asked about for this long are forgotten.
constexpr qint64 forgetAfterSeconds = 600;

double waitSeconds(const QString &value, double most)
{
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok && std::isfinite(seconds) ? std::clamp(seconds, 0.0, most) : 0.0;
}

QByteArray etagHeader(const QString &revision)
{
    return "ETag: " + FeedPush::etag(revision) + "\r\n";
}

// The blank line ends the event. The JSON must be a single line, since each line of event data
// needs its own "data:" prefix.
QByteArray eventBytes(const QByteArray &json)
{
    return "data: " + json + "\n\n";
}
} // namespace

const QString FeedPush::eventsPath = QStringLiteral("/events");

FeedPush::FeedPush(const FeedRouter &router, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_clock(clock)
    , m_revisions(clock.now())
    , m_pruneTimer(new QTimer(this))
{
    // Polls that are answered at once leave revisions too; this timer forgets
    // them whether or not anything is held.
    connect(m_pruneTimer, &QTimer::timeout, this, &FeedPush::prune);
    m_pruneTimer->start(m_limits.pruneMs);
}

void FeedPush::setLimits(const Limits &limits)
{
    m_limits = limits;
    // Starting a running timer again applies the new interval. The tick timer, if active, keeps
    // its old one until nothing is held and it is next started.
    m_pruneTimer->start(m_limits.pruneMs);
}

void FeedPush::prune()
{
    m_revisions.forgetIdle(m_clock.now(), forgetAfterSeconds);
}

FeedPush::~FeedPush() = default;

void FeedPush::attach(HttpServer &server)
{
    // The taker is stored with the server and may outlive this object; the guarded pointer then
    // makes it decline the request.
    const QPointer<FeedPush> self(this);
    server.setTaker([self, &server](quint64 connection, const HttpRequest &request, bool headOnly) {
        return self && self->take(server, connection, request, headOnly);
    });
    connect(&server, &HttpServer::dropped, this,
            [this, key = static_cast<const HttpServer *>(&server)](quint64 connection) { forget(key, connection); });
}

QByteArray FeedPush::etag(const QString &revision)
{
    return '"' + revision.toUtf8() + '"';
}

// Reduces both ways of naming a revision to the bare text: W/"a1", "b2" from a header and a1,b2
// from a query both give a1 and b2.
QStringList FeedPush::namedRevisions(const QString &value)
{
    QStringList names;
    const QStringList items = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString item : items) {
        item = item.trimmed();
        if (item.startsWith(QLatin1String("W/")))
            item.remove(0, 2);
        if (item.size() >= 2 && item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')))
            item = item.mid(1, item.size() - 2);
        if (!item.isEmpty())
            names.append(item);
    }
    return names;
}

TrackVariant FeedPush::trackOf(const QMap<QString, QString> &query)
{
    return {query.value(QStringLiteral("source")).toLower(), query.value(QStringLiteral("zone"))};
}

// The key under which refresh shares one rendered answer. It must cover everything that changes
// the answer, or a client would be sent a rendering meant for another.
FeedPush::Rendering FeedPush::renderingOf(const QString &path, const QMap<QString, QString> &query,
                                          const QString &host)
{
    return {path, trackOf(query), FeedRouter::wantsAscii(query.value(QStringLiteral("ascii"))), host};
}

std::optional<FeedPush::Current> FeedPush::current(const QString &path, const QMap<QString, QString> &query,
                                                   const QString &host)
{
    std::optional<FeedRouter::TrackAnswer> shown = m_router.trackAnswer(path, query, host);
    if (!shown)
        return std::nullopt;
    // The revision has to be worked out first, because the next statement moves the answer it
    // reads from.
    const QString revision =
        m_revisions.revision(trackOf(query), shown->track, shown->artworkPath, m_clock.now());
    return Current{revision, std::move(*shown)};
}

bool FeedPush::take(HttpServer &server, quint64 connection, const HttpRequest &request, bool headOnly)
{
    const QMap<QString, QString> &query = request.query;
    const bool events = request.path == eventsPath;
    // A plain track request, with none of these three, is declined and left to the router.
    const bool poll = FeedRouter::isTrackPath(request.path)
        && (query.contains(QStringLiteral("wait")) || query.contains(QStringLiteral("since")) || request.ifNoneMatch);
    if (!events && !poll)
        return false;
    const QString shownPath = events ? nowPath : request.path;
    const std::optional<Current> now = current(shownPath, query, request.host);
    if (!now)
        return false; // refused before its path; the router answers why

    Held held;
    held.server = &server;
    held.connection = connection;
    held.path = shownPath;
    held.query = query;
    held.host = request.host;
    held.rendering = renderingOf(shownPath, query, request.host);
    held.revision = now->revision;
    held.stream = events;

    if (events) {
        if (headOnly) {
            server.finish(connection, HttpServer::streamHead(eventType));
            return true;
        }
        // The first event carries the present state, which is also the revision stored in held, so
        // refresh sends nothing more until that changes.
        server.hold(connection);
        server.stream(connection, HttpServer::streamHead(eventType) + eventBytes(now->shown.answer.body));
        held.lastSentMs = m_clock.monotonicMs();
        add(std::move(held));
        return true;
    }

    QStringList named = namedRevisions(query.value(QStringLiteral("since")));
    if (request.ifNoneMatch)
        named += namedRevisions(*request.ifNoneMatch);
    const double wait = waitSeconds(query.value(QStringLiteral("wait")), m_limits.maxWaitSeconds);
    // Waiting makes sense only if the client already has the current revision. With since=a1 and
    // wait=30 the request is held while the revision is a1; if it is already b2, the answer goes
    // out at once.
    if (headOnly || wait <= 0 || !named.contains(now->revision)) {
        server.finish(connection, now->shown.answer, headOnly, etagHeader(now->revision));
        return true;
    }
    // Monotonic time keeps the deadline fixed when the wall clock is set; a wait of 2.5 becomes
    // 2500 ms.
    held.deadlineMs = m_clock.monotonicMs() + qint64(wait * 1000);
    server.hold(connection);
    add(std::move(held));
    return true;
}

void FeedPush::add(Held held)
{
    // Leaves room for one more: with a limit of 3 and 3 held, one goes and the new one makes 3
    // again. A limit of 0 empties the map, yet the new one is still held.
    while (!m_held.empty() && int(m_held.size()) >= m_limits.maxHeld) {
        // Make room: the oldest poll gets its answer now, the oldest stream ends.
        const auto oldest = m_held.begin();
        if (oldest->second.server) {
            if (oldest->second.stream) {
                oldest->second.server->close(oldest->second.connection);
            } else if (const auto now = current(oldest->second.path, oldest->second.query, oldest->second.host)) {
                answer(oldest->second, *now);
            }
        }
        remove(oldest);
    }
    // Arrival numbers only grow, so the first entry of the map is the oldest.
    const quint64 arrival = ++m_arrivals;
    // The index is written first because the next line moves held away.
    m_byConnection.insert(Key(held.server.data(), held.connection), arrival);
    m_held.emplace(arrival, std::move(held));
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &FeedPush::tick);
    }
    if (!m_timer->isActive())
        m_timer->start(m_limits.tickMs);
}

// Always sends the body, as take has already answered header-only requests and never holds them.
// The caller makes sure the server still exists.
void FeedPush::answer(const Held &held, const Current &now)
{
    held.server->finish(held.connection, now.shown.answer, false, etagHeader(now.revision));
}

void FeedPush::sendEvent(Held &held, const Current &now)
{
    held.server->stream(held.connection, eventBytes(now.shown.answer.body));
    // Recording the revision stops the next look from sending the same event again, and the new
    // time puts off the keep-alive.
    held.revision = now.revision;
    held.lastSentMs = m_clock.monotonicMs();
}

void FeedPush::remove(std::map<quint64, Held>::iterator it)
{
    const Key key(it->second.server.data(), it->second.connection);
    // A server at the address of one that went may reuse its connection numbers.
    const auto found = m_byConnection.constFind(key);
    // If arrival 9 has taken over the key of arrival 5, removing 5 must leave the entry of 9 in
    // place.
    if (found != m_byConnection.constEnd() && found.value() == it->first)
        m_byConnection.erase(found);
    m_held.erase(it);
    if (m_held.empty() && m_timer)
        m_timer->stop();
}

// Runs when the server reports a connection as dropped; one that is not held here has no index
// entry and is ignored.
void FeedPush::forget(const HttpServer *server, quint64 connection)
{
    const auto found = m_byConnection.constFind(Key(server, connection));
    if (found == m_byConnection.constEnd())
        return;
    const auto held = m_held.find(found.value());
    if (held != m_held.end())
        remove(held);
    else
        m_byConnection.erase(found);
}

void FeedPush::refresh()
{
    // Each kind of answer is rendered once per look, however many wait for it.
    QHash<Rendering, std::optional<Current>> shown;
    for (auto it = m_held.begin(); it != m_held.end();) {
        Held &held = it->second;
        if (!held.server) {
            // The iterator steps on before the erase, which invalidates only the entry removed.
            remove(it++);
            continue;
        }
        auto found = shown.find(held.rendering);
        if (found == shown.end())
            found = shown.insert(held.rendering, current(held.path, held.query, held.host));
        // When nothing can be rendered, or the revision is the one the client has, the connection
        // goes on waiting.
        if (!*found || (*found)->revision == held.revision) {
            ++it;
            continue;
        }
        if (held.stream) {
            sendEvent(held, **found);
            ++it;
        } else {
            answer(held, **found);
            remove(it++);
        }
    }
}

void FeedPush::tick()
{
    // Looking for changes first lets a poll at its deadline still get a new track. It also drops
    // entries whose server is gone, which the loop below relies on when it uses held.server.
    refresh();
    const qint64 now = m_clock.monotonicMs();
    for (auto it = m_held.begin(); it != m_held.end();) {
        Held &held = it->second;
        if (held.stream) {
            // With a keep-alive of 15 seconds and the last output at 1000 ms, the first tick at
            // 16000 ms or later sends one.
            if (now - held.lastSentMs >= m_limits.keepAliveSeconds * 1000) {
                // Clients skip event stream lines that start with a colon, so this shows up as
                // traffic but not as an event.
                held.server->stream(held.connection, QByteArrayLiteral(": keep-alive\n\n"));
                held.lastSentMs = now;
            }
            ++it;
        } else if (now >= held.deadlineMs) {
            // The time-out answer normally repeats the revision the client named, with its ETag,
            // ready for the next poll.
            if (const auto shown = current(held.path, held.query, held.host))
                answer(held, *shown);
            remove(it++);
        } else {
            ++it;
        }
    }
}
