/*
 * Keeps the latest track of each enabled source and works out which one is current. Timer ticks,
 * player callbacks and changed settings start polls; the answers arrive in receive(), which logs
 * them, stores them with their times and calls publish(). That compares the stored tracks with the
 * last published ones and raises the revision when they differ. The feed server is replaced as a
 * whole whenever its address or port changes. start() has to run before polling, and the server
 * factory has to be set before that.
 */
#include "appstate.h"

#include "serverstatetexts.h"

#include "settings.h"

#include <QPointer>
#include <QTimer>

// The play state comes from current(), which reads the settings, tracks and times, so m_playState
// must stay declared after those members.
AppState::AppState(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_settings(&deps.settings)
    , m_clock(&deps.clock)
    , m_music(&deps.music)
    , m_spotify(&deps.spotify)
    , m_roon(&deps.roon)
    , m_plex(&deps.plex)
    , m_history(&deps.history)
    , m_artwork(&deps.artwork)
    , m_firmware(&deps.firmware)
    , m_serverMessage(QString::fromUtf8(ServerStateTexts::starting))
    , m_playState(current().state)
{
    followSettings();
}

AppState::~AppState()
{
    stop();
}

// What a changed setting sets off beyond its new value.
void AppState::followSettings()
{
    Settings *s = m_settings;
    connect(s, &Settings::musicEnabledChanged, this, &AppState::sourcesChanged);
    connect(s, &Settings::spotifyEnabledChanged, this, &AppState::sourcesChanged);
    connect(s, &Settings::plexEnabledChanged, this, &AppState::sourcesChanged);
    connect(s, &Settings::roonEnabledChanged, this, &AppState::restartRoon);
    // Choosing another zone needs no restart of the Roon connection; its track is simply read
    // again.
    connect(s, &Settings::roonZoneChanged, this, [this] {
        m_roon->setPreferredZone(m_settings->roonZone());
        onRoonChange();
    });
    // The feed listens on one address, or on all of them.
    connect(s, &Settings::listenAddressChanged, this, [this] {
        if (m_started)
            restartServer();
    });
    connect(s, &Settings::pausedTimeoutChanged, this, [this] {
        m_roon->setPausedTimeout(double(m_settings->pausedTimeout()));
        if (m_started)
            pollNow();
    });
}

// followSettings() does not watch the core, so the restart has to happen here.
void AppState::applyRoonCore(const QString &typed)
{
    m_settings->setRoonCore(typed.trimmed());
    restartRoon();
}

void AppState::applyPlexSettings(const QString &server, const QString &token, const QString &player)
{
    m_settings->setPlexServer(server.trimmed());
    m_settings->setPlexToken(token.trimmed());
    m_settings->setPlexPlayer(player.trimmed());
    // The three values are stored first and polled once, so no poll runs with a new server and an
    // old token.
    if (m_started)
        pollNow();
}

void AppState::applyPort(int port)
{
    m_settings->setPort(port);
    restartServer();
}

void AppState::sourcesChanged()
{
    for (SourceID id : Sources::all()) {
        if (m_settings->isEnabled(id))
            continue;
        // The track of a source that was switched off goes at once and is published as removed, so
        // it does not stay on show until the next poll.
        if (m_tracks.remove(id) > 0)
            publish();
        m_times.remove(id);
    }
    if (m_started)
        pollNow();
}

void AppState::restartRoon()
{
    if (!m_started)
        return;
    if (m_settings->roonEnabled())
        m_roon->start(m_settings->roonZone(), m_settings->roonCore());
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
    // The callbacks are kept by objects that outlive this one, so they check a guarded pointer
    // before they use it.
    QPointer<AppState> self(this);
    m_roon->setOnChange([self] {
        if (self)
            self->onRoonChange();
    });
    m_roon->setPausedTimeout(double(m_settings->pausedTimeout()));
    if (m_settings->roonEnabled())
        m_roon->start(m_settings->roonZone(), m_settings->roonCore());
    for (SourceID id : {SourceID::music, SourceID::spotify}) {
        player(id).setOnChange([self, id] {
            if (self)
                self->pollPlayer(id);
        });
    }
    // The first poll is made now; the timer would bring it only after 1500 ms.
    pollNow();
    m_timer = new QTimer(this);
    // Qt's default coarse timer may be off by 5 percent, which is 75 ms at this interval.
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
    // The old server is cancelled and destroyed before the factory makes the next, so there are
    // never two at once.
    if (m_server) {
        m_server->cancel();
        m_server.reset();
    }
    setServerState(false, QString::fromUtf8(ServerStateTexts::starting));
    if (!m_serverFactory)
        return;
    QPointer<AppState> self(this);
    m_server = m_serverFactory(m_settings->feedPort(), [self](bool ok, const QString &message) {
        if (self)
            self->setServerState(ok, message);
    });
    if (m_server)
        m_server->start();
}

QString AppState::serverMessage() const
{
    return ServerStateTexts::translated(m_serverMessage);
}

void AppState::setServerState(bool ok, const QString &message)
{
    // A repeated report of the same state emits nothing, so listeners see real changes only.
    if (ok == m_serverOK && message == m_serverMessage)
        return;
    m_serverOK = ok;
    m_serverMessage = message;
    Q_EMIT serverStateChanged();
}

void AppState::schedulePollAfterCommand()
{
    QTimer::singleShot(followUpPollMs, this, &AppState::pollNow);
}

// ---- poll cycle ----

void AppState::pollNow()
{
    QPointer<AppState> self(this);
    // A player may answer after pollNow() has returned, even after this object is gone, hence the
    // guarded pointer.
    auto deliver = [self](const Track &track) {
        if (self)
            self->receive(track);
    };
    if (m_settings->musicEnabled())
        m_music->poll(deliver);
    if (m_settings->spotifyEnabled())
        m_spotify->poll(deliver);
    if (m_settings->roonEnabled()) {
        // Roon's tracks are read directly, without a callback. The preferred zone's track can be
        // shown; those of the listed zones go to the history only.
        receive(m_roon->track(std::nullopt));
        const auto zones = m_roon->zoneList();
        for (const auto &zone : zones)
            m_history->observe(m_roon->track(zone.first));
    }
    if (m_settings->plexEnabled())
        m_plex->poll(m_settings->plexServer(), m_settings->plexToken(), m_settings->plexPlayer(), deliver);
    Q_EMIT polled();
}

void AppState::pollPlayer(SourceID id)
{
    // player() returns the music player for every source but Spotify, so other sources must be
    // turned away here.
    if (id != SourceID::music && id != SourceID::spotify)
        return;
    if (!m_settings->isEnabled(id))
        return;
    QPointer<AppState> self(this);
    player(id).poll([self](const Track &track) {
        if (self)
            self->receive(track);
    });
}

void AppState::onRoonChange()
{
    if (!m_settings->roonEnabled())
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
    // The history sees each track before the check below. An answer that arrives after its source
    // was switched off is therefore still observed, but not stored.
    m_history->observe(incoming);
    const std::optional<SourceID> id = incoming.source;
    if (!id || !m_settings->isEnabled(*id))
        return;

    const auto previous = m_tracks.constFind(*id);
    // The previous track is passed as a pointer into m_tracks, null for the first one, and must
    // not be used after the insert below.
    const TrackSelection::Stored stored =
        TrackSelection::receive(previous != m_tracks.constEnd() ? &*previous : nullptr, m_times.value(*id), incoming,
                                m_clock->now(), m_settings->pausedTimeout());
    m_tracks.insert(*id, stored.track);
    m_times.insert(*id, stored.times);
    publish();
    m_artwork->prefetch(stored.track);
}

void AppState::publish()
{
    QList<Track::Signature> signatures;
    // The fixed order of the sources matters: in the order of the hash, the same tracks could give
    // another list and raise the revision for nothing.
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
    // Checked apart from the revision, because the current source also depends on times and
    // settings that the signatures do not cover.
    const PlayState state = current().state;
    if (state != m_playState) {
        m_playState = state;
        Q_EMIT playStateChanged();
    }
    Q_EMIT published();
}

// ---- selection ----

QString AppState::displayName(SourceID id) const
{
    if (id == SourceID::music || id == SourceID::spotify)
        return player(id).displayName();
    return Sources::displayName(id);
}

Track AppState::current(std::optional<SourceID> source) const
{
    // A source asked for by name skips the selection, and gives an empty track marked with that
    // source when nothing is stored for it.
    if (source)
        return m_tracks.value(*source, Track::empty(*source));
    const auto selected =
        TrackSelection::current(m_settings->enabledSources(), m_tracks, m_times, m_settings->preferredSource());
    return selected ? m_tracks.value(*selected) : Track::empty(std::nullopt);
}
