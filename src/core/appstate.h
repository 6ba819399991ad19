#pragma once

#include "clock.h"
#include "feedserver.h"
#include "nullsources.h"
#include "track.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <memory>

class MenuBarIconState;

// The one central object: settings, the stored track of each source, the poll
// cycle, the selection of the current track and the feed server's life.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool musicEnabled READ musicEnabled WRITE setMusicEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool spotifyEnabled READ spotifyEnabled WRITE setSpotifyEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool roonEnabled READ roonEnabled WRITE setRoonEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString roonZone READ roonZone WRITE setRoonZone NOTIFY settingsChanged)
    Q_PROPERTY(QString roonCore READ roonCore WRITE setRoonCore NOTIFY settingsChanged)
    Q_PROPERTY(bool plexEnabled READ plexEnabled WRITE setPlexEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString plexServer READ plexServer WRITE setPlexServer NOTIFY settingsChanged)
    Q_PROPERTY(QString plexPlayer READ plexPlayer WRITE setPlexPlayer NOTIFY settingsChanged)
    Q_PROPERTY(QString preferredSource READ preferredSource WRITE setPreferredSource NOTIFY settingsChanged)
    Q_PROPERTY(int pausedTimeout READ pausedTimeout WRITE setPausedTimeout NOTIFY settingsChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY settingsChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QStringList roonZoneNames READ roonZoneNames NOTIFY roonZoneNamesChanged)
    Q_PROPERTY(bool serverOK READ serverOK NOTIFY serverStateChanged)
    Q_PROPERTY(QString serverMessage READ serverMessage NOTIFY serverStateChanged)

public:
    // What AppState talks to. Anything left null is replaced by a stand-in that
    // has nothing to report. The pointed-to objects must outlive AppState.
    struct Dependencies {
        QSettings *settings = nullptr;
        Clock *clock = nullptr;
        PlayerSource *music = nullptr;
        PlayerSource *spotify = nullptr;
        RoonSource *roon = nullptr;
        PlexPoller *plex = nullptr;
        HistoryLog *history = nullptr;
        ArtworkCache *artwork = nullptr;
        FirmwareRegistry *firmware = nullptr;
        SecretStore *secrets = nullptr;
        MenuBarIconState *icon = nullptr;
        FeedServerFactory serverFactory;
    };

    static constexpr int pollIntervalMs = 1500;
    static constexpr int followUpPollMs = 400;

    explicit AppState(Dependencies deps, QObject *parent = nullptr);
    ~AppState() override;

    // Settings.
    bool musicEnabled() const { return m_musicEnabled; }
    bool spotifyEnabled() const { return m_spotifyEnabled; }
    bool roonEnabled() const { return m_roonEnabled; }
    QString roonZone() const { return m_roonZone; }
    QString roonCore() const { return m_roonCore; }
    bool plexEnabled() const { return m_plexEnabled; }
    QString plexServer() const { return m_plexServer; }
    QString plexPlayer() const { return m_plexPlayer; }
    QString preferredSource() const { return m_preferredSource; }
    int pausedTimeout() const { return m_pausedTimeout; }
    int port() const { return m_port; }
    // The Plex token lives in the secret store, never in the settings file.
    QString plexToken() const { return m_plexToken; }

    void setMusicEnabled(bool on);
    void setSpotifyEnabled(bool on);
    void setRoonEnabled(bool on);
    void setRoonZone(const QString &zone);
    void setRoonCore(const QString &core);
    void setPlexEnabled(bool on);
    void setPlexServer(const QString &server);
    void setPlexPlayer(const QString &player);
    void setPreferredSource(const QString &source);
    void setPausedTimeout(int seconds);
    void setPort(int port);
    void setPlexToken(const QString &token);

    // What the settings window's Apply buttons do.
    Q_INVOKABLE void applyRoonCore(const QString &typed);
    Q_INVOKABLE void applyPlexSettings(const QString &server, const QString &token, const QString &player);
    Q_INVOKABLE void applyPort(int port);

    // State.
    int revision() const { return m_revision; }
    QStringList roonZoneNames() const { return m_roonZoneNames; }
    bool serverOK() const { return m_serverOK; }
    QString serverMessage() const { return m_serverMessage; }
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

    // The selection: the named source's track, or the current one.
    Track current(std::optional<SourceID> source = std::nullopt) const;
    QList<SourceID> enabledSources() const;
    bool isEnabled(SourceID source) const;

    // The server reports its state here (main thread).
    void setServerState(bool ok, const QString &message);
    void noteDisplay(const QString &header, const QString &address);

    // Collaborators, for the feed.
    PlayerSource &player(SourceID id) const { return id == SourceID::spotify ? *m_spotify : *m_music; }
    RoonSource &roon() const { return *m_roon; }
    HistoryLog &history() const { return *m_history; }
    ArtworkCache &artwork() const { return *m_artwork; }
    FirmwareRegistry &firmware() const { return *m_firmware; }
    Clock &clock() const { return *m_clock; }
    FeedServer *server() const { return m_server.get(); }

Q_SIGNALS:
    void settingsChanged();
    void revisionChanged();
    void roonZoneNamesChanged();
    void serverStateChanged();
    // Emitted on every poll, for observers and tests.
    void polled();

private:
    void store(const QString &key, const QVariant &value);
    void onRoonChange();
    void receiveFromSource(const Track &track);

    QSettings *m_settings;
    Clock *m_clock;
    PlayerSource *m_music;
    PlayerSource *m_spotify;
    RoonSource *m_roon;
    PlexPoller *m_plex;
    HistoryLog *m_history;
    ArtworkCache *m_artwork;
    FirmwareRegistry *m_firmware;
    SecretStore *m_secrets;
    MenuBarIconState *m_icon;
    FeedServerFactory m_serverFactory;

    // Stand-ins used for whatever the caller left out.
    NullPlayer m_nullMusic{SourceID::music};
    NullPlayer m_nullSpotify{SourceID::spotify};
    NullRoon m_nullRoon;
    NullPlex m_nullPlex;
    NullHistory m_nullHistory;
    NullArtwork m_nullArtwork;
    NullFirmware m_nullFirmware;
    MemorySecretStore m_nullSecrets;
    std::unique_ptr<MenuBarIconState> m_ownIcon;

    bool m_musicEnabled = true;
    bool m_spotifyEnabled = true;
    bool m_roonEnabled = false;
    QString m_roonZone;
    QString m_roonCore;
    bool m_plexEnabled = false;
    QString m_plexServer;
    QString m_plexPlayer;
    QString m_preferredSource = QStringLiteral("recent");
    int m_pausedTimeout = 300;
    int m_port = 8765;
    QString m_plexToken;

    QHash<SourceID, Track> m_tracks;
    int m_revision = 0;
    QStringList m_roonZoneNames;
    QStringList m_lastSignature;
    bool m_serverOK = false;
    QString m_serverMessage;
    QHash<SourceID, QDateTime> m_playingSince;
    QHash<SourceID, QDateTime> m_pausedSince;
    std::unique_ptr<FeedServer> m_server;
    QTimer *m_timer = nullptr;
    bool m_started = false;
};
