#pragma once

#include "playerbus.h"
#include "playerchoice.h"
#include "playercommand.h"
#include "playersource.h"
#include "sourceid.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The music player or Spotify, read and controlled over MPRIS through a
// PlayerBus. Spotify is org.mpris.MediaPlayer2.spotify; the music player is
// the one the musicPlayer setting names (a bus-name suffix such as
// "rhythmbox"), or, when that is empty, any other MPRIS player: the one the
// user listens to (PlayerChoice). Everything runs on the main thread; no call
// waits for the bus.
class MprisPlayer : public QObject, public PlayerSource {
    Q_OBJECT
public:
    // How many commands may be taken and not yet finished: a player that does
    // not answer (each call waits out its time-out) must not pile up a backlog.
    static constexpr int maxPendingCommands = 2;
    // How long choosing among players waits for their states, and how long a
    // player that did not answer in time is left out of the asking.
    static constexpr int stateQuestionTimeoutMs = 500;
    static constexpr qint64 silentPlayerPauseMs = 30000;
    // The code of a bus failure that has no word of its own.
    static constexpr qint64 otherBusError = -10000;

    // The bus must outlive the player.
    MprisPlayer(SourceID source, PlayerBus *bus, const QString &musicPlayer = {}, QObject *parent = nullptr);

    bool inFlight() const { return m_inFlight; }

    void poll(Completion completion) override;
    // Takes the command when fewer than maxPendingCommands are pending, or when
    // it is a volume or seek that replaces a waiting one of its kind; refuses
    // it as busy otherwise.
    std::optional<ControlRefusal> control(const QString &action, std::optional<int> value) override;
    int pendingCommands() const { return int(m_waitingCommands.size()) + (m_commandRunning ? 1 : 0); }
    void setOnChange(std::function<void()> handler) override { m_onChange = std::move(handler); }
    // The player's own name once a poll has learnt it, else the desktop
    // entry's name of the musicPlayer setting, else the source's.
    QString displayName() const override { return m_displayName; }
    // The cover the player names for the track while it still plays it: a
    // local file (read when the status read first saw it, since players hand
    // out temporary files that soon vanish).
    void fetchCover(const QString &trackId, CoverDone done) override;

    // The bus names that stand for a player, best first (the plain name before
    // its ".instance<PID>" siblings).
    static QStringList playerNames(SourceID source, const QString &musicPlayer, const QStringList &busNames);

private:
    void listed(const std::optional<QStringList> &names);
    void choose(const QStringList &players);
    void read(const QString &busName);
    void failed(PlayerBus::Error error, const QString &busName);
    void gotProperties(const QString &busName, const QVariantMap &properties);
    void learnIdentity(const QString &busName, std::function<void()> next);
    void keepCover(const QVariantMap &properties, std::function<void()> next);
    void readCoverFile(const QString &address, CoverDone done);
    void finish(const Track &track, bool running);
    QString name() const;
    QString failureText(PlayerFailure::Kind kind, qint64 code = 0) const;
    // Looked up once while Spotify is not running (the look searches every
    // applications folder and PATH), and again after it has run.
    bool spotifyInstalled();
    void reportedChange();
    void runNextCommand();
    void send(const PlayerCommand &command, std::function<void()> done);

    const SourceID m_source;
    PlayerBus *m_bus;
    const QString m_musicPlayer;
    QString m_desktopName;
    std::optional<bool> m_spotifyInstalled;
    QString m_displayName;

    bool m_inFlight = false;
    Completion m_completion;
    // Whether the player ran at the last poll; commands are refused otherwise.
    bool m_running = false;
    // The bus name the last poll read: commands and covers go there.
    QString m_target;
    bool m_changedWhilePolling = false;
    std::function<void()> m_onChange;

    // The music player's Identity by bus name ("" when it gives none), and
    // that of the player read last, kept after it quits.
    QHash<QString, QString> m_identities;
    QString m_musicIdentity;
    PlayerChoice m_choice;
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

    // Commands go to the player one at a time, the next once the last has
    // been answered.
    QList<PlayerCommand> m_waitingCommands;
    bool m_commandRunning = false;
};
