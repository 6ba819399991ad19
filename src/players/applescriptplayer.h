#pragma once

#include "playersource.h"
#include "scripthost.h"
#include "sourceid.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <memory>

class ScriptQueue;

// Apple Music or Spotify, read and controlled by scripts run through a
// ScriptHost. All script work goes to the shared serial ScriptQueue; the
// main thread only starts work and receives results.
//
// Lifetime: the host must outlive the queue (whose destruction waits for the
// job under way); the players may go at any time.
class AppleScriptPlayer : public QObject, public PlayerSource {
    Q_OBJECT
public:
    AppleScriptPlayer(SourceID source, ScriptHost *host, ScriptQueue *queue, QObject *parent = nullptr);
    ~AppleScriptPlayer() override;

    SourceID source() const { return m_source; }
    QString bundleID() const { return m_bundleID; }
    QString scriptSource() const { return m_scriptSource; }
    bool inFlight() const { return m_inFlight; }
    ScriptQueue *queue() const { return m_queue; }

    static QString bundleIDFor(SourceID source);

    // How many commands may be taken and not yet finished: a player that does
    // not answer (each call waits out its time-out) must not pile up a backlog.
    static constexpr int maxPendingCommands = 2;

    // Main thread.
    void poll(Completion completion) override;
    // Takes the command when fewer than maxPendingCommands are pending, or when
    // it is a volume or seek that replaces a waiting one of its kind; refuses
    // it as busy ("<display name> is busy") otherwise.
    std::optional<ControlRefusal> control(const QString &action, std::optional<int> value) override;
    int pendingCommands() const { return int(m_waitingCommands.size()) + (m_commandRunning ? 1 : 0); }
    void setOnChange(std::function<void()> handler) override;
    // The player's own name once a poll has learnt it, else the source's.
    QString displayName() const override { return m_displayName; }

    // Runs a data-returning script and gives its bytes, or nothing when the
    // player is not running, the script fails or returns text or fewer than
    // 65 bytes. Blocks: call it from a job on queue().
    std::optional<QByteArray> fetchData(const QString &script) const;
    // The same for jobs that may outlive the player: they hold only the host.
    static std::optional<QByteArray> fetchData(ScriptHost &host, const QString &bundleID, const QString &script);
    ScriptHost *host() const { return m_host; }

private:
    // What the status script's job keeps between polls; touched on the queue only.
    struct Compiled {
        std::unique_ptr<ScriptHost::Script> script;
    };
    struct PollOutcome {
        Track track;
        bool running = false;
        QString name;
    };
    static PollOutcome readState(SourceID source, const QString &bundleID, const QString &scriptSource,
                                 ScriptHost &host, Compiled &compiled);
    void deliver(const PollOutcome &outcome, const Completion &completion);
    void hostReportedChange(const QString &bundleID);
    void runNextCommand();

    const SourceID m_source;
    const QString m_bundleID;
    const QString m_scriptSource;
    ScriptHost *m_host;
    ScriptQueue *m_queue;
    std::shared_ptr<Compiled> m_compiled;

    // Main thread only.
    QString m_displayName;
    bool m_inFlight = false;
    // Whether the player ran at the last poll; commands are refused otherwise,
    // since asking the player itself would block the main thread.
    bool m_running = false;
    bool m_changedWhilePolling = false;
    std::function<void()> m_onChange;
    // Commands go to the script queue one at a time, the next only when the
    // last has finished; so a poll asked for meanwhile runs before it, and
    // status reads are never stuck behind a row of commands.
    struct WaitingCommand {
        QString action;
        QString script;
    };
    QList<WaitingCommand> m_waitingCommands;
    bool m_commandRunning = false;
};
