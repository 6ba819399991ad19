#pragma once

#include "feedrouter.h"
#include "trackrevisions.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <map>

class Clock;
class HttpServer;
class QTimer;

// The feed's push side: long polls on the track paths (wait, since or
// If-None-Match, answered with an ETag) and the event stream at "/events".
// Requests without those parameters are left to the router and answer as
// they always did. Runs on the main thread; the router and clock must outlive it.
class FeedPush : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int maxHeld = 1024; // waiting polls and open streams together; the oldest goes first
        double maxWaitSeconds = 60;
        qint64 keepAliveSeconds = 15; // a comment line on a quiet stream, so proxies keep it
        int tickMs = 500;
        // How often revisions nobody asked about for a while are forgotten.
        int pruneMs = 60000;
    };
    static const QString eventsPath;

    FeedPush(const FeedRouter &router, const Clock &clock, QObject *parent = nullptr);
    ~FeedPush() override;

    void setLimits(const Limits &limits);
    // Offers the server's requests to this object first; the server may go at any time.
    void attach(HttpServer &server);
    // Whether the request is one for this object, which then answers or holds it.
    bool take(HttpServer &server, quint64 connection, const HttpRequest &request, bool headOnly);

    // Looks again at what every held request shows; call it on every change of state.
    void refresh();
    // refresh(), then ends waits that are over and keeps quiet streams open.
    // The timer calls it while anything is held.
    void tick();

    int heldCount() const { return int(m_held.size()); }
    // Kinds of answer whose revision is remembered (bounded, pruned on a timer).
    int revisionCount() const { return m_revisions.size(); }
    // Forgets revisions nobody asked about for a while; the prune timer calls it.
    void prune();

    // The quoted form sent in the ETag header, and the revision a since value
    // or an If-None-Match header names (quotes, a weak mark and a list allowed).
    static QByteArray etag(const QString &revision);
    static QStringList namedRevisions(const QString &value);

private:
    struct Rendering {
        QString path;
        TrackVariant track;
        bool ascii = false;
        QString host;
        bool operator==(const Rendering &) const = default;
        friend size_t qHash(const Rendering &r, size_t seed = 0)
        {
            return qHashMulti(seed, r.path, r.track, r.ascii, r.host);
        }
    };
    struct Held {
        QPointer<HttpServer> server;
        quint64 connection = 0;
        QString path;
        QMap<QString, QString> query;
        QString host;
        Rendering rendering; // requests with the same one get the same bytes
        QString revision; // the client's: what it was last sent, or named
        bool stream = false;
        // On the clock's monotonic time, which setting the wall clock does not move.
        qint64 deadlineMs = 0; // of a long poll
        qint64 lastSentMs = 0; // on a stream
    };
    struct Current {
        QString revision;
        FeedRouter::TrackAnswer shown;
    };
    using Key = QPair<const HttpServer *, quint64>;

    std::optional<Current> current(const QString &path, const QMap<QString, QString> &query, const QString &host);
    // What a request shows (its track) and how (path, folding, address); a
    // revision belongs to the first, so every track path shares it.
    static TrackVariant trackOf(const QMap<QString, QString> &query);
    static Rendering renderingOf(const QString &path, const QMap<QString, QString> &query, const QString &host);
    void add(Held held);
    void answer(const Held &held, const Current &now);
    void sendEvent(Held &held, const Current &now);
    void remove(std::map<quint64, Held>::iterator it);
    void forget(const HttpServer *server, quint64 connection);

    const FeedRouter &m_router;
    const Clock &m_clock;
    Limits m_limits;
    TrackRevisions m_revisions;
    std::map<quint64, Held> m_held; // by arrival: the oldest first
    QHash<Key, quint64> m_byConnection;
    quint64 m_arrivals = 0;
    QTimer *m_timer = nullptr;
    QTimer *m_pruneTimer = nullptr;
};
