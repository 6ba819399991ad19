/*
 * Answers feed requests by looking up the path in a table of member functions. Each request is
 * first read into a Request, where an unknown source ends it; the chosen route then reads the
 * app's parts and builds status, type and body. Track paths can also be answered through
 * trackAnswer, which returns the track and artwork path beside the body. Both ways share
 * requestedTrack and the one rendering kept in m_lastTrack, which const methods change, so calls
 * must stay on one thread. handle does not consult refusal, so the caller has to ask it before a
 * command is run.
 */
#include "feedrouter.h"

#include "appstate.h"
#include "controlaccess.h"
#include "lanaddress.h"
#include "settings.h"
#include "sourcetexts.h"
#include "textrules.h"
#include "trackrender.h"

#include <QFile>
#include <QJsonArray>

namespace {
const QString jsonType = QStringLiteral("application/json; charset=utf-8");
const QString textType = QStringLiteral("text/plain; charset=utf-8");
const QString htmlType = QStringLiteral("text/html; charset=utf-8");
const QString jpegType = QStringLiteral("image/jpeg");
// One text for a zone's track and for a command, so both give the same reason.
const QString roonOffText = SourceTexts::english(SourceTexts::roonTurnedOff);
// Shared by the route table and refusal(); if the two differed, the check would miss the path that
// runs commands.
const QString controlPath = QStringLiteral("/control");

HttpAnswer json(int status, const QJsonObject &object)
{
    return {status, jsonType, TrackRender::jsonBody(object)};
}

// The plain error shape. Command errors also carry "ok": false and are therefore built where they
// occur.
HttpAnswer error(int status, const QString &text)
{
    return json(status, QJsonObject{{QStringLiteral("error"), text}});
}
} // namespace

bool FeedRouter::wantsAscii(const QString &value)
{
    // Case is ignored, so "TRUE" turns folding on. A missing parameter arrives as an empty string
    // and leaves it off, as does "on".
    const QString v = value.toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

const QHash<QString, FeedRouter::Route> &FeedRouter::routes()
{
    // Built on first use and shared by all routers, since member pointers hold no object. The
    // match is exact: "/display/" needs its own entry, and "/now/" is not found.
    static const QHash<QString, Route> table{
        {QStringLiteral("/"), &FeedRouter::now},
        {QStringLiteral("/now"), &FeedRouter::now},
        {QStringLiteral("/now.json"), &FeedRouter::now},
        {QStringLiteral("/text"), &FeedRouter::text},
        {QStringLiteral("/sources"), &FeedRouter::sources},
        {QStringLiteral("/zones"), &FeedRouter::zones},
        {controlPath, &FeedRouter::control},
        {QStringLiteral("/display"), &FeedRouter::displayPage},
        {QStringLiteral("/display/"), &FeedRouter::displayPage},
        {QStringLiteral("/display.html"), &FeedRouter::displayPage},
        {QStringLiteral("/displays"), &FeedRouter::displays},
        {QStringLiteral("/artwork"), &FeedRouter::artwork},
        {QStringLiteral("/artwork.jpg"), &FeedRouter::artwork},
        {QStringLiteral("/history"), &FeedRouter::history},
        {QStringLiteral("/health"), &FeedRouter::health},
    };
    return table;
}

std::variant<FeedRouter::Request, HttpAnswer> FeedRouter::readRequest(const QMap<QString, QString> &query,
                                                                      const QString &host) const
{
    // Request keeps references to query and host, so the caller's arguments must outlive the
    // result. handle and trackAnswer use it only within their own call.
    Request request{query, host, wantsAscii(query.value(QStringLiteral("ascii"))), std::nullopt};
    // A source the feed does not know is refused on every path, before the path itself.
    const QString source = query.value(QStringLiteral("source"));
    // An empty source counts as none given: the field stays nullopt and the app's own selection
    // decides. Otherwise case does not matter, as the value is lowercased before the lookup.
    if (!source.isEmpty()) {
        request.source = Sources::fromRawValue(source.toLower());
        if (!request.source)
            return error(404, QStringLiteral("unknown source, use music, spotify, roon or plex"));
    }
    return request;
}

HttpAnswer FeedRouter::handle(const QString &path, const QMap<QString, QString> &query, const QString &host) const
{
    const auto read = readRequest(query, host);
    if (const HttpAnswer *refusal = std::get_if<HttpAnswer>(&read))
        return *refusal;
    const auto route = routes().constFind(path);
    if (route == routes().constEnd())
        return error(404, QStringLiteral("not found"));
    return (this->*route.value())(std::get<Request>(read));
}

bool FeedRouter::isTrackPath(const QString &path)
{
    const auto route = routes().constFind(path);
    // Decided by the handler, not by a second list of names, so a new path mapped to now or text
    // becomes a track path by itself. At present "/", "/now", "/now.json" and "/text" qualify.
    return route != routes().constEnd() && (route.value() == &FeedRouter::now || route.value() == &FeedRouter::text);
}

std::optional<FeedRouter::TrackAnswer> FeedRouter::trackAnswer(const QString &path, const QMap<QString, QString> &query,
                                                               const QString &host) const
{
    const auto read = readRequest(query, host);
    // No reason is returned here. handle gives the 404 for an unknown source, and the ordinary
    // answer for a path such as "/health".
    if (!isTrackPath(path) || std::holds_alternative<HttpAnswer>(read))
        return std::nullopt;
    const Request &request = std::get<Request>(read);
    TrackAnswer result;
    // Fetched once for both the body and the fields beside it, so they describe the same moment.
    // Calling now() or text() here would fetch it again and could see another track.
    result.track = requestedTrack(request);
    result.artworkPath = m_parts.artwork.artworkPath(result.track);
    // Only track paths get this far, so whatever is not text is JSON. Both branches must build
    // what text() and now() build, or held and plain requests would get different answers.
    result.answer = routes().value(path) == &FeedRouter::text
        ? textAnswer(result.track, request.ascii)
        : HttpAnswer{200, jsonType, trackBody(result.track, request.ascii, base(request), result.artworkPath)};
    return result;
}

QString FeedRouter::base(const Request &request) const
{
    // A given host goes in unchanged, with no port added; only the fallback is made from the
    // configured port.
    return QStringLiteral("http://")
        + (request.host.isEmpty() ? LanAddress::feedAddress(m_parts.settings.feedPort()) : request.host);
}

Track FeedRouter::requestedTrack(const Request &request) const
{
    const QString zone = request.query.value(QStringLiteral("zone"));
    // A zone wins over a source: with source=plex and zone=Kitchen the Roon zone is read, and the
    // source, though already checked, has no effect.
    if (zone.isEmpty())
        return m_parts.state.current(request.source);
    // With Roon off the reason travels inside an empty track, so the now and text paths still
    // answer 200 in their usual shape.
    if (!m_parts.settings.roonEnabled()) {
        Track off = Track::empty(SourceID::roon);
        off.error = roonOffText;
        return off;
    }
    Track track = m_parts.roon.track(zone);
    // Comes before the return, so it is asked for before a caller looks up this track's artwork
    // path or cached image.
    m_parts.artwork.prefetch(track);
    return track;
}

QByteArray FeedRouter::trackBody(const Track &track, bool ascii, const QString &base,
                                 const std::optional<QString> &artworkPath) const
{
    // One reading serves as both key and time of the body. A second reading could fall in the next
    // millisecond and store a body under the wrong key.
    const QDateTime now = m_parts.clock.now();
    const qint64 msecs = now.toMSecsSinceEpoch();
    RenderedTrack &last = m_lastTrack;
    // Two levels of reuse: a change of track, folding, base or artwork path rebuilds the shape,
    // while time alone rebuilds only the body. The new entry starts at -1, which no present-day
    // time equals, so the body is rendered below even within the same millisecond; keeping the old
    // number would leave it empty. There is one entry, so clients alternating between two hosts
    // replace it each time.
    if (last.ascii != ascii || last.base != base || last.artworkPath != artworkPath || !(last.track == track))
        last = {track, ascii, base, artworkPath, TrackRender::trackShape(track, ascii, base, artworkPath), -1, {}};
    if (last.msecs != msecs) {
        last.msecs = msecs;
        last.body = TrackRender::trackBody(last.shape, now);
    }
    return last.body;
}

HttpAnswer FeedRouter::now(const Request &request) const
{
    const Track track = requestedTrack(request);
    return {200, jsonType, trackBody(track, request.ascii, base(request), m_parts.artwork.artworkPath(track))};
}

HttpAnswer FeedRouter::text(const Request &request) const
{
    return textAnswer(requestedTrack(request), request.ascii);
}

HttpAnswer FeedRouter::textAnswer(const Track &track, bool ascii)
{
    QByteArray body;
    // In any other state, such as notRunning, the body is empty but the status is still 200, so a
    // display can clear its line without treating it as a failure.
    if (track.state == PlayState::playing || track.state == PlayState::paused) {
        const QString line = TrackRender::displayLine(track);
        body = (ascii ? TrackRender::asciiFold(line) : line).toUtf8();
    }
    return {200, textType, body};
}

HttpAnswer FeedRouter::sources(const Request &request) const
{
    const QString address = base(request);
    QJsonObject object;
    // A missing key means the source is turned off, not that it is silent. The query's source and
    // zone do not narrow the list, and QJsonObject sorts by key, so the order of enabledSources is
    // not kept.
    for (SourceID id : m_parts.settings.enabledSources()) {
        const Track t = m_parts.state.current(id);
        object.insert(Sources::rawValue(id), TrackRender::trackJSON(t, request.ascii, address,
                                                                    m_parts.artwork.artworkPath(t), m_parts.clock.now()));
    }
    return json(200, object);
}

HttpAnswer FeedRouter::zones(const Request &request) const
{
    const auto fold = [ascii = request.ascii](const QString &text) { return ascii ? TrackRender::asciiFold(text) : text; };
    QJsonArray targets;
    // The first entry has an empty source and zone. Sent back as parameters, these mean that
    // nothing was named, and the app's selection decides.
    targets.append(QJsonObject{{QStringLiteral("id"), QString()},
                               {QStringLiteral("label"), QStringLiteral("Auto")},
                               {QStringLiteral("source"), QString()},
                               {QStringLiteral("zone"), QString()}});
    const QHash<SourceID, Track> &stored = m_parts.state.tracks();
    for (SourceID id : m_parts.settings.enabledSources()) {
        // Roon gives one target for each zone instead of one for the source, so without zones it
        // adds nothing.
        if (id == SourceID::roon) {
            const auto list = m_parts.roon.zoneList();
            for (const auto &[name, state] : list) {
                // Only the id keeps the name as zoneList gives it; with folding on, label and zone
                // can differ from it.
                targets.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("roon:") + name},
                                           {QStringLiteral("label"), fold(name)},
                                           {QStringLiteral("source"), QStringLiteral("roon")},
                                           {QStringLiteral("zone"), fold(name)},
                                           {QStringLiteral("state"), state}});
            }
            continue;
        }
        const auto track = stored.constFind(id);
        // A source that has no stored track yet is still listed, as notRunning.
        const QString state = TrackRender::stateName(track != stored.constEnd() ? track->state : PlayState::notRunning);
        targets.append(QJsonObject{{QStringLiteral("id"), Sources::rawValue(id)},
                                   // The local player's own name may need folding like a zone's.
                                   {QStringLiteral("label"), fold(m_parts.state.displayName(id))},
                                   {QStringLiteral("source"), Sources::rawValue(id)},
                                   {QStringLiteral("zone"), QString()},
                                   {QStringLiteral("state"), state}});
    }
    return json(200, QJsonObject{{QStringLiteral("targets"), targets}});
}

std::optional<HttpAnswer> FeedRouter::refusal(const HttpRequest &request) const
{
    // The same exact match as in the route table. nullopt means that the request may go on to its
    // route.
    if (request.path != controlPath)
        return std::nullopt;
    // Read anew for each request, so a changed setting applies from the next command on.
    const ControlAccess::Policy policy{m_parts.settings.controlEnabled(), m_parts.settings.allowedHostNames(),
                                       ControlAccess::machineHostName()};
    const std::optional<QString> why = ControlAccess::refusal(request, policy);
    if (!why)
        return std::nullopt;
    HttpAnswer answer = json(403, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), *why}});
    // Set here as well as in control(), because a refused request does not get that far.
    answer.anyOrigin = false;
    return answer;
}

HttpAnswer FeedRouter::control(const Request &request) const
{
    // Pages of other sites do not get to read what a command did.
    HttpAnswer answer = runControl(request);
    // Set once on the finished answer, so each early return in runControl is covered.
    answer.anyOrigin = false;
    return answer;
}

HttpAnswer FeedRouter::runControl(const Request &request) const
{
    const QMap<QString, QString> &query = request.query;
    // Lowercased before the check and passed on that way, so a source asked for "PlayPause" sees
    // "playpause".
    const QString action = query.value(QStringLiteral("action")).toLower();
    // Every source knows these; a source may still refuse one it does not do.
    static const QStringList actions{QStringLiteral("play"),     QStringLiteral("pause"), QStringLiteral("playpause"),
                                     QStringLiteral("next"),     QStringLiteral("prev"),  QStringLiteral("previous"),
                                     QStringLiteral("stop"),     QStringLiteral("seek"),  QStringLiteral("seekby"),
                                     QStringLiteral("volume")};
    if (action.isEmpty() || !actions.contains(action)) {
        return json(400, QJsonObject{{QStringLiteral("ok"), false},
                                     {QStringLiteral("error"), action.isEmpty() ? QStringLiteral("missing action")
                                                                                : QStringLiteral("unknown action")}});
    }
    // A missing value and one that wholeNumber turns down both become nullopt. Whether seek or
    // volume can do without one is for the source to say.
    const std::optional<int> value = query.contains(QStringLiteral("value"))
        ? TextRules::wholeNumber(query.value(QStringLiteral("value")))
        : std::nullopt;
    // A zone always means Roon; otherwise the command goes to the selected track's source.
    const QString zone = query.value(QStringLiteral("zone"));
    // With source=spotify and zone=Kitchen the command goes to Roon. If the selected track has no
    // source, the target stays empty and the last branch below reports it.
    const std::optional<SourceID> target = zone.isEmpty() ? m_parts.state.current(request.source).source : SourceID::roon;

    // Stays empty when the command was accepted; each branch below reports a refusal only by
    // filling it.
    std::optional<QString> failure;
    // A player still busy with earlier commands is a passing state, not a bad request.
    int failureStatus = 400;
    if (target == SourceID::roon) {
        if (m_parts.settings.roonEnabled())
            failure = m_parts.roon.control(zone.isEmpty() ? std::nullopt : std::optional<QString>(zone), action, value);
        else
            failure = roonOffText;
    } else if (target == SourceID::music || target == SourceID::spotify) {
        PlayerSource &player = target == SourceID::music ? m_parts.music : m_parts.spotify;
        // The player returns something only when it refuses, and only a refusal marked busy turns
        // the 400 into a 503.
        if (const auto refusal = player.control(action, value)) {
            failure = refusal->error;
            if (refusal->busy)
                failureStatus = 503;
        }
    } else if (target == SourceID::plex) {
        failure = QStringLiteral("Plex can't be controlled from Lumasong yet");
    } else {
        failure = QStringLiteral("Nothing to control");
    }

    if (failure)
        return json(failureStatus, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), *failure}});
    // Reached only after an accepted command; a refused one leaves the polling schedule alone.
    m_parts.state.schedulePollAfterCommand();
    return json(200, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("source"), TrackRender::sourceName(target)}});
}

HttpAnswer FeedRouter::artwork(const Request &request) const
{
    // The presence of an id counts, not its value: even an empty one is looked up by id, and zone
    // and source are then ignored.
    const std::optional<QByteArray> image = request.query.contains(QStringLiteral("id"))
        ? m_parts.artwork.imageById(request.query.value(QStringLiteral("id")))
        : m_parts.artwork.cachedImage(requestedTrack(request));
    // An empty image counts as none, so the client gets a 404 and not a JPEG of zero bytes.
    if (image && !image->isEmpty())
        return {200, jpegType, *image};
    return error(404, QStringLiteral("no artwork"));
}

HttpAnswer FeedRouter::history(const Request &request) const
{
    const QMap<QString, QString> &query = request.query;
    const std::optional<int> asked = TextRules::wholeNumber(query.value(QStringLiteral("limit")));
    // A limit of 500 becomes 200 and 0 becomes 1; a missing or unreadable one becomes 20.
    const int limit = asked ? std::clamp(*asked, 1, 200) : 20;
    const QJsonArray items =
        m_parts.history.recent(query.value(QStringLiteral("source")), query.value(QStringLiteral("zone")), limit);
    return json(200, QJsonObject{{QStringLiteral("items"), items}});
}

HttpAnswer FeedRouter::displays(const Request &) const
{
    // The registry supplies the finished body, so it is sent as it is and not built through
    // json().
    return {200, jsonType, m_parts.firmware.displaysBody()};
}

HttpAnswer FeedRouter::health(const Request &) const
{
    // Lists what is enabled in the settings, whether or not a player is running.
    QJsonArray enabled;
    for (SourceID id : m_parts.settings.enabledSources())
        enabled.append(Sources::rawValue(id));
    return json(200, QJsonObject{{QStringLiteral("ok"), true},
                                 {QStringLiteral("app"), QStringLiteral("Lumasong")},
                                 {QStringLiteral("sources"), enabled}});
}

HttpAnswer FeedRouter::displayPage(const Request &) const
{
    // A ":/" path names a Qt resource inside the program, so no file on disk is involved.
    QFile page(QStringLiteral(":/display.html"));
    if (page.open(QIODevice::ReadOnly))
        return {200, htmlType, page.readAll()};
    // Plain text, unlike the JSON of the router's other 404 answers.
    return {404, textType, QByteArrayLiteral("display.html is missing from the app")};
}
