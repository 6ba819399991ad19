/*
 * Asks the server for its sessions list, picks one music session from the JSON answer and hands it
 * on as a Track. poll() checks the settings, sends a GET with the token in a header and returns;
 * the finished handler later turns the reply into a track or an error text. On status 200 the body
 * goes through readSessions() and addArtwork(), and deliver() applies the position clock before
 * the completion runs. One request is under way at a time, marked by m_inFlight, while m_clock
 * carries the position from one poll to the next.
 */
#include "plexsource.h"

#include "replydeadline.h"
#include "sourcetexts.h"
#include "textrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace {
const QString missingSettings = SourceTexts::english(SourceTexts::plexMissingSettings);
const QString invalidAddress = SourceTexts::english(SourceTexts::plexInvalidAddress);
const QString tokenRejected = SourceTexts::english(SourceTexts::plexTokenRejected);
const QString unexpectedAnswer = SourceTexts::english(SourceTexts::plexUnexpectedAnswer);
// Marks a reply that was aborted for its size, so the finished handler can tell this from a
// network failure.
const char tooLargeProperty[] = "lumasongTooLarge";

QString unreachable(const QString &description)
{
    return SourceTexts::english(SourceTexts::plexUnreachable, description);
}

// Accepts strings only: a missing key or a number gives an empty text.
QString text(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

// A duration or offset in milliseconds; one that is negative or not finite counts as 0.
double milliseconds(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    const double d = v.isDouble() ? v.toDouble() : 0.0;
    return std::isfinite(d) && d > 0 ? d : 0.0;
}

// Gives 3 for 3 or 3.0, and nothing for 3.5, for the text "3" or for a missing key.
std::optional<int> wholeNumber(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble()))
        return std::nullopt;
    return TextRules::wholePart<int>(v.toDouble());
}

QString playerState(const QJsonObject &session)
{
    return text(session.value(QStringLiteral("Player")).toObject(), QStringLiteral("state"));
}

// The filter must already be trimmed and in lower case, as readSessions() makes it, since only the
// player's fields are lowered here. A filter of "web" matches the product "Plex Web".
bool playerMatches(const QJsonObject &session, const QString &filter)
{
    if (filter.isEmpty())
        return true;
    const QJsonValue player = session.value(QStringLiteral("Player"));
    if (!player.isObject())
        return false;
    const QJsonObject p = player.toObject();
    for (const char *key : {"title", "product", "device", "platform"}) {
        if (text(p, QLatin1String(key)).toLower().contains(filter))
            return true;
    }
    return false;
}

Track trackOf(const QJsonObject &s)
{
    Track t = Track::empty(SourceID::plex);
    const QString state = playerState(s);
    // Buffering counts as playing, so a short stall does not show as a stop; an unknown or missing
    // state counts as stopped.
    t.state = state == QLatin1String("playing") || state == QLatin1String("buffering") ? PlayState::playing
        : state == QLatin1String("paused")                                              ? PlayState::paused
                                                                                        : PlayState::stopped;
    t.title = text(s, QStringLiteral("title"));
    const QString originalTitle = text(s, QStringLiteral("originalTitle"));
    // originalTitle names the artist of this one track, as on a compilation; without it the album
    // artist is used.
    t.artist = originalTitle.isEmpty() ? text(s, QStringLiteral("grandparentTitle")) : originalTitle;
    t.album = text(s, QStringLiteral("parentTitle"));
    t.albumArtist = text(s, QStringLiteral("grandparentTitle"));
    // Only the first genre is used. A missing or empty list gives an undefined value at index 0,
    // which ends up as an empty text.
    t.genre = text(s.value(QStringLiteral("Genre")).toArray().at(0).toObject(), QStringLiteral("tag"));
    // parentYear goes before year; 0 stands for neither, and the check below then leaves the
    // track's year untouched.
    const int year = wholeNumber(s, QStringLiteral("parentYear"))
                         .value_or(wholeNumber(s, QStringLiteral("year")).value_or(0));
    if (year > 0)
        t.year = year;
    t.duration = milliseconds(s, QStringLiteral("duration")) / 1000.0;
    t.position = milliseconds(s, QStringLiteral("viewOffset")) / 1000.0;
    // A ratingKey that is not a string is passed over for key. The id matters to applyClock(),
    // which keeps no clock for a track without one.
    t.id = s.value(QStringLiteral("ratingKey")).isString() ? text(s, QStringLiteral("ratingKey"))
                                                           : text(s, QStringLiteral("key"));
    t.zone = text(s.value(QStringLiteral("Player")).toObject(), QStringLiteral("title"));
    t.trackNumber = wholeNumber(s, QStringLiteral("index")).value_or(0);
    t.discNumber = wholeNumber(s, QStringLiteral("parentIndex")).value_or(0);
    // The first of these that is a path on the server wins. Values without a leading slash, such
    // as full addresses, are skipped, because addArtwork() puts the key on the sessions server.
    for (const char *key : {"thumb", "parentThumb", "grandparentThumb"}) {
        const QString thumb = text(s, QLatin1String(key));
        if (thumb.startsWith(QLatin1Char('/'))) {
            t.artworkKey = QStringLiteral("plex:") + thumb;
            break;
        }
    }
    return t;
}
} // namespace

PlexSource::PlexSource(QNetworkAccessManager *network, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_time(clock ? clock : &Clock::system())
{
}

PlexSource::~PlexSource()
{
    // The answer is not wanted any more; nothing may reach this half-destroyed source.
    if (m_reply) {
        // abort() emits finished at once, so the handler must be cut off first. Only connections
        // to this source are removed; the reply's own deleteLater connection stays.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

std::optional<QUrl> PlexSource::sessionsAddress(const QString &server)
{
    // A server text of "nas/" becomes an http address on host nas, port 32400, with the sessions
    // path. An https address without a port keeps that scheme's default.
    QString text = server.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    // "http://" alone loses its slashes above and would otherwise read as a
    // host named "http" with an empty port.
    if (text.endsWith(QLatin1Char(':')))
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.port() == -1 && url.scheme() == QLatin1String("http"))
        url.setPort(32400);
    // Replaces any path the server text had; a query in it is kept.
    url.setPath(QStringLiteral("/status/sessions"));
    url.setFragment(QString());
    return url;
}

Track PlexSource::readSessions(const QByteArray &body, const QString &playerFilter)
{
    // No matching session is a normal result: stopped, without an error. The error is set only
    // when the body is not a JSON object holding a MediaContainer object; a container without
    // Metadata counts as an empty list.
    Track result = Track::empty(SourceID::plex);
    result.state = PlayState::stopped;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue container = doc.object().value(QStringLiteral("MediaContainer"));
    if (!doc.isObject() || !container.isObject()) {
        result.error = unexpectedAnswer;
        return result;
    }

    const QString filter = playerFilter.trimmed().toLower();
    QList<QJsonObject> music;
    const QJsonArray sessions = container.toObject().value(QStringLiteral("Metadata")).toArray();
    for (const QJsonValue &entry : sessions) {
        if (!entry.isObject())
            continue;
        const QJsonObject session = entry.toObject();
        if (session.value(QStringLiteral("type")).toString() == QLatin1String("track") && playerMatches(session, filter))
            music.append(session);
    }
    if (music.isEmpty())
        return result;

    // The first session playing or buffering is taken, then the first paused one, then simply the
    // first. For paused, stopped, playing that is the third. The pointer refers into music, so the
    // list must not change from here on.
    const QJsonObject *chosen = nullptr;
    for (const QJsonObject &s : music) {
        const QString state = playerState(s);
        if (state == QLatin1String("playing") || state == QLatin1String("buffering")) {
            chosen = &s;
            break;
        }
    }
    for (const QJsonObject &s : music) {
        if (!chosen && playerState(s) == QLatin1String("paused"))
            chosen = &s;
    }
    return trackOf(chosen ? *chosen : music.first());
}

void PlexSource::addArtwork(Track &track, const QUrl &sessionsAddress, const QString &token)
{
    if (track.artworkKey.isEmpty())
        return;
    QString key = track.artworkKey;
    if (key.startsWith(QLatin1String("plex:")))
        key = key.mid(5);
    // Scheme, host and port stay, while path and query come from the key: "plex:/art/7?w=90" gives
    // the path /art/7 and the query w=90. Without a question mark, the query of the sessions
    // address is removed.
    QUrl url = sessionsAddress;
    const qsizetype question = key.indexOf(QLatin1Char('?'));
    url.setPath(question < 0 ? key : key.left(question), QUrl::TolerantMode);
    // The query is already percent-encoded; it stays as it is.
    url.setQuery(question < 0 ? QString() : key.mid(question + 1), QUrl::TolerantMode);
    url.setFragment(QString());
    track.artworkURL = url;
    track.artworkHeaders = {{QStringLiteral("X-Plex-Token"), token}, {QStringLiteral("Accept"), QStringLiteral("image/*")}};
}

void PlexSource::applyClock(Track &track)
{
    // With the clock dropped, the same track starts again from the server's own position when it
    // next plays.
    if ((track.state != PlayState::playing && track.state != PlayState::paused) || track.id.isEmpty()) {
        m_clock.reset();
        return;
    }
    const QDateTime now = m_time->now();
    const double raw = track.position;
    double position = raw;
    // The server may repeat an old offset, so time is added here while playing. With a base of 10
    // and 5 seconds gone, an unchanged offset of 10 gives 15. If 5 seconds later the server says
    // 19, the estimate of 20 is kept, being less than 3 away; if it says 60, then 60 is taken.
    // While paused no time is added.
    if (m_clock && m_clock->id == track.id) {
        const double elapsed = track.state == PlayState::playing ? Clock::secondsBetween(m_clock->at, now) : 0.0;
        const double estimate = m_clock->base + elapsed;
        if (raw != m_clock->raw)
            position = std::abs(raw - estimate) < 3.0 ? estimate : raw; // else a seek or a jump
        else
            position = estimate;
    }
    // A duration of 0 means unknown and sets no limit.
    if (track.duration > 0)
        position = std::min(position, track.duration);
    track.position = position;
    m_clock = PositionClock{track.id, raw, position, now};
}

void PlexSource::deliver(Track track, const Completion &completion)
{
    // Cleared before the completion runs, so that the completion can start the next poll.
    m_inFlight = false;
    applyClock(track);
    if (completion)
        completion(track);
}

void PlexSource::poll(const QString &server, const QString &token, const QString &player, Completion completion)
{
    Track track = Track::empty(SourceID::plex);
    // This error and the next bypass deliver(), so a request under way stays marked and the clock
    // keeps its state.
    if (server.isEmpty() || token.isEmpty()) {
        track.error = missingSettings;
        if (completion)
            completion(track);
        return;
    }
    const std::optional<QUrl> address = sessionsAddress(server);
    if (!address) {
        track.error = invalidAddress;
        if (completion)
            completion(track);
        return;
    }
    // The new call is dropped, not queued: its completion never runs.
    if (m_inFlight)
        return;
    const QString scheme = address->scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Only HTTP goes out: no other URL handler (files, for one) is asked.
        track.error = unreachable(QStringLiteral("unsupported address scheme"));
        deliver(track, completion);
        return;
    }

    QNetworkRequest request(*address);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Plex-Token", token.toUtf8());
    request.setRawHeader("X-Plex-Product", "Lumasong");
    request.setRawHeader("X-Plex-Client-Identifier", "com.veldra.lumasong");
    // The token header must never follow a redirect to another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    m_inFlight = true;
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // The whole request, not only its silences: a server that trickles its
    // answer would otherwise hold it, and with it every later poll.
    ReplyDeadline::arm(reply, timeoutMs);
    // Bound to the reply itself, so it is freed even when the source is gone. The deletion waits
    // for the event loop, which lets the handler below still read the reply.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxBodyBytes) {
            // Must be set before abort(), which runs the finished handler at once.
            reply->setProperty(tooLargeProperty, true);
            reply->abort();
        }
    });
    // Bound to this source: when it is gone, the answer is dropped.
    connect(reply, &QNetworkReply::finished, this, [this, reply, url = *address, token, player, completion] {
        Track result = Track::empty(SourceID::plex);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt reports an error for statuses such as 401 and 404 too, so the status decides below,
        // and this flag matters only for a 200 that was cut short.
        const bool complete = reply->error() == QNetworkReply::NoError;
        // Tested first, because the abort also leaves an error that would otherwise read as an
        // unreachable server.
        if (reply->property(tooLargeProperty).toBool()) {
            result.state = PlayState::stopped;
            result.error = unexpectedAnswer;
        } else if (!status.isValid() || (status.toInt() == 200 && !complete)) {
            QString description = ReplyDeadline::passed(reply)
                ? QStringLiteral("timed out after %1 seconds").arg(timeoutMs / 1000)
                : reply->errorString();
            // The address may carry the token in its query; it never goes out in a text.
            if (!token.isEmpty())
                description.replace(token, QStringLiteral("…"));
            result.error = unreachable(description);
        } else if (status.toInt() == 200) {
            result = readSessions(reply->readAll(), player);
            addArtwork(result, url, token);
        } else if (status.toInt() == 401) {
            result.error = tokenRejected;
        } else {
            result.error = SourceTexts::english(SourceTexts::plexAnswered, QString::number(status.toInt()));
        }
        deliver(result, completion);
    });
}
