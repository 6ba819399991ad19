// AppleScriptPlayer against a fake script host: what a poll delivers for each
// answer of the host, one poll at a time, commands, data scripts and the
// change-driven poll.

#include "applescriptplayer.h"
#include "controlanswers.h"
#include "fakescripthost.h"
#include "playerscripts.h"
#include "scriptqueue.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Makes a failed script result. Both parts are QVariants, so a row can pass a fraction, an invalid
// variant or a number in place of the message, as well as the usual integer and text.
ScriptResult error(QVariant number, QVariant message = {})
{
    ScriptResult r;
    r.error = ScriptResult::Error{std::move(number), std::move(message)};
    return r;
}

// The player gets pointers to the host and the queue, so it is declared last: members are
// destroyed in reverse order, and both must outlive it.
struct Fixture {
    FakeScriptHost host;
    ScriptQueue queue;
    AppleScriptPlayer player;
    explicit Fixture(SourceID source) : player(source, &host, &queue) {}

    // Polls once and waits for the delivered track ("(no delivery)" as state if none came).
    std::optional<Track> pollOnce()
    {
        std::optional<Track> got;
        player.poll([&got](const Track &t) { got = t; });
        // Waiting this way keeps the event loop turning for up to five seconds. Both ways out
        // return a filled optional, so callers may dereference the result unchecked, and a missing
        // delivery shows up as a wrong state in the comparison.
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 5000)) {
            Track none;
            none.state = QStringLiteral("(no delivery)");
            return none;
        }
        return got;
    }
};

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. Each test builds its own host, queue and player, so nothing carries over
// from one to the next.
class PlayerScriptedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pollOutcomes_data();
    void pollOutcomes();
    void compileFailureIsRetried();
    void playerNamesItself();
    void statusScriptIsCompiledOnce();
    void onePollAtATime();
    void commands();
    void commandsNeedARunningPlayer();
    void commandBacklog_data();
    void commandBacklog();
    void floodOfCommandsLeavesPollsFree();
    void fetchData_data();
    void fetchData();
    void changeStartsAPoll();
    void changeDuringPollPollsAgain();
    void playerGoneBeforeDelivery();
};

void PlayerScriptedTest::pollOutcomes_data()
{
    QTest::addColumn<SourceID>("source");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("running");
    QTest::addColumn<ScriptResult>("result");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("error"); // "-": none

    // The rows for an absent player use this good answer too. If the player ran the script anyway,
    // the state would come out as "paused" instead of "not_running".
    const ScriptResult ok = ScriptResult::fromText(QStringLiteral("paused"));
    QTest::addRow("not installed") << SourceID::spotify << false << 0 << ok << "not_running" << "Spotify is not installed";
    QTest::addRow("not running") << SourceID::music << true << 0 << ok << "not_running" << "-";
    QTest::addRow("answers") << SourceID::music << true << 1 << ok << "paused" << "-";
    QTest::addRow("two instances") << SourceID::music << true << 2 << ok << "paused" << "-";
    QTest::addRow("no text") << SourceID::music << true << 1 << ScriptResult() << "unknown" << "-";
    // The number is a qlonglong here and a plain int in the rows below, so both integer types have
    // to be recognised. The host's own text "denied" gives way to the fixed explanation.
    QTest::addRow("no permission") << SourceID::music << true << 1 << error(qlonglong(-1743), QStringLiteral("denied"))
                                   << "unknown"
                                   << "No permission. The session bus refused Lumasong's call to the player; "
                                      "check the sandbox Lumasong runs in or the D-Bus policy.";
    QTest::addRow("time-out") << SourceID::spotify << true << 1 << error(-1712) << "unknown" << "Spotify is not responding";
    // This number means the player has gone, which is an ordinary state and not a fault: the
    // message "gone" is dropped and the track carries no error.
    QTest::addRow("quit") << SourceID::music << true << 1 << error(-600, QStringLiteral("gone")) << "not_running" << "-";
    QTest::addRow("connection broke") << SourceID::spotify << true << 1 << error(-609) << "not_running" << "-";
    QTest::addRow("other with message") << SourceID::music << true << 1 << error(-10000, QStringLiteral("It broke"))
                                        << "unknown" << "It broke";
    QTest::addRow("other without message") << SourceID::music << true << 1 << error(-2741) << "unknown"
                                           << "Player error -2741";
    // QVariant would round 2.5 to 3 if simply asked for an int. The expected 0 shows that a number
    // which is not whole is treated like a missing one.
    QTest::addRow("number not whole") << SourceID::music << true << 1 << error(2.5) << "unknown" << "Player error 0";
    QTest::addRow("no number") << SourceID::music << true << 1 << error(QVariant()) << "unknown" << "Player error 0";
    // QVariant could turn 12 into the text "12", but only a real string counts as a message, so
    // the numbered fallback is expected.
    QTest::addRow("message not text") << SourceID::music << true << 1 << error(-50, 12) << "unknown" << "Player error -50";
}

void PlayerScriptedTest::pollOutcomes()
{
    QFETCH(SourceID, source);
    QFETCH(bool, installed);
    QFETCH(int, running);
    QFETCH(ScriptResult, result);
    QFETCH(QString, state);
    // Inside this function the fetched text hides the helper function of the same name.
    QFETCH(QString, error);

    Fixture f(source);
    f.host.installed = installed;
    f.host.running = running;
    f.host.result = result;
    const auto track = f.pollOnce();
    QVERIFY(track);
    QCOMPARE(track->source, Sources::rawValue(source));
    QCOMPARE(track->state, state);
    // An absent error becomes "-", which keeps it apart from an error that is present but empty.
    QCOMPARE(track->error.value_or(QStringLiteral("-")), error);
    // The in-flight mark must be cleared by the time the delivery arrives, whatever the outcome,
    // or the next poll would be skipped.
    QVERIFY(!f.player.inFlight());
    // Nothing was run for a player that is absent.
    QCOMPARE(f.host.runs.load(), installed && running > 0 ? 1 : 0);
}

void PlayerScriptedTest::compileFailureIsRetried()
{
    Fixture f(SourceID::music);
    f.host.compileFails = true;
    auto track = f.pollOnce();
    QCOMPARE(track->state, QStringLiteral("unknown"));
    QCOMPARE(track->error, std::optional<QString>(QStringLiteral("Could not prepare the Music player script")));

    f.host.compileFails = false;
    track = f.pollOnce();
    QCOMPARE(track->state, QStringLiteral("playing"));
    QVERIFY(!track->error);
    // The failed attempt counts as well: one compile that failed and one that worked. A failure
    // must not be remembered in place of a script.
    QCOMPARE(f.host.compiles.load(), 2);
}

// Messages and labels use the name the host knows for the player, kept from
// the last poll; without one, the source's own name.
void PlayerScriptedTest::playerNamesItself()
{
    Fixture f(SourceID::music);
    QCOMPARE(f.player.displayName(), QStringLiteral("Music player"));
    f.host.installed = false;
    QCOMPARE(f.pollOnce()->error, std::optional<QString>(QStringLiteral("Music player is not installed")));

    f.host.installed = true;
    f.host.name = QStringLiteral("Rhythmbox");
    // The new name has to be in use for the error of the very poll that learned it, not just from
    // the following one.
    f.host.result = error(-1712);
    QCOMPARE(f.pollOnce()->error, std::optional<QString>(QStringLiteral("Rhythmbox is not responding")));
    QCOMPARE(f.player.displayName(), QStringLiteral("Rhythmbox"));

    f.host.running = 0;
    // This poll is needed because control() judges by what the last poll found. The name learned
    // earlier must survive a poll that finds the player not running.
    f.pollOnce();
    QCOMPARE(said(f.player.control(QStringLiteral("play"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Rhythmbox is not running")));

    // A second fixture is needed: the first player already holds its compiled status script, so a
    // compile failure could no longer show there.
    Fixture fresh(SourceID::music);
    fresh.host.name = QStringLiteral("mpv Media Player");
    fresh.host.compileFails = true;
    QCOMPARE(fresh.pollOnce()->error, std::optional<QString>(QStringLiteral("Could not prepare the mpv Media Player script")));
}

void PlayerScriptedTest::statusScriptIsCompiledOnce()
{
    Fixture f(SourceID::spotify);
    for (int i = 0; i < 3; ++i)
        f.pollOnce();
    QCOMPARE(f.host.compiles.load(), 1);
    // Three polls give three runs of the same text from a single compile.
    QCOMPARE(f.host.ranScripts(), QStringList(3, PlayerScripts::statusScript(SourceID::spotify)));
}

void PlayerScriptedTest::onePollAtATime()
{
    Fixture f(SourceID::music);
    QSemaphore gate;
    f.host.gate = &gate;
    int delivered = 0;
    auto count = [&delivered](const Track &) { ++delivered; };
    f.player.poll(count);
    // The script must have started before the next ticks come, so that they really meet a poll in
    // flight.
    QTRY_COMPARE(f.host.runsStarted.load(), 1);
    // Two more ticks while the script still runs: skipped, not queued.
    f.player.poll(count);
    f.player.poll(count);
    QVERIFY(f.player.inFlight());
    // More permits than the one run needs, so a poll that was wrongly queued would run and be
    // counted below instead of hanging at the gate.
    gate.release(5);
    QTRY_COMPARE(delivered, 1);
    // Draining finishes the scripts and processing events then hands over any delivery still
    // posted. Only after both steps do the counts prove that nothing more was coming.
    f.queue.drain();
    QCoreApplication::processEvents();
    QCOMPARE(f.host.runs.load(), 1);
    QCOMPARE(delivered, 1);
    QVERIFY(!f.player.inFlight());
}

void PlayerScriptedTest::commands()
{
    Fixture f(SourceID::spotify);
    f.pollOnce(); // learns that the player runs
    QCOMPARE(f.player.control(QStringLiteral("next"), std::nullopt), std::nullopt);
    // The value is clamped to the range and not refused: 150 reaches the player as 100, as the
    // script text below shows.
    QCOMPARE(f.player.control(QStringLiteral("volume"), 150), std::nullopt);
    // This refusal and the next are decided before anything is queued, so the three runs counted
    // below are the status script, next and volume.
    QCOMPARE(said(f.player.control(QStringLiteral("seek"), std::nullopt)),
             std::optional<QString>(QStringLiteral("seek needs value=seconds")));
    QCOMPARE(said(f.player.control(QStringLiteral("stop"), std::nullopt)),
             std::optional<QString>(QStringLiteral("unknown action")));
    // Commands go to the queue one after the other, each once the last has run.
    QTRY_COMPARE(f.host.runs.load(), 3);
    const QStringList ran = f.host.ranScripts();
    QCOMPARE(ran.size(), 3);
    QCOMPARE(ran.at(1), QStringLiteral("with timeout of 3 seconds\ntell application \"Spotify\" to next track\nend timeout"));
    QCOMPARE(ran.at(2),
             QStringLiteral("with timeout of 3 seconds\ntell application \"Spotify\" to set sound volume to 100\nend timeout"));

    // A command the player rejects after it was queued is not reported.
    f.host.result = error(-1708, QStringLiteral("rejected"));
    // Empty means only that the command was accepted; its script runs later, when there is no
    // caller left to tell.
    QCOMPARE(f.player.control(QStringLiteral("play"), std::nullopt), std::nullopt);
    f.queue.drain();
}

void PlayerScriptedTest::commandsNeedARunningPlayer()
{
    Fixture f(SourceID::music);
    f.host.running = 0;
    // Before any poll, and after a poll that found it not running.
    QCOMPARE(said(f.player.control(QStringLiteral("play"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Music player is not running")));
    f.pollOnce();
    // "stop" is an unknown action, yet the answer is about the player: whether it runs is checked
    // before the action is looked at.
    QCOMPARE(said(f.player.control(QStringLiteral("stop"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Music player is not running")));
    // A player that quit mid-poll counts as not running too.
    f.host.running = 1;
    // The host says the player is running, but the status script fails as if it had quit. The
    // script's answer has to win.
    f.host.result = error(-600);
    f.pollOnce();
    QCOMPARE(said(f.player.control(QStringLiteral("play"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Music player is not running")));
    f.queue.drain();
    QCOMPARE(f.host.runs.load(), 1); // only the status script ran
}

// The rows rest on a limit of two pending commands: one already handed to the queue and one
// waiting behind it. Only the waiting one can be replaced.
void PlayerScriptedTest::commandBacklog_data()
{
    // Commands as "action" or "action value"; answers: "taken" or "busy";
    // ran: the commands that reached the player, in order.
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("ran");
    QTest::addRow("two taken, then busy") << QStringList{"playpause", "next", "playpause", "pause"}
                                          << QStringList{"taken", "taken", "busy", "busy"}
                                          << QStringList{"playpause", "next"};
    // "next" goes to the player and volume 10 waits. 20 takes the place of 10, play finds no room,
    // and 30 takes the place of 20. Replacing needs no extra place, so it is accepted even when
    // the backlog is full.
    QTest::addRow("newer volume replaces the waiting one")
        << QStringList{"next", "volume 10", "volume 20", "play", "volume 30"}
        << QStringList{"taken", "taken", "taken", "busy", "taken"} << QStringList{"next", "volume 30"};
    QTest::addRow("newer seek replaces the waiting one") << QStringList{"next", "seek 5", "seek 90"}
                                                         << QStringList{"taken", "taken", "taken"}
                                                         << QStringList{"next", "seek 90"};
    // Volume 10 is already with the player and must run. 20 waits and is replaced by 30, so 10 and
    // 30 are what the player sees.
    QTest::addRow("the running volume is not replaced") << QStringList{"volume 10", "volume 20", "volume 30"}
                                                        << QStringList{"taken", "taken", "taken"}
                                                        << QStringList{"volume 10", "volume 30"};
    // Two steps of 5 mean 10 in all. Letting the second replace the first would lose 5 without a
    // word, so it is answered with busy.
    QTest::addRow("seeks by a distance add up, so none replaces another")
        << QStringList{"next", "seekby 5", "seekby 5"} << QStringList{"taken", "taken", "busy"}
        << QStringList{"next", "seekby 5"};
    // Both refused commands come while "next" is held. Had either taken the waiting place, "pause"
    // would be busy.
    QTest::addRow("a refused command takes no place") << QStringList{"next", "stop", "volume", "pause"}
                                                      << QStringList{"taken", "unknown action", "volume needs value=0..100", "taken"}
                                                      << QStringList{"next", "pause"};
}

void PlayerScriptedTest::commandBacklog()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, ran);
    // Splits "volume 10" into the action and 10; a lone word such as "next" gets no value at all,
    // which is not the same as 0.
    const auto parse = [](const QString &command) {
        const QStringList words = command.split(QLatin1Char(' '));
        return qMakePair(words.first(), words.size() > 1 ? std::optional<int>(words.at(1).toInt()) : std::nullopt);
    };

    Fixture f(SourceID::music);
    // This poll comes before the gate is set: it must run freely, since commands are refused until
    // a poll has found the player running.
    f.pollOnce();
    QSemaphore gate;
    f.host.gate = &gate; // the player holds every command until the test lets it go
    for (int i = 0; i < commands.size(); ++i) {
        const auto [action, value] = parse(commands.at(i));
        const auto refusal = f.player.control(action, value);
        const QString answer = !refusal ? QStringLiteral("taken") : refusal->busy ? QStringLiteral("busy") : refusal->error;
        QCOMPARE(answer, answers.at(i));
        if (refusal && refusal->busy)
            QCOMPARE(refusal->error, QStringLiteral("Music player is busy"));
        QVERIFY(f.player.pendingCommands() <= AppleScriptPlayer::maxPendingCommands);
    }
    // One permit for each command expected to run. If a replaced command still ran, the permits
    // would run out and the pending count would not reach 0.
    gate.release(int(ran.size()));
    // This wait comes before the drain because a waiting command enters the queue only once the
    // one before it has finished; draining first could miss it.
    QTRY_COMPARE(f.player.pendingCommands(), 0);
    f.queue.drain();

    // The poll that opened the test is the first run on record.
    QStringList expected{PlayerScripts::statusScript(SourceID::music)};
    for (const QString &command : std::as_const(ran)) {
        const auto [action, value] = parse(command);
        // std::get throws if the builder refuses the command, so a wrong row fails here instead of
        // adding an empty script.
        expected << std::get<PlayerScripts::Command>(PlayerScripts::command(SourceID::music, action, value)).script;
    }
    QCOMPARE(f.host.ranScripts(), expected);
    // Once the player has caught up it takes commands again.
    f.host.gate = nullptr;
    QCOMPARE(f.player.control(QStringLiteral("next"), std::nullopt), std::nullopt);
}

void PlayerScriptedTest::floodOfCommandsLeavesPollsFree()
{
    Fixture f(SourceID::spotify);
    f.pollOnce();
    QSemaphore gate;
    f.host.gate = &gate;
    const FloodAnswers answers = floodWith(f.player, QStringLiteral("playpause"), 3000, QStringLiteral("Spotify is busy"));
    QCOMPARE(answers.taken, AppleScriptPlayer::maxPendingCommands);
    // With room for two, 2 of the 3000 are taken and 2998 are busy.
    QCOMPARE(answers.busy, 3000 - AppleScriptPlayer::maxPendingCommands);

    // A status read asked for while the commands wait runs before the next of them.
    QTRY_COMPARE(f.host.runsStarted.load(), 2); // the first poll, then the first command, held
    std::optional<Track> polled;
    f.player.poll([&polled](const Track &t) { polled = t; });
    // One permit each for the held command, the status read and the second command.
    gate.release(3);
    QTRY_VERIFY(polled.has_value());
    QTRY_COMPARE(f.player.pendingCommands(), 0);
    f.queue.drain();
    const QString status = PlayerScripts::statusScript(SourceID::spotify);
    const QString playpause =
        std::get<PlayerScripts::Command>(PlayerScripts::command(SourceID::spotify, QStringLiteral("playpause"), std::nullopt))
            .script;
    // The second command was accepted before the poll was asked for but runs after it. That works
    // because only one command at a time sits in the queue, so a poll waits for one command at
    // most.
    QCOMPARE(f.host.ranScripts(), (QStringList{status, playpause, status, playpause}));
}

void PlayerScriptedTest::fetchData_data()
{
    QTest::addColumn<int>("running");
    QTest::addColumn<bool>("compileFails");
    QTest::addColumn<ScriptResult>("result");
    QTest::addColumn<bool>("hasData");
    const QByteArray picture(65, 'x');
    QTest::addRow("65 bytes") << 1 << false << ScriptResult::fromData(picture) << true;
    // Together with the row above this pins the limit: data must be longer than 64 bytes to count
    // as a picture.
    QTest::addRow("64 bytes") << 1 << false << ScriptResult::fromData(picture.left(64)) << false;
    // 80 characters would pass the length limit, so it is the kind of result that rules this one
    // out.
    QTest::addRow("text result") << 1 << false << ScriptResult::fromText(QString(80, QLatin1Char('a'))) << false;
    QTest::addRow("empty text") << 1 << false << ScriptResult::fromText(QString()) << false;
    QTest::addRow("error") << 1 << false << ScriptResult::failure(-1728) << false;
    QTest::addRow("does not compile") << 1 << true << ScriptResult::fromData(picture) << false;
    QTest::addRow("not running") << 0 << false << ScriptResult::fromData(picture) << false;
}

void PlayerScriptedTest::fetchData()
{
    QFETCH(int, running);
    QFETCH(bool, compileFails);
    QFETCH(ScriptResult, result);
    QFETCH(bool, hasData);
    Fixture f(SourceID::music);
    f.host.running = running;
    f.host.compileFails = compileFails;
    f.host.result = result;
    std::optional<QByteArray> got;
    const QString script = PlayerScripts::musicArtworkScript(QStringLiteral("ID1"));
    // The fetch runs as a job on the queue, and the drain waits for it, so capturing locals by
    // reference holds. No poll comes first: unlike control(), fetchData() does not depend on one.
    f.queue.post([&] { got = f.player.fetchData(script); });
    f.queue.drain();
    QCOMPARE(got.has_value(), hasData);
    if (hasData)
        QCOMPARE(*got, result.data);
    // Data scripts are never cached.
    f.queue.post([&] { got = f.player.fetchData(script); });
    f.queue.drain();
    // Two fetches mean two compiles, and failed attempts count too. For a player that is not
    // running, nothing is even compiled.
    QCOMPARE(f.host.compiles.load(), running > 0 ? 2 : 0);
}

void PlayerScriptedTest::changeStartsAPoll()
{
    Fixture f(SourceID::music);
    int changes = 0;
    f.player.setOnChange([&changes] { ++changes; });
    // A report with no player named concerns every player, so it must get through here as well as
    // for Spotify in the next test.
    f.host.reportChange(QString());
    QTRY_COMPARE(changes, 1);
    f.host.reportChange(QStringLiteral("com.apple.Music"));
    QTRY_COMPARE(changes, 2);
    // Another player's change is not ours.
    f.host.reportChange(QStringLiteral("com.spotify.client"));
    // That nothing happens cannot be waited for, so the test allows a fixed time for a wrong
    // callback to arrive.
    QTest::qWait(50);
    QCOMPARE(changes, 2);
}

void PlayerScriptedTest::changeDuringPollPollsAgain()
{
    Fixture f(SourceID::spotify);
    QSemaphore gate;
    f.host.gate = &gate;
    int changes = 0;
    f.player.setOnChange([&changes] { ++changes; });
    int delivered = 0;
    f.player.poll([&delivered](const Track &) { ++delivered; });
    QTRY_COMPARE(f.host.runsStarted.load(), 1);
    f.host.reportChange(QString());
    // Two reports during one poll must end in a single callback, since one fresh poll covers both.
    f.host.reportChange(QString());
    QTest::qWait(50);
    QCOMPARE(changes, 0); // held back while the poll runs
    gate.release();
    QTRY_COMPARE(delivered, 1);
    QTRY_COMPARE(changes, 1); // once, after the delivery
    // Leaves time for a second callback, which would appear if the held reports were counted one
    // by one.
    QTest::qWait(50);
    QCOMPARE(changes, 1);
}

void PlayerScriptedTest::playerGoneBeforeDelivery()
{
    // No fixture here: the player has to go while the host and the queue live on, so it gets a
    // scope of its own.
    FakeScriptHost host;
    ScriptQueue queue;
    QSemaphore gate;
    host.gate = &gate;
    bool called = false;
    {
        AppleScriptPlayer player(SourceID::music, &host, &queue);
        player.poll([&called](const Track &) { called = true; });
        // The script must be running when the scope ends; otherwise the player could go before
        // there was any result to deliver.
        QTRY_COMPARE(host.runsStarted.load(), 1);
    }
    // The script is let go only after the player is destroyed. A destructor that waited for the
    // running script would therefore hang this test.
    gate.release();
    queue.drain();
    // Draining completes the script, and this wait turns the event loop so that a delivery posted
    // by then would be seen.
    QTest::qWait(50);
    QVERIFY(!called);
}

// Runs the tests under a QCoreApplication, without a GUI; its event loop is what the waits above
// turn.
QTEST_GUILESS_MAIN(PlayerScriptedTest)
#include "tst_playerscripted.moc"
