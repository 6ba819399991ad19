#include "appstate.h"

#include "menubariconstate.h"

#include <algorithm>

namespace {
namespace Key {
const QString musicEnabled = QStringLiteral("musicEnabled");
const QString spotifyEnabled = QStringLiteral("spotifyEnabled");
const QString roonEnabled = QStringLiteral("roonEnabled");
const QString roonZone = QStringLiteral("roonZone");
const QString roonCore = QStringLiteral("roonCore");
const QString plexEnabled = QStringLiteral("plexEnabled");
const QString plexServer = QStringLiteral("plexServer");
const QString plexPlayer = QStringLiteral("plexPlayer");
const QString preferredSource = QStringLiteral("preferredSource");
const QString pausedTimeout = QStringLiteral("pausedTimeout");
const QString port = QStringLiteral("port");
} // namespace Key

QString trimmed(const QString &text)
{
    return text.trimmed();
}
} // namespace

AppState::AppState(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_settings(deps.settings)
    , m_clock(deps.clock ? deps.clock : &Clock::system())
    , m_music(deps.music ? deps.music : &m_nullMusic)
    , m_spotify(deps.spotify ? deps.spotify : &m_nullSpotify)
    , m_roon(deps.roon ? deps.roon : &m_nullRoon)
    , m_plex(deps.plex ? deps.plex : &m_nullPlex)
    , m_history(deps.history ? deps.history : &m_nullHistory)
    , m_artwork(deps.artwork ? deps.artwork : &m_nullArtwork)
    , m_firmware(deps.firmware ? deps.firmware : &m_nullFirmware)
    , m_secrets(deps.secrets ? deps.secrets : &m_nullSecrets)
    , m_icon(deps.icon)
    , m_serverFactory(std::move(deps.serverFactory))
    , m_serverMessage(QStringLiteral("Starting…"))
{
    if (!m_icon) {
        m_ownIcon = std::make_unique<MenuBarIconState>();
        m_icon = m_ownIcon.get();
    }
    if (m_settings) {
        QSettings &s = *m_settings;
        m_musicEnabled = s.value(Key::musicEnabled, true).toBool();
        m_spotifyEnabled = s.value(Key::spotifyEnabled, true).toBool();
        m_roonEnabled = s.value(Key::roonEnabled, false).toBool();
        m_roonZone = s.value(Key::roonZone, QString()).toString();
        m_roonCore = s.value(Key::roonCore, QString()).toString();
        m_plexEnabled = s.value(Key::plexEnabled, false).toBool();
        m_plexServer = s.value(Key::plexServer, QString()).toString();
        m_plexPlayer = s.value(Key::plexPlayer, QString()).toString();
        m_preferredSource = s.value(Key::preferredSource, QStringLiteral("recent")).toString();
        m_pausedTimeout = s.value(Key::pausedTimeout, 300).toInt();
        m_port = s.value(Key::port, 8765).toInt();
    }
    m_plexToken = m_secrets->loadPlexToken();
}

AppState::~AppState()
{
    stop();
}

void AppState::store(const QString &key, const QVariant &value)
{
    if (!m_settings)
        return;
    m_settings->setValue(key, value);
    m_settings->sync();
}

// ---- settings ----

void AppState::setMusicEnabled(bool on)
{
    m_musicEnabled = on;
    store(Key::musicEnabled, on);
    Q_EMIT settingsChanged();
    sourcesChanged();
}

void AppState::setSpotifyEnabled(bool on)
{
    m_spotifyEnabled = on;
    store(Key::spotifyEnabled, on);
    Q_EMIT settingsChanged();
    sourcesChanged();
}

void AppState::setRoonEnabled(bool on)
{
    m_roonEnabled = on;
    store(Key::roonEnabled, on);
    Q_EMIT settingsChanged();
    restartRoon();
}

void AppState::setRoonZone(const QString &zone)
{
    m_roonZone = zone;
    store(Key::roonZone, zone);
    Q_EMIT settingsChanged();
    m_roon->setPreferredZone(zone);
    onRoonChange();
}

void AppState::setRoonCore(const QString &core)
{
    m_roonCore = core;
    store(Key::roonCore, core);
    Q_EMIT settingsChanged();
}

void AppState::setPlexEnabled(bool on)
{
    m_plexEnabled = on;
    store(Key::plexEnabled, on);
    Q_EMIT settingsChanged();
    sourcesChanged();
}

void AppState::setPlexServer(const QString &server)
{
    m_plexServer = server;
    store(Key::plexServer, server);
    Q_EMIT settingsChanged();
}

void AppState::setPlexPlayer(const QString &player)
{
    m_plexPlayer = player;
    store(Key::plexPlayer, player);
    Q_EMIT settingsChanged();
}

void AppState::setPreferredSource(const QString &source)
{
    m_preferredSource = source;
    store(Key::preferredSource, source);
    Q_EMIT settingsChanged();
}

void AppState::setPausedTimeout(int seconds)
{
    m_pausedTimeout = seconds;
    store(Key::pausedTimeout, seconds);
    Q_EMIT settingsChanged();
    m_roon->setPausedTimeout(double(seconds));
    if (m_started)
        pollNow();
}

void AppState::setPort(int port)
{
    m_port = port;
    store(Key::port, port);
    Q_EMIT settingsChanged();
}

void AppState::setPlexToken(const QString &token)
{
    m_plexToken = token;
    m_secrets->savePlexToken(token);
}

void AppState::applyRoonCore(const QString &typed)
{
    setRoonCore(trimmed(typed));
    restartRoon();
}

void AppState::applyPlexSettings(const QString &server, const QString &token, const QString &player)
{
    setPlexServer(trimmed(server));
    setPlexToken(trimmed(token));
    setPlexPlayer(trimmed(player));
    if (m_started)
        pollNow();
}

void AppState::applyPort(int port)
{
    setPort(port);
    restartServer();
}

void AppState::sourcesChanged()
{
    for (SourceID id : Sources::all()) {
        if (isEnabled(id))
            continue;
        if (m_tracks.remove(id) > 0)
            publish();
        m_pausedSince.remove(id);
        m_playingSince.remove(id);
    }
    if (m_started)
        pollNow();
}

void AppState::restartRoon()
{
    if (!m_started)
        return;
    if (m_roonEnabled)
        m_roon->start(m_roonZone, m_roonCore);
    else
        m_roon->stop();
    sourcesChanged();
}

// ---- lifecycle ----

void AppState::start()
{
    if (m_started)
        return;
    m_started = true;
    restartServer();
    m_firmware->start();
    QPointer<AppState> self(this);
    m_roon->setOnChange([self] {
        if (self)
            self->onRoonChange();
    });
    m_roon->setPausedTimeout(double(m_pausedTimeout));
    if (m_roonEnabled)
        m_roon->start(m_roonZone, m_roonCore);
    for (SourceID id : {SourceID::music, SourceID::spotify}) {
        player(id).setOnChange([self, id] {
            if (self)
                self->pollPlayer(id);
        });
    }
    pollNow();
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &AppState::pollNow);
    m_timer->start();
}

void AppState::stop()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_started)
        m_roon->stop();
    if (m_server) {
        m_server->cancel();
        m_server.reset();
    }
}

void AppState::restartServer()
{
    if (m_server) {
        m_server->cancel();
        m_server.reset();
    }
    setServerState(false, QStringLiteral("Starting…"));
    if (!m_serverFactory)
        return;
    const int port = std::clamp(m_port, 0, 65535);
    m_server = m_serverFactory(quint16(port), this);
    if (m_server)
        m_server->start();
}

void AppState::setServerState(bool ok, const QString &message)
{
    if (ok == m_serverOK && message == m_serverMessage)
        return;
    m_serverOK = ok;
    m_serverMessage = message;
    Q_EMIT serverStateChanged();
}

void AppState::noteDisplay(const QString &header, const QString &address)
{
    m_firmware->noteDisplay(header, address);
}

void AppState::schedulePollAfterCommand()
{
    QTimer::singleShot(followUpPollMs, this, &AppState::pollNow);
}

// ---- poll cycle ----

void AppState::pollNow()
{
    QPointer<AppState> self(this);
    auto deliver = [self](const Track &track) {
        if (self)
            self->receive(track);
    };
    if (m_musicEnabled)
        m_music->poll(deliver);
    if (m_spotifyEnabled)
        m_spotify->poll(deliver);
    if (m_roonEnabled) {
        receive(m_roon->track(std::nullopt));
        const auto zones = m_roon->zoneList();
        for (const auto &zone : zones)
            m_history->observe(m_roon->track(zone.first));
    }
    if (m_plexEnabled)
        m_plex->poll(m_plexServer, m_plexToken, m_plexPlayer, deliver);
    Q_EMIT polled();
}

void AppState::pollPlayer(SourceID id)
{
    if (id != SourceID::music && id != SourceID::spotify)
        return;
    if (!isEnabled(id))
        return;
    QPointer<AppState> self(this);
    player(id).poll([self](const Track &track) {
        if (self)
            self->receive(track);
    });
}

void AppState::onRoonChange()
{
    if (!m_roonEnabled)
        return;
    receive(m_roon->track(std::nullopt));
    const QStringList names = m_roon->zoneNames();
    if (names != m_roonZoneNames) {
        m_roonZoneNames = names;
        Q_EMIT roonZoneNamesChanged();
    }
}

void AppState::receive(const Track &incoming)
{
    m_history->observe(incoming);
    const auto id = Sources::fromRawValue(incoming.source);
    if (!id || !isEnabled(*id))
        return;

    const QDateTime now = m_clock->now();
    if (incoming.state == TrackStates::playing) {
        auto stored = m_tracks.constFind(*id);
        if (stored == m_tracks.constEnd() || stored->state != TrackStates::playing)
            m_playingSince.insert(*id, now);
    } else {
        m_playingSince.remove(*id);
    }

    Track toStore = incoming;
    if (incoming.state == TrackStates::paused) {
        const QDateTime since = m_pausedSince.value(*id, now);
        m_pausedSince.insert(*id, since);
        if (m_pausedTimeout >= 1 && Clock::secondsBetween(since, now) > double(m_pausedTimeout))
            toStore = Track::stopped(incoming.source, incoming.zone);
    } else {
        m_pausedSince.remove(*id);
    }

    m_tracks.insert(*id, toStore);
    publish();
    m_artwork->prefetch(toStore);
}

void AppState::publish()
{
    QStringList signatures;
    for (SourceID id : Sources::byRawValue()) {
        auto it = m_tracks.constFind(id);
        if (it != m_tracks.constEnd())
            signatures.append(it->changeSignature());
    }
    if (signatures != m_lastSignature) {
        m_lastSignature = signatures;
        ++m_revision;
        Q_EMIT revisionChanged();
    }
    m_icon->update(current().state);
}

// ---- selection ----

bool AppState::isEnabled(SourceID source) const
{
    switch (source) {
    case SourceID::music: return m_musicEnabled;
    case SourceID::spotify: return m_spotifyEnabled;
    case SourceID::roon: return m_roonEnabled;
    case SourceID::plex: return m_plexEnabled;
    }
    return false;
}

QList<SourceID> AppState::enabledSources() const
{
    QList<SourceID> list;
    for (SourceID id : Sources::all()) {
        if (isEnabled(id))
            list.append(id);
    }
    return list;
}

Track AppState::current(std::optional<SourceID> source) const
{
    if (source)
        return m_tracks.value(*source, Track::empty(*source));

    QList<SourceID> candidates;
    for (SourceID id : enabledSources()) {
        if (m_tracks.contains(id))
            candidates.append(id);
    }
    if (candidates.isEmpty())
        return Track::empty(QStringLiteral("none"));

    const auto preferred = Sources::fromRawValue(m_preferredSource);
    const auto stateOf = [this](SourceID id) { return m_tracks.value(id).state; };

    std::optional<SourceID> latest;
    QDateTime latestSince;
    for (SourceID id : candidates) {
        if (stateOf(id) != TrackStates::playing)
            continue;
        if (preferred && *preferred == id)
            return m_tracks.value(id);
        // A source without a start time counts as the earliest possible; ties keep the earlier candidate.
        const QDateTime since = m_playingSince.value(id);
        if (!latest || (since.isValid() && (!latestSince.isValid() || since > latestSince))) {
            latest = id;
            latestSince = since;
        }
    }
    if (latest)
        return m_tracks.value(*latest);

    if (preferred && candidates.contains(*preferred) && stateOf(*preferred) == TrackStates::paused)
        return m_tracks.value(*preferred);
    for (SourceID id : candidates) {
        if (stateOf(id) == TrackStates::paused)
            return m_tracks.value(id);
    }
    for (SourceID id : candidates) {
        if (stateOf(id) != TrackStates::notRunning)
            return m_tracks.value(id);
    }
    return m_tracks.value(candidates.first());
}
