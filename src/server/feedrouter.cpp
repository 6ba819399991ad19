#include "feedrouter.h"

#include "appstate.h"
#include "lanaddress.h"
#include "textrules.h"
#include "trackrender.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>

namespace {
const QString jsonType = QStringLiteral("application/json; charset=utf-8");
const QString textType = QStringLiteral("text/plain; charset=utf-8");
const QString htmlType = QStringLiteral("text/html; charset=utf-8");
const QString jpegType = QStringLiteral("image/jpeg");

HttpAnswer json(int status, const QJsonObject &object)
{
    return {status, jsonType, TrackRender::jsonBody(object)};
}

HttpAnswer error(int status, const QString &text)
{
    return json(status, QJsonObject{{QStringLiteral("error"), text}});
}

bool isPresent(const QMap<QString, QString> &query, const QString &name)
{
    return !query.value(name).isEmpty();
}
} // namespace

bool FeedRouter::wantsAscii(const QString &value)
{
    const QString v = value.toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

HttpAnswer FeedRouter::handle(const QString &path, const QMap<QString, QString> &query, const QString &host) const
{
    const QString base = QStringLiteral("http://")
        + (host.isEmpty() ? lanAddress() + QLatin1Char(':') + QString::number(m_state.port()) : host);
    const bool ascii = wantsAscii(query.value(QStringLiteral("ascii")));

    std::optional<SourceID> source;
    if (isPresent(query, QStringLiteral("source"))) {
        source = Sources::fromRawValue(query.value(QStringLiteral("source")).toLower());
        if (!source)
            return error(404, QStringLiteral("unknown source, use music, spotify, roon or plex"));
    }
    Track track = m_state.current(source);
    const QString selectedSource = track.source;

    const QString zone = query.value(QStringLiteral("zone"));
    if (!zone.isEmpty()) {
        if (m_state.roonEnabled()) {
            track = m_state.roon().track(zone);
            m_state.artwork().prefetch(track);
        } else {
            track = Track::empty(SourceID::roon);
            track.error = QStringLiteral("Roon is turned off in Lumasong");
        }
    }

    if (path == QLatin1String("/") || path == QLatin1String("/now") || path == QLatin1String("/now.json"))
        return {200, jsonType, trackBody(track, ascii, base)};
    if (path == QLatin1String("/text")) {
        QByteArray body;
        if (track.state == TrackStates::playing || track.state == TrackStates::paused) {
            const QString line = TrackRender::displayLine(track);
            body = (ascii ? TrackRender::asciiFold(line) : line).toUtf8();
        }
        return {200, textType, body};
    }
    if (path == QLatin1String("/sources"))
        return sources(ascii, base);
    if (path == QLatin1String("/zones"))
        return zones(ascii);
    if (path == QLatin1String("/control"))
        return control(query, selectedSource);
    if (path == QLatin1String("/display") || path == QLatin1String("/display/") || path == QLatin1String("/display.html"))
        return displayPage();
    if (path == QLatin1String("/displays"))
        return displays();
    if (path == QLatin1String("/artwork") || path == QLatin1String("/artwork.jpg")) {
        const std::optional<QByteArray> image = query.contains(QStringLiteral("id"))
            ? m_state.artwork().imageById(query.value(QStringLiteral("id")))
            : m_state.artwork().cachedImage(track);
        if (image && !image->isEmpty())
            return {200, jpegType, *image};
        return error(404, QStringLiteral("no artwork"));
    }
    if (path == QLatin1String("/history"))
        return history(query);
    if (path == QLatin1String("/health")) {
        QJsonArray enabled;
        for (SourceID id : m_state.enabledSources())
            enabled.append(Sources::rawValue(id));
        return json(200, QJsonObject{{QStringLiteral("ok"), true},
                                     {QStringLiteral("app"), QStringLiteral("Lumasong")},
                                     {QStringLiteral("sources"), enabled}});
    }
    return error(404, QStringLiteral("not found"));
}

QByteArray FeedRouter::trackBody(const Track &track, bool ascii, const QString &base) const
{
    const std::optional<QString> artworkPath = m_state.artwork().artworkPath(track);
    const QDateTime now = m_state.clock().now();
    const qint64 msecs = now.toMSecsSinceEpoch();
    RenderedTrack &last = m_lastTrack;
    if (last.msecs != msecs || last.ascii != ascii || last.base != base || last.artworkPath != artworkPath
        || !(last.track == track)) {
        last = {track, ascii, base, artworkPath, msecs,
                TrackRender::jsonBody(TrackRender::trackJSON(track, ascii, base, artworkPath, now))};
    }
    return last.body;
}

HttpAnswer FeedRouter::sources(bool ascii, const QString &base) const
{
    QJsonObject object;
    for (SourceID id : m_state.enabledSources()) {
        const Track t = m_state.current(id);
        object.insert(Sources::rawValue(id), TrackRender::trackJSON(t, ascii, base, m_state.artwork().artworkPath(t),
                                                                    m_state.clock().now()));
    }
    return json(200, object);
}

HttpAnswer FeedRouter::zones(bool ascii) const
{
    const auto fold = [ascii](const QString &text) { return ascii ? TrackRender::asciiFold(text) : text; };
    QJsonArray targets;
    targets.append(QJsonObject{{QStringLiteral("id"), QString()},
                               {QStringLiteral("label"), QStringLiteral("Auto")},
                               {QStringLiteral("source"), QString()},
                               {QStringLiteral("zone"), QString()}});
    for (SourceID id : m_state.enabledSources()) {
        if (id == SourceID::roon) {
            const auto list = m_state.roon().zoneList();
            for (const auto &[name, state] : list) {
                targets.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("roon:") + name},
                                           {QStringLiteral("label"), fold(name)},
                                           {QStringLiteral("source"), QStringLiteral("roon")},
                                           {QStringLiteral("zone"), fold(name)},
                                           {QStringLiteral("state"), state}});
            }
            continue;
        }
        const auto stored = m_state.tracks().constFind(id);
        const QString state = stored != m_state.tracks().constEnd() ? stored->state : TrackStates::notRunning;
        targets.append(QJsonObject{{QStringLiteral("id"), Sources::rawValue(id)},
                                   {QStringLiteral("label"), Sources::displayName(id)},
                                   {QStringLiteral("source"), Sources::rawValue(id)},
                                   {QStringLiteral("zone"), QString()},
                                   {QStringLiteral("state"), state}});
    }
    return json(200, QJsonObject{{QStringLiteral("targets"), targets}});
}

HttpAnswer FeedRouter::control(const QMap<QString, QString> &query, const QString &trackSource) const
{
    const QString action = query.value(QStringLiteral("action")).toLower();
    const std::optional<int> value = query.contains(QStringLiteral("value"))
        ? TextRules::wholeNumber(query.value(QStringLiteral("value")))
        : std::nullopt;
    const QString zone = query.value(QStringLiteral("zone"));
    const QString target = zone.isEmpty() ? trackSource : QStringLiteral("roon");

    std::optional<QString> failure;
    // A player still busy with earlier commands is a passing state, not a bad request.
    int failureStatus = 400;
    if (target == QLatin1String("roon")) {
        if (m_state.roonEnabled())
            failure = m_state.roon().control(zone.isEmpty() ? std::nullopt : std::optional<QString>(zone), action, value);
        else
            failure = QStringLiteral("Roon is turned off in Lumasong");
    } else if (target == QLatin1String("music") || target == QLatin1String("spotify")) {
        const SourceID player = target == QLatin1String("music") ? SourceID::music : SourceID::spotify;
        if (const auto refusal = m_state.player(player).control(action, value)) {
            failure = refusal->error;
            if (refusal->busy)
                failureStatus = 503;
        }
    } else if (target == QLatin1String("plex")) {
        failure = QStringLiteral("Plex can't be controlled from Lumasong yet");
    } else {
        failure = QStringLiteral("Nothing to control");
    }

    if (failure)
        return json(failureStatus, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), *failure}});
    m_state.schedulePollAfterCommand();
    return json(200, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("source"), target}});
}

HttpAnswer FeedRouter::history(const QMap<QString, QString> &query) const
{
    const std::optional<int> asked = TextRules::wholeNumber(query.value(QStringLiteral("limit")));
    const int limit = asked ? std::clamp(*asked, 1, 200) : 20;
    const QJsonArray items =
        m_state.history().recent(query.value(QStringLiteral("source")), query.value(QStringLiteral("zone")), limit);
    return json(200, QJsonObject{{QStringLiteral("items"), items}});
}

HttpAnswer FeedRouter::displays() const
{
    const auto version = [this](const QString &board) {
        const auto release = m_state.firmware().releaseVersion(board);
        return release ? QJsonValue(*release) : QJsonValue(QJsonValue::Null);
    };
    return json(200, QJsonObject{{QStringLiteral("firmware"), version(QStringLiteral("waveshare"))},
                                 {QStringLiteral("firmware_oled"), version(QStringLiteral("oled"))},
                                 {QStringLiteral("check"), m_state.firmware().checkStatus()},
                                 {QStringLiteral("displays"), m_state.firmware().displayRecords()}});
}

HttpAnswer FeedRouter::displayPage()
{
    QFile page(QStringLiteral(":/display.html"));
    if (page.open(QIODevice::ReadOnly))
        return {200, htmlType, page.readAll()};
    return {404, textType, QByteArrayLiteral("display.html is missing from the app")};
}

std::unique_ptr<FeedServer> makeFeedServer(quint16 port, AppState *state)
{
    QPointer<AppState> weak(state);
    auto router = std::make_shared<FeedRouter>(*state);
    auto handler = [weak, router](const QString &path, const QMap<QString, QString> &query, const QString &host) {
        if (!weak)
            return HttpAnswer{404, QStringLiteral("text/plain"), {}};
        return router->handle(path, query, host);
    };
    auto onDisplay = [weak](const QString &header, const QString &address) {
        if (weak)
            weak->noteDisplay(header, address);
    };
    auto onState = [weak](bool ok, const QString &message) {
        if (weak)
            weak->setServerState(ok, message);
    };
    return std::make_unique<HttpServer>(port, handler, onDisplay, onState);
}
