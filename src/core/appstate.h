#pragma once

#include "artworkcache.h"
#include "clock.h"
#include "feedserver.h"
#include "firmwareregistry.h"
#include "historylog.h"
#include "playersource.h"
#include "plexpoller.h"
#include "roonsource.h"
#include "track.h"
#include "trackselection.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>

class QTimer;
class Settings;

// Coordinates the poll cycle: asks the enabled sources, stores their tracks
// with their play and pause times, counts revisions, keeps the feed server
// running and follows the settings that need more than a new value.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QStringList roonZoneNames READ roonZoneNames NOTIFY roonZoneNamesChanged)
    Q_PROPERTY(bool serverOK READ serverOK NOTIFY serverStateChanged)
    Q_PROPERTY(QString serverMessage READ serverMessage NOTIFY serverStateChanged)

public:
    // What AppState talks to, every one required. The objects must outlive AppState.
    struct Dependencies {
        Settings &settings;
        Clock &clock;
        PlayerSource &music;
        PlayerSource &spotify;
        RoonSource &roon;
        PlexPoller &plex;
        HistoryLog &history;
        ArtworkCache &artwork;
        FirmwareRegistry &firmware;
    };

    static constexpr int pollIntervalMs = 1500;
    static constexpr int followUpPollMs = 400;

    explicit AppState(Dependencies deps, QObject *parent = nullptr);
    ~AppState() override;

    // Makes the feed server on every (re)start; without one there is no server.
    // Set before start: the feed reads this state, so it is made after it.
    void setServerFactory(FeedServerFactory factory) { m_serverFactory = std::move(factory); }

    // What the settings window's Apply buttons do.
    Q_INVOKABLE void applyRoonCore(const QString &typed);
    Q_INVOKABLE void applyPlexSettings(const QString &server, const QString &token, const QString &player);
    Q_INVOKABLE void applyPort(int port);

    int revision() const { return m_revision; }
    QStringList roonZoneNames() const { return m_roonZoneNames; }
    bool serverOK() const { return m_serverOK; }
    // The feed server's state in the session's language, for the windows.
    QString serverMessage() const;
    // The same in English, for the journal.
    QString serverReport() const { return m_serverMessage; }
    // The state of the current track ("playing", "paused", "stopped", ...).
    PlayState playState() const { return m_playState; }
    bool isStarted() const { return m_started; }
    const QHash<SourceID, Track> &tracks() const { return m_tracks; }

    // Lifecycle and poll cycle.
    void start();
    void stop();
    void restartServer();
    void pollNow();
    // Asks one scripted player now, if it is enabled (between ticks, on its change).
    void pollPlayer(SourceID id);
    void receive(const Track &track);
    void publish();
    void sourcesChanged();
    void restartRoon();
    // A poll shortly after a successful command, so the next answers show it.
    void schedulePollAfterCommand();

    // A source's name for labels and messages: the local players name
    // themselves, the others keep their fixed names.
    QString displayName(SourceID id) const;

    // The selection: the named source's track, or the current one.
    Track current(std::optional<SourceID> source = std::nullopt) const;
    // The covers the feed serves; the panel shows the current track's.
    const ArtworkCache &artwork() const { return *m_artwork; }

    // The server reports its state here (main thread).
    void setServerState(bool ok, const QString &message);

Q_SIGNALS:
    void revisionChanged();
    void roonZoneNamesChanged();
    void serverStateChanged();
    void playStateChanged();
    // Emitted on every poll, for observers and tests.
    void polled();
    // After every track stored or removed, changed or not: positions, volume
    // and covers move without a new revision, and the feed's push side looks again.
    void published();

private:
    void followSettings();
    void onRoonChange();
    PlayerSource &player(SourceID id) const { return id == SourceID::spotify ? *m_spotify : *m_music; }

    Settings *m_settings;
    Clock *m_clock;
    PlayerSource *m_music;
    PlayerSource *m_spotify;
    RoonSource *m_roon;
    PlexPoller *m_plex;
    HistoryLog *m_history;
    ArtworkCache *m_artwork;
    FirmwareRegistry *m_firmware;
    FeedServerFactory m_serverFactory;

    QHash<SourceID, Track> m_tracks;
    QHash<SourceID, TrackSelection::Times> m_times;
    int m_revision = 0;
    QStringList m_roonZoneNames;
    QList<Track::Signature> m_lastSignature;
    bool m_serverOK = false;
    QString m_serverMessage;
    PlayState m_playState;
    std::unique_ptr<FeedServer> m_server;
    QTimer *m_timer = nullptr;
    bool m_started = false;
};
