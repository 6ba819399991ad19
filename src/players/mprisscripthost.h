#pragma once

#include "mprisscript.h"
#include "playerchoice.h"
#include "scripthost.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

// Answers the players' scripts from MPRIS players on the session bus.
//
// com.spotify.client is org.mpris.MediaPlayer2.spotify; com.apple.Music is the
// local player named by `musicPlayer` (a bus-name suffix such as "rhythmbox"),
// or, when that is empty, any other MPRIS player: the one the user listens to
// (PlayerChoice). Every D-Bus call waits
// at most 3 s and runs on the caller's thread (the script queue); the change
// signal is emitted on the thread the host lives on.
class MprisScriptHost : public ScriptHost {
    Q_OBJECT
public:
    static constexpr int callTimeoutMs = 3000;
    static inline const QString busPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

    explicit MprisScriptHost(const QString &musicPlayer, QObject *parent = nullptr);
    ~MprisScriptHost() override;

    bool isInstalled(const QString &bundleID) override;
    int runningCount(const QString &bundleID) override;
    std::unique_ptr<Script> compile(const QString &source, QString *error) override;
    ScriptResult run(Script &script) override;
    QString playerName(const QString &bundleID) override;
    void beginPoll() override;
    void endPoll() override;

    // The bus names that stand for a player, best first (pure; for tests).
    static QStringList playerNames(const QString &bundleID, const QString &musicPlayer, const QStringList &busNames);

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void onSeeked(qlonglong position);

private:
    bool ensureBus();
    std::optional<QStringList> listNames();
    QDBusMessage call(const QDBusMessage &message);
    ScriptResult failure(const QDBusError &error, const QString &busName);
    // All player properties, or one of them ("Metadata"): a map, or nothing
    // with the failure set.
    std::optional<QVariantMap> readProperties(const QString &busName, const QString &property, ScriptResult *failed);
    ScriptResult command(const QString &busName, const MprisScript &script);
    ScriptResult artwork(const QString &busName, const QString &trackId);
    // The local player to read among the candidates: each one's PlaybackStatus
    // is asked at once (in parallel, briefly), and PlayerChoice decides.
    QString chooseMusicPlayer(const QStringList &players);
    // What a status read saw of the current track's cover: a local file is
    // read at once, since players hand out temporary files that soon vanish.
    void keepCover(const QVariantMap &properties);
    // Reads the player's Identity the first time it answers under this name.
    void learnIdentity(const QString &busName);

    const QString m_musicPlayer;
    const QString m_connectionName;
    // Used on the script queue only.
    QDBusConnection m_bus;
    QElapsedTimer m_lastAttempt;
    // The bus names listed once for the poll under way.
    bool m_polling = false;
    std::optional<QStringList> m_pollNames;
    // The local player's Identity by bus name ("" when it gives none), and
    // that of the player read last, kept after it quits.
    QHash<QString, QString> m_identities;
    QString m_musicIdentity;
    std::optional<QString> m_desktopName;
    PlayerChoice m_musicChoice;
    // Candidates that let a status question go unanswered, and since when:
    // they are not asked again for a while, so one hung player cannot slow
    // every poll.
    QHash<QString, QElapsedTimer> m_silentPlayers;
    // The cover read for the track id it belongs to, and the address it came from.
    struct KeptCover {
        QString trackId;
        QString address;
        std::optional<QByteArray> picture;
    };
    KeptCover m_cover;
};
