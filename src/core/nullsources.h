/*
 * Lets the core run against the same interfaces when a source or store is absent, without null
 * checks at each call. Reads return empty values at once, setters ignore their arguments, and
 * transport commands come back with a reason for the refusal. Callbacks handed to these sources
 * are dropped, so a caller must not wait for one. The secret store differs: it keeps what it is
 * given and returns it until it is destroyed.
 */
#pragma once

// Stand-ins for sources and stores that are not built into this binary. Each
// answers like the real one would with nothing to report.

#include "artworkcache.h"
#include "firmwareregistry.h"
#include "historylog.h"
#include "playersource.h"
#include "plexpoller.h"
#include "roonsource.h"
#include "secretstore.h"

// The id serves only to build the name, which also begins the refusal text of control().
class NullPlayer : public PlayerSource {
public:
    explicit NullPlayer(SourceID id) : m_id(id) {}
    // The completion is never called, so no track arrives from this player, not even an empty one.
    void poll(Completion) override {}
    std::optional<ControlRefusal> control(const QString &, std::optional<int>) override;
    QString displayName() const override { return Sources::displayName(m_id); }

private:
    SourceID m_id;
};

class NullPlex : public PlexPoller {
public:
    // As with NullPlayer, the completion is dropped without a call.
    void poll(const QString &, const QString &, const QString &, Completion) override {}
};

class NullRoon : public RoonSource {
public:
    void start(const QString &, const QString &) override {}
    void stop() override {}
    void setPreferredZone(const QString &) override {}
    void setPausedTimeout(double) override {}
    void setOnChange(std::function<void()>) override {}
    // The empty track still carries the Roon source id, so a caller can tell where it came from.
    Track track(const std::optional<QString> &) const override { return Track::empty(SourceID::roon); }
    QStringList zoneNames() const override { return {}; }
    QList<QPair<QString, QString>> zoneList() const override { return {}; }
    // Ignores zone and action and always returns a refusal; an empty optional would mean that the
    // command was taken.
    std::optional<QString> control(const std::optional<QString> &, const QString &, std::optional<int>) override;
};

class NullHistory : public HistoryLog {
public:
    void observe(const Track &) override {}
    QJsonArray recent(const QString &, const QString &, int) override { return {}; }
};

class NullArtwork : public ArtworkCache {
public:
    void prefetch(const Track &) override {}
    std::optional<QByteArray> cachedImage(const Track &) const override { return std::nullopt; }
    std::optional<QByteArray> imageById(const QString &) const override { return std::nullopt; }
    std::optional<QString> artworkPath(const Track &) const override { return std::nullopt; }
};

class NullFirmware : public FirmwareRegistry {
public:
    void start() override {}
    void noteDisplay(const QString &, const QString &) override {}
    std::optional<QString> releaseVersion(const QString &) const override { return std::nullopt; }
    QString checkStatus() const override { return QStringLiteral("Not checked yet"); }
    QJsonArray displayRecords() const override { return {}; }
};

// Keeps secrets in memory only, for the length of the run.
class MemorySecretStore : public SecretStore {
public:
    QString loadPlexToken() override { return m_plexToken; }
    // Reports success because the token is held from here on; an empty token overwrites the old
    // one, which amounts to removing it.
    bool savePlexToken(const QString &token) override
    {
        m_plexToken = token;
        return true;
    }
    std::optional<QString> loadWiFiPassword(const QString &network) override;
    void saveWiFiPassword(const QString &password, const QString &network) override;

private:
    QString m_plexToken;
    // Passwords by network name.
    QMap<QString, QString> m_wifi;
};
