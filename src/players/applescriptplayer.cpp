/*
 * Reads one player's state and sends it commands by running scripts on a shared queue. poll() and
 * runNextCommand() post jobs there, and their results come back to the main thread through queued
 * calls. deliver() stores the running flag and the name from each poll, and control() relies on
 * both, so commands are refused until a poll has found the player running. Change reports from the
 * host reach the handler given to setOnChange(), held back while a poll is in flight. fetchData()
 * differs: it runs its script on the calling thread.
 */
#include "applescriptplayer.h"

#include "fieldlinereader.h"
#include "playerscripts.h"
#include "scriptqueue.h"
#include "usertexts.h"

#include <QCoreApplication>
#include <QPointer>

#include <variant>

namespace {

// Script error numbers that readState() handles one by one; other numbers end in its general
// branch.
constexpr qint64 noPermission = -1743;
constexpr qint64 timedOut = -1712;
constexpr qint64 applicationQuit = -600;
constexpr qint64 connectionInvalid = -609;

// One poll's questions to the host, answered from one look at the players.
class PollScope {
public:
    // Tying endPoll() to the destructor closes the poll on each early return in readState() and
    // fetchData().
    explicit PollScope(ScriptHost &host) : m_host(host) { m_host.beginPoll(); }
    ~PollScope() { m_host.endPoll(); }
    PollScope(const PollScope &) = delete;
    PollScope &operator=(const PollScope &) = delete;

private:
    ScriptHost &m_host;
};

// A missing number, or one of a type not listed, becomes 0. That equals none of the constants
// above, so the general error branch takes it.
qint64 errorNumber(const QVariant &number)
{
    switch (number.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return number.toLongLong();
    default:
        return 0;
    }
}

} // namespace

AppleScriptPlayer::AppleScriptPlayer(SourceID source, ScriptHost *host, ScriptQueue *queue, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_bundleID(bundleIDFor(source))
    , m_scriptSource(PlayerScripts::statusScript(source))
    , m_host(host)
    , m_queue(queue)
    , m_compiled(std::make_shared<Compiled>())
    , m_displayName(Sources::displayName(source))
{
    // The queued connection has the report handled from this object's event loop, whichever thread
    // emits it.
    connect(m_host, &ScriptHost::playerChanged, this, &AppleScriptPlayer::hostReportedChange, Qt::QueuedConnection);
}

AppleScriptPlayer::~AppleScriptPlayer() = default;

QString AppleScriptPlayer::bundleIDFor(SourceID source)
{
    return source == SourceID::music ? QStringLiteral("com.apple.Music") : QStringLiteral("com.spotify.client");
}

void AppleScriptPlayer::poll(Completion completion)
{
    // A call made while a poll is under way is dropped, and its completion is not called.
    if (m_inFlight)
        return;
    m_inFlight = true;
    // The job never touches the player: it reports back to the main thread,
    // where a player that is gone by then is simply not called.
    m_queue->post([self = QPointer<AppleScriptPlayer>(this), source = m_source, bundleID = m_bundleID,
                   scriptSource = m_scriptSource, host = m_host, compiled = m_compiled,
                   completion = std::move(completion)]() mutable {
        // The job shares ownership of the compiled script, so the cache survives a player deleted
        // during the run. The host is a plain pointer and must still exist here.
        const PollOutcome outcome = readState(source, bundleID, scriptSource, *host, *compiled);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), outcome, completion = std::move(completion)] {
                if (self)
                    self->deliver(outcome, completion);
            },
            Qt::QueuedConnection);
    });
}

// Works from its arguments alone, because it runs on the queue while the player belongs to the
// main thread. The outcome starts as an empty track that is not running, and each early return
// hands back what has been filled in so far.
AppleScriptPlayer::PollOutcome AppleScriptPlayer::readState(SourceID source, const QString &bundleID,
                                                            const QString &scriptSource, ScriptHost &host,
                                                            Compiled &compiled)
{
    PollOutcome out{Track::empty(source), false, Sources::displayName(source)};
    Track &track = out.track;
    const PollScope scope(host);
    // Asked after the run too: the run may be what shows the player's name.
    const auto nameNow = [&] {
        const QString own = host.playerName(bundleID);
        if (!own.isEmpty())
            out.name = own;
        return out.name;
    };
    const QString name = nameNow();

    if (!host.isInstalled(bundleID)) {
        track.error = name + QStringLiteral(" is not installed");
        return out;
    }
    if (host.runningCount(bundleID) <= 0)
        return out;
    // Set before the script runs, so a player that denies access or times out still counts as
    // running and control() keeps taking commands for it.
    out.running = true;
    track.state = TrackStates::unknown;

    // The script is compiled once and reused by later polls. A failed compilation leaves the
    // pointer null, so the next poll tries again.
    if (!compiled.script) {
        QString ignored;
        compiled.script = host.compile(scriptSource, &ignored);
        if (!compiled.script) {
            track.error = QStringLiteral("Could not prepare the ") + name + QStringLiteral(" script");
            return out;
        }
    }

    const ScriptResult result = host.run(*compiled.script);
    nameNow();
    if (result.error) {
        const qint64 number = errorNumber(result.error->number);
        if (number == noPermission) {
            track.error = UserTexts::busAccessDenied();
        } else if (number == timedOut) {
            track.error = out.name + QStringLiteral(" is not responding");
        } else if (number == applicationQuit || number == connectionInvalid) {
            // The player was running when runningCount() was asked, so it is treated as gone since
            // then: the state changes and no error text is set.
            track.state = TrackStates::notRunning;
            out.running = false;
        } else {
            const QVariant &message = result.error->message;
            // An empty message would leave the user with nothing to go on.
            if (message.typeId() == QMetaType::QString && !message.toString().isEmpty())
                track.error = message.toString();
            else
                track.error = UserTexts::playerError(number);
        }
        return out;
    }

    // Replaces the whole track, including the provisional unknown state set above.
    track = FieldLineReader::read(source, result.text);
    return out;
}

void AppleScriptPlayer::deliver(const PollOutcome &outcome, const Completion &completion)
{
    // Cleared before the callbacks below, because poll() would drop a call made from one of them
    // otherwise.
    m_inFlight = false;
    m_running = outcome.running;
    m_displayName = outcome.name;
    if (completion)
        completion(outcome.track);
    // A change reported while the poll ran may have come too late for it.
    if (m_changedWhilePolling) {
        // Several reports during one poll lead to a single call of the handler.
        m_changedWhilePolling = false;
        if (m_onChange)
            m_onChange();
    }
}

void AppleScriptPlayer::hostReportedChange(const QString &bundleID)
{
    if (!bundleID.isEmpty() && bundleID != m_bundleID)
        return;
    if (m_inFlight) {
        m_changedWhilePolling = true;
        return;
    }
    if (m_onChange)
        m_onChange();
}

void AppleScriptPlayer::setOnChange(std::function<void()> handler)
{
    m_onChange = std::move(handler);
}

std::optional<ControlRefusal> AppleScriptPlayer::control(const QString &action, std::optional<int> value)
{
    const QString &name = m_displayName;
    // This is what the last poll found, so a player started since then is refused until another
    // poll has been delivered.
    if (!m_running)
        return ControlRefusal{name + QStringLiteral(" is not running")};
    const auto built = PlayerScripts::command(m_source, action, value);
    if (const auto *refusal = std::get_if<PlayerScripts::Refusal>(&built))
        return ControlRefusal{refusal->error};
    const QString script = std::get<PlayerScripts::Command>(built).script;

    // Only the newest volume or position counts.
    if (action == QLatin1String("volume") || action == QLatin1String("seek")) {
        // The waiting command keeps its place and gets the new script: with another command
        // running, volumes 10, 20 and 30 in a row leave one waiting script, the one for 30. A
        // command already running is not in this list and is left alone.
        for (WaitingCommand &waiting : m_waitingCommands) {
            if (waiting.action == action) {
                waiting.script = script;
                return std::nullopt;
            }
        }
    }
    // One running and one waiting make 2, so a third is refused. Replacing comes before this check
    // because it adds nothing to the count.
    if (pendingCommands() >= maxPendingCommands)
        return ControlRefusal{name + QStringLiteral(" is busy"), true};
    m_waitingCommands.append({action, script});
    runNextCommand();
    return std::nullopt;
}

void AppleScriptPlayer::runNextCommand()
{
    if (m_commandRunning || m_waitingCommands.isEmpty())
        return;
    // From here the command is counted through this flag instead of the list, and a newer volume
    // or position can no longer replace it.
    m_commandRunning = true;
    m_queue->post([self = QPointer<AppleScriptPlayer>(this), host = m_host,
                   script = m_waitingCommands.takeFirst().script] {
        QString ignored;
        // A failure is not reported, as control() has already returned. The call back to the main
        // thread is still made, since without it m_commandRunning would stay set and no later
        // command would start.
        if (auto compiled = host->compile(script, &ignored))
            host->run(*compiled);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (!self)
                    return;
                self->m_commandRunning = false;
                self->runNextCommand();
            },
            Qt::QueuedConnection);
    });
}

std::optional<QByteArray> AppleScriptPlayer::fetchData(const QString &script) const
{
    return fetchData(*m_host, m_bundleID, script);
}

std::optional<QByteArray> AppleScriptPlayer::fetchData(ScriptHost &host, const QString &bundleID, const QString &script)
{
    const PollScope scope(host);
    if (host.runningCount(bundleID) <= 0)
        return std::nullopt;
    QString ignored;
    // Unlike the status script, this one is compiled anew on each call.
    const auto compiled = host.compile(script, &ignored);
    if (!compiled)
        return std::nullopt;
    const ScriptResult result = host.run(*compiled);
    if (result.error || result.isText || result.data.size() < 65)
        return std::nullopt;
    return result.data;
}
