#pragma once

#include "sourceid.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSettings;
class SecretStore;

// The user's settings: every key of the settings file with its default, read
// once at creation and written back to the file at once on every change, each
// with its own change signal. The Plex token is the one setting that lives in
// the secret store instead. A write the file does not take is reported by
// saveFailed and the value still holds for the rest of the run. Main thread only.
class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool musicEnabled READ musicEnabled WRITE setMusicEnabled NOTIFY musicEnabledChanged)
    Q_PROPERTY(bool spotifyEnabled READ spotifyEnabled WRITE setSpotifyEnabled NOTIFY spotifyEnabledChanged)
    Q_PROPERTY(bool roonEnabled READ roonEnabled WRITE setRoonEnabled NOTIFY roonEnabledChanged)
    Q_PROPERTY(QString roonZone READ roonZone WRITE setRoonZone NOTIFY roonZoneChanged)
    Q_PROPERTY(QString roonCore READ roonCore WRITE setRoonCore NOTIFY roonCoreChanged)
    Q_PROPERTY(bool plexEnabled READ plexEnabled WRITE setPlexEnabled NOTIFY plexEnabledChanged)
    Q_PROPERTY(QString plexServer READ plexServer WRITE setPlexServer NOTIFY plexServerChanged)
    Q_PROPERTY(QString plexPlayer READ plexPlayer WRITE setPlexPlayer NOTIFY plexPlayerChanged)
    Q_PROPERTY(QString preferredSource READ preferredSource WRITE setPreferredSource NOTIFY preferredSourceChanged)
    Q_PROPERTY(int pausedTimeout READ pausedTimeout WRITE setPausedTimeout NOTIFY pausedTimeoutChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString listenAddress READ listenAddress WRITE setListenAddress NOTIFY listenAddressChanged)
    Q_PROPERTY(bool controlEnabled READ controlEnabled WRITE setControlEnabled NOTIFY controlEnabledChanged)
    Q_PROPERTY(QString plexToken READ plexToken WRITE setPlexToken NOTIFY plexTokenChanged)
    Q_PROPERTY(QString musicPlayer READ musicPlayer WRITE setMusicPlayer NOTIFY musicPlayerChanged)
    Q_PROPERTY(QString updateFeedURL READ updateFeedURL WRITE setUpdateFeedURL NOTIFY updateFeedURLChanged)

public:
    // When the Plex token is read from the secret store: at once, or by the
    // owner off the main thread (the keyring may ask the user to unlock it),
    // who hands it over with takeStoredPlexToken().
    enum class PlexTokenRead { AtOnce, ByOwner };

    // Without a store the settings start at their defaults and live in memory;
    // without a secret store the Plex token does too.
    explicit Settings(QSettings *store = nullptr, SecretStore *secrets = nullptr, QObject *parent = nullptr,
                      PlexTokenRead tokenRead = PlexTokenRead::AtOnce);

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
    // The port as a listener can take it.
    quint16 feedPort() const;
    // The one address the feed listens on; empty for every address.
    QString listenAddress() const { return m_listenAddress; }
    // Whether the feed's /control endpoint takes commands at all.
    bool controlEnabled() const { return m_controlEnabled; }
    // Host names besides the machine's own under which browsers may send commands.
    QStringList allowedHostNames() const { return m_allowedHostNames; }
    QString plexToken() const { return m_plexToken; }
    // Bus-name suffix of the local MPRIS player read as "music"; empty takes the first.
    QString musicPlayer() const { return m_musicPlayer; }
    QString updateFeedURL() const { return m_updateFeedURL; }

    // Tokens the Roon Cores issued, by core id; none when the stored value is
    // missing or not a dictionary of texts.
    std::optional<QMap<QString, QString>> roonTokens() const;
    // The paired Roon core: none when never set; a stored value that is not text reads as "".
    std::optional<QString> roonPairedCoreId() const;

    // Read afresh from the file on every call: set by hand, never by the app.
    QString firmwareManifestURL() const;
    QString oledFirmwareManifestURL() const;

    // The updater's own: whether it checks by itself (none until set: the
    // build decides), and when it last checked.
    std::optional<bool> updateAutomaticChecks() const;
    std::optional<QDateTime> updateLastCheck() const;

    // The sources whose enabled setting is on, in declaration order.
    QList<SourceID> enabledSources() const;
    bool isEnabled(SourceID source) const;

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
    void setListenAddress(const QString &address);
    void setControlEnabled(bool on);
    void setAllowedHostNames(const QStringList &names);
    void setPlexToken(const QString &token);
    // Takes a token its caller has already handed to the secret store (off
    // the main thread), so the store is not asked again here.
    void holdPlexToken(const QString &token);
    // The token the secret store held at start, read by the owner; ignored
    // when a token was set since, which is newer.
    void takeStoredPlexToken(const QString &token);
    void setMusicPlayer(const QString &player);
    void setUpdateFeedURL(const QString &url);
    void setRoonTokens(const QMap<QString, QString> &tokens);
    void setRoonPairedCoreId(const QString &coreId);
    void setFirmwareManifestURL(const QString &url);
    void setOledFirmwareManifestURL(const QString &url);
    void setUpdateAutomaticChecks(bool on);
    void setUpdateLastCheck(const QDateTime &when);

    // Why the last write did not reach the file; empty when it did.
    QString saveError() const { return m_saveError; }

Q_SIGNALS:
    void musicEnabledChanged();
    void spotifyEnabledChanged();
    void roonEnabledChanged();
    void roonZoneChanged();
    void roonCoreChanged();
    void plexEnabledChanged();
    void plexServerChanged();
    void plexPlayerChanged();
    void preferredSourceChanged();
    void pausedTimeoutChanged();
    void portChanged();
    void listenAddressChanged();
    void controlEnabledChanged();
    void allowedHostNamesChanged();
    void plexTokenChanged();
    void musicPlayerChanged();
    void updateFeedURLChanged();
    void roonTokensChanged();
    void roonPairedCoreIdChanged();
    void firmwareManifestURLChanged();
    void oledFirmwareManifestURLChanged();
    void updateAutomaticChecksChanged();
    void updateLastCheckChanged();
    // A write the settings file did not take; message is one line for the user.
    void saveFailed(const QString &message);

private:
    template <typename T, typename Key>
    void assign(T &member, const Key &key, const T &value, void (Settings::*changed)());
    void write(const QString &key, const QVariant &value);
    QVariant readAfresh(const QString &key) const;
    void writeAfresh(const QString &key, const QString &value);
    // Warns about every stored value that cannot be used (and puts its default
    // in its place) and about keys this build does not know.
    void checkStoredValues();

    QSettings *m_store;
    SecretStore *m_secrets;
    bool m_musicEnabled;
    bool m_spotifyEnabled;
    bool m_roonEnabled;
    QString m_roonZone;
    QString m_roonCore;
    bool m_plexEnabled;
    QString m_plexServer;
    QString m_plexPlayer;
    QString m_preferredSource;
    int m_pausedTimeout;
    int m_port;
    QString m_listenAddress;
    bool m_controlEnabled;
    QStringList m_allowedHostNames;
    QString m_plexToken;
    bool m_plexTokenSetThisRun = false;
    QString m_musicPlayer;
    QString m_updateFeedURL;
    QVariant m_roonTokens;
    QVariant m_roonPairedCoreId;
    QVariant m_updateAutomaticChecks;
    QVariant m_updateLastCheck;
    // The keys read afresh from the file, for a run without one.
    QMap<QString, QVariant> m_withoutStore;
    QString m_saveError;
};
