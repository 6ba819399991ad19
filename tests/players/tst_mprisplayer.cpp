// MprisPlayer over a fake bus: what a poll delivers for each answer of the
// bus, one poll at a time, commands and their backlog, covers, and the
// change-driven poll.

#include "controlanswers.h"
#include "support/fakeplayerbus.h"
#include "mprisplayer.h"

#include <QTemporaryDir>
#include <QTest>

// Drives an MprisPlayer against a fake bus whose names, property maps and failures the test sets,
// then judges it by the delivered Track, the answer of control() and the calls the bus recorded. A
// poll delivers through the event loop, so the tests wait for it instead of reading a result.
// Commands are accepted after a poll has found the player running, which is why command tests poll
// first and then clear the recorded calls. Setting holdReads or holdCommands freezes answers
// midway and release() lets them go, which makes the moments in between testable. The metatype
// below lets a data column carry an optional bus error.
Q_DECLARE_METATYPE(std::optional<PlayerBus::Error>)

namespace {

const QString local = QStringLiteral("org.mpris.MediaPlayer2.local");
const QString spotifyName = QStringLiteral("org.mpris.MediaPlayer2.spotify");

// Times are in microseconds: a 30 s track standing at 5 s. The seek rows in commands_data are
// worked out from these two numbers and from the id /t/1, so changing them here changes the calls
// expected there.
QVariantMap paused(const QString &title = QStringLiteral("Song"))
{
    return {{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")},
            {QStringLiteral("Metadata"),
             QVariantMap{{QStringLiteral("mpris:trackid"), QStringLiteral("/t/1")},
                         {QStringLiteral("xesam:title"), title},
                         {QStringLiteral("mpris:length"), qlonglong(30000000)}}},
            {QStringLiteral("Position"), qlonglong(5000000)}};
}

struct Fixture {
    // Declared before the player, which gets its address: members are built in this order and
    // destroyed in reverse, so the bus outlives the player.
    FakePlayerBus bus;
    MprisPlayer player;
    explicit Fixture(SourceID source = SourceID::music, const QString &musicPlayer = {})
        : player(source, &bus, musicPlayer)
    {
        // The name has to belong to the source under test, because a Spotify name is not taken for
        // the music player.
        const QString name = source == SourceID::spotify ? spotifyName : local;
        bus.names = QStringList{name};
        bus.properties.insert(name, paused());
    }

    // Polls once and waits for the delivered track ("(no delivery)" as error if none came).
    Track pollOnce()
    {
        // Stays empty until the callback runs, which tells "nothing delivered" apart from a
        // delivered Track that happens to be blank.
        std::optional<Track> got;
        player.poll([&got](const Track &t) { got = t; });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 5000)) {
            // QVERIFY cannot be used here, since it returns without a value and this method must
            // return a Track. The time-out therefore travels as an error text, which a caller
            // comparing the error will show.
            Track none;
            none.error = QStringLiteral("(no delivery)");
            return none;
        }
        return *got;
    }
};

} // namespace

// Qt runs initTestCase first, and before a test with a namesake ending in _data it runs that one
// to fill the table; the test body then runs once per row. No player or bus is shared between
// tests, so they do not depend on their order.
class MprisPlayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pollOutcomes_data();
    void pollOutcomes();
    void playerNamesItself();
    void onePollAtATime();
    void commands_data();
    void commands();
    void commandsNeedARunningPlayer();
    void commandBacklog_data();
    void commandBacklog();
    void floodOfCommandsLeavesPollsFree();
    void covers();
    void changeStartsAPoll();
    void changeDuringPollPollsAgain();
    void playerGoneBeforeDelivery();

private:
    // A member and not a local, because the environment points at this folder for the whole run
    // and QTemporaryDir deletes it when destroyed.
    QTemporaryDir m_empty;
};

void MprisPlayerTest::initTestCase()
{
    // Nothing on this machine says Spotify is installed.
    qputenv("XDG_DATA_HOME", m_empty.path().toUtf8());
    // Data folders and PATH both lead to the empty folder, so neither a desktop entry nor an
    // executable found there can change the "not installed" rows from one machine to the next.
    qputenv("XDG_DATA_DIRS", m_empty.path().toUtf8());
    qputenv("PATH", m_empty.path().toUtf8());
}

void MprisPlayerTest::pollOutcomes_data()
{
    QTest::addColumn<SourceID>("source");
    // False leaves the bus reachable with no player name on it.
    QTest::addColumn<bool>("onBus");
    QTest::addColumn<std::optional<PlayerBus::Error>>("failure");
    // Whether the name still has an owner once the read has failed. It decides what a time-out
    // means, as the two time-out rows show.
    QTest::addColumn<bool>("owned");
    QTest::addColumn<PlayState>("state");
    QTest::addColumn<QString>("error"); // "-": none
    QTest::addColumn<bool>("running");

    // An empty optional: the bus answers without a failure.
    const std::optional<PlayerBus::Error> ok;
    using E = PlayerBus::Error;
    // This row and the next both find no player on the bus. Spotify reports an error because no
    // trace of it is installed, while the music player is plainly not running and carries no
    // error.
    QTest::addRow("not installed") << SourceID::spotify << false << ok << true << PlayState::notRunning
                                   << "Spotify is not installed" << false;
    QTest::addRow("not running") << SourceID::music << false << ok << true << PlayState::notRunning << "-" << false;
    QTest::addRow("answers") << SourceID::music << true << ok << true << PlayState::paused << "-" << true;
    QTest::addRow("spotify answers") << SourceID::spotify << true << ok << true << PlayState::paused << "-" << true;
    QTest::addRow("quit before answering") << SourceID::music << true << std::optional(E::gone) << true << PlayState::notRunning
                                           << "-" << false;
    // Losing the connection counts like a player that quit: no error text, and commands are
    // refused afterwards.
    QTest::addRow("bus went away") << SourceID::spotify << true << std::optional(E::disconnected) << true
                                   << PlayState::notRunning << "-" << false;
    // Still owned after the time-out means the player is there but stuck, so the state is unknown
    // with an error and commands are still taken. In the next row the name has lost its owner, and
    // the same time-out becomes an ordinary "not running".
    QTest::addRow("time-out") << SourceID::spotify << true << std::optional(E::noReply) << true << PlayState::unknown
                              << "Spotify is not responding" << true;
    QTest::addRow("time-out, then gone") << SourceID::music << true << std::optional(E::noReply) << false
                                         << PlayState::notRunning << "-" << false;
    // A refused call proves that something is there to refuse for, so the player counts as running
    // although nothing could be read from it.
    QTest::addRow("denied") << SourceID::music << true << std::optional(E::denied) << true << PlayState::unknown
                            << "No permission. The session bus refused Lumasong's call to the player; "
                               "check the sandbox Lumasong runs in or the D-Bus policy."
                            << true;
    QTest::addRow("other failure") << SourceID::music << true << std::optional(E::other) << true << PlayState::unknown
                                   << "Player error -10000" << true;
}

void MprisPlayerTest::pollOutcomes()
{
    QFETCH(SourceID, source);
    QFETCH(bool, onBus);
    QFETCH(std::optional<PlayerBus::Error>, failure);
    QFETCH(bool, owned);
    QFETCH(PlayState, state);
    QFETCH(QString, error);
    QFETCH(bool, running);

    Fixture f(source);
    // A lone unique name is a bus without players. That differs from the missing name list at the
    // end of this test, which stands for having no bus.
    if (!onBus)
        f.bus.names = QStringList{QStringLiteral(":1.1")};
    f.bus.failure = failure;
    f.bus.owned = owned;
    const Track track = f.pollOnce();
    // The source is filled in for failures too, so a receiver can tell whose outcome it got.
    QCOMPARE(track.source, std::optional(source));
    QCOMPARE(track.state, state);
    QCOMPARE(track.error.value_or(QStringLiteral("-")), error);
    QVERIFY(!f.player.inFlight());
    // Whether the player runs is not asked of the bus again here; control() answers from what the
    // poll just learned. An empty optional means the command was taken, hence the negation in the
    // comparison.
    const auto refusal = f.player.control(QStringLiteral("play"), std::nullopt);
    QCOMPARE(!refusal, running);
    // One look at the bus per poll.
    QCOMPARE(f.bus.count(QStringLiteral("ListNames")), 1);

    // Without a bus at all neither player counts as installed.
    Fixture noBus(source);
    noBus.bus.names.reset();
    QCOMPARE(noBus.pollOnce().error,
             std::optional<QString>(Sources::displayName(source) + QStringLiteral(" is not installed")));
}

// Messages and labels use the player's Identity, asked once per bus name and
// kept after the player quits; before that the desktop entry of the
// musicPlayer setting; else the source's own name.
void MprisPlayerTest::playerNamesItself()
{
    Fixture f;
    QCOMPARE(f.player.displayName(), QStringLiteral("Music player"));
    // The stray spaces and the line break must not reach a label: the ends are trimmed and the
    // break becomes a single space.
    f.bus.identities.insert(local, QStringLiteral(" Rhythmbox\n(GNOME) "));
    f.pollOnce();
    // The second poll is what gives the count of one below its meaning: it must reuse the Identity
    // fetched by the first.
    f.pollOnce();
    QCOMPARE(f.player.displayName(), QStringLiteral("Rhythmbox (GNOME)"));
    QCOMPARE(f.bus.count(QStringLiteral("Get ") + local + QStringLiteral(" Identity")), 1);

    // The name was learned while the player still answered, so it can appear in the message about
    // the player not answering.
    f.bus.failure = PlayerBus::Error::noReply;
    QCOMPARE(f.pollOnce().error, std::optional<QString>(QStringLiteral("Rhythmbox (GNOME) is not responding")));
    f.bus.failure.reset();
    // An empty list, so this poll finds the bus but no player, and the remembered name has to
    // outlast that.
    f.bus.names = QStringList{};
    f.pollOnce();
    QCOMPARE(said(f.player.control(QStringLiteral("play"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Rhythmbox (GNOME) is not running")));

    // Spotify keeps its name.
    Fixture spotify(SourceID::spotify);
    // The fake offers a different Identity on purpose, to show that it does not replace the fixed
    // name.
    spotify.bus.identities.insert(spotifyName, QStringLiteral("Spotify Premium"));
    spotify.pollOnce();
    QCOMPARE(spotify.player.displayName(), QStringLiteral("Spotify"));
}

void MprisPlayerTest::onePollAtATime()
{
    Fixture f;
    f.bus.holdReads = true;
    int delivered = 0;
    auto count = [&delivered](const Track &) { ++delivered; };
    f.player.poll(count);
    // Waits until the read has really reached the bus; the extra polls below then surely fall into
    // a running one.
    QTRY_COMPARE(f.bus.held(), 1);
    // Two more ticks while the player has not answered: skipped, not queued.
    f.player.poll(count);
    f.player.poll(count);
    QVERIFY(f.player.inFlight());
    // Switched off before the release, so a poll that had been queued by mistake would be answered
    // and counted instead of staying stuck unseen.
    f.bus.holdReads = false;
    f.bus.release();
    QTRY_COMPARE(delivered, 1);
    // Gives a wrongly queued second delivery time to arrive. Without the pause the count of one
    // would hold simply because it was checked too early.
    QTest::qWait(50);
    QCOMPARE(delivered, 1);
    QCOMPARE(f.bus.count(QStringLiteral("GetAll")), 1);
    QVERIFY(!f.player.inFlight());
}

void MprisPlayerTest::commands_data()
{
    // The call the player gets for an action (after the reads a seek needs).
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::optional<int>>("value");
    // An invalid QVariant removes the id from the metadata; a valid one replaces it.
    QTest::addColumn<QVariant>("trackId"); // none: the player names no track
    QTest::addColumn<QString>("sent");
    const std::optional<int> none;
    const QVariant path(QStringLiteral("/t/1"));
    const QString name = local;
    QTest::addRow("playpause") << "playpause" << none << path << "PlayPause " + name;
    QTest::addRow("play") << "play" << none << path << "Play " + name;
    QTest::addRow("pause") << "pause" << none << path << "Pause " + name;
    QTest::addRow("next") << "next" << none << path << "Next " + name;
    QTest::addRow("prev") << "prev" << none << path << "Previous " + name;
    // The value is a percentage limited to 0..100 and sent as a fraction: 150 becomes 100 and goes
    // out as 1, while 40 goes out as 0.4.
    QTest::addRow("volume 150") << "volume" << std::optional<int>(150) << path << "Set " + name + " Volume 1";
    QTest::addRow("volume 40") << "volume" << std::optional<int>(40) << path << "Set " + name + " Volume 0.4";
    // Seconds become microseconds and the sign is kept, so -10 is sent as -10000000.
    QTest::addRow("seekby -10") << "seekby" << std::optional<int>(-10) << path << "Seek " + name + " -10000000";
    QTest::addRow("seek 10") << "seek" << std::optional<int>(10) << path << "SetPosition " + name + " /t/1 10000000";
    // The target is held one second before the end of the track: 1000 s in a 30 s track becomes 29
    // s, or 29000000.
    QTest::addRow("seek past the end") << "seek" << std::optional<int>(1000) << path
                                       << "SetPosition " + name + " /t/1 29000000";
    // Without a usable track id the seek goes by the distance from where the player is.
    QTest::addRow("seek, no track id") << "seek" << std::optional<int>(10) << QVariant() << "Seek " + name + " 5000000";
    // SetPosition needs an object path, which "spotify:1" is not, so a relative Seek is sent
    // instead. The player stands at 5 s and should go to 1 s, which makes -4 s, or -4000000.
    QTest::addRow("seek, track id no path") << "seek" << std::optional<int>(1) << QVariant(QStringLiteral("spotify:1"))
                                            << "Seek " + name + " -4000000";
}

void MprisPlayerTest::commands()
{
    QFETCH(QString, action);
    QFETCH(std::optional<int>, value);
    QFETCH(QVariant, trackId);
    QFETCH(QString, sent);
    Fixture f;
    QVariantMap props = paused();
    // toMap() gives a copy, so the changed metadata has to be inserted into the properties again
    // before the poll reads them.
    QVariantMap meta = props.value(QStringLiteral("Metadata")).toMap();
    if (trackId.isValid())
        meta.insert(QStringLiteral("mpris:trackid"), trackId);
    else
        meta.remove(QStringLiteral("mpris:trackid"));
    props.insert(QStringLiteral("Metadata"), meta);
    f.bus.properties.insert(local, props);
    f.pollOnce(); // learns that the player runs, and which one
    f.bus.calls.clear();
    QCOMPARE(f.player.control(action, value), std::nullopt);
    // control() returns once the command is queued. The call can be compared when nothing is
    // pending any more.
    QTRY_COMPARE(f.player.pendingCommands(), 0);
    // Just the last call is compared, because a seek reads the player first and those reads are
    // recorded as well.
    QCOMPARE(f.bus.calls.last(), sent);

    // Refusals name why; a command the player rejects later is not reported.
    QCOMPARE(said(f.player.control(QStringLiteral("seek"), std::nullopt)),
             std::optional<QString>(QStringLiteral("seek needs value=seconds")));
    QCOMPARE(said(f.player.control(QStringLiteral("stop"), std::nullopt)),
             std::optional<QString>(QStringLiteral("unknown action")));
    f.bus.failure = PlayerBus::Error::other;
    // The command is taken before the bus has answered, so its failure cannot show up in this
    // result. What matters is that the failed command leaves the backlog, or it would block a
    // place for good.
    QCOMPARE(f.player.control(QStringLiteral("next"), std::nullopt), std::nullopt);
    QTRY_COMPARE(f.player.pendingCommands(), 0);
}

void MprisPlayerTest::commandsNeedARunningPlayer()
{
    Fixture f;
    // Before any poll, and after a poll that found it not running.
    QCOMPARE(said(f.player.control(QStringLiteral("play"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Music player is not running")));
    f.bus.names = QStringList{};
    f.pollOnce();
    // "stop" is not a known action, yet the refusal names the player: running is checked before
    // the action is looked at.
    QCOMPARE(said(f.player.control(QStringLiteral("stop"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Music player is not running")));
    // A player that quit mid-poll counts as not running too.
    f.bus.names = QStringList{local};
    f.bus.failure = PlayerBus::Error::gone;
    f.pollOnce();
    QCOMPARE(said(f.player.control(QStringLiteral("play"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Music player is not running")));
    QCOMPARE(f.bus.count(QStringLiteral("Play")), 0);
}

void MprisPlayerTest::commandBacklog_data()
{
    // Commands as "action" or "action value"; answers: "taken" or "busy";
    // sent: the calls that reached the player, in order.
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("sent");
    // Starts with the space that separates the method from the bus name in a recorded call.
    const QString n = QLatin1Char(' ') + local;
    // One command runs at the player and one waits behind it. That fills both places, so the third
    // and fourth are turned away.
    QTest::addRow("two taken, then busy") << QStringList{"playpause", "next", "playpause", "pause"}
                                          << QStringList{"taken", "taken", "busy", "busy"}
                                          << QStringList{"PlayPause" + n, "Next" + n};
    // "next" runs and volume 10 waits. Volume 20 takes over that place, "play" finds no room, and
    // volume 30 replaces 20 even though the backlog is full. The player sees Next and a single
    // Volume of 0.3.
    QTest::addRow("newer volume replaces the waiting one")
        << QStringList{"next", "volume 10", "volume 20", "play", "volume 30"}
        << QStringList{"taken", "taken", "taken", "busy", "taken"}
        << QStringList{"Next" + n, "Set" + n + " Volume 0.3"};
    QTest::addRow("newer seek replaces the waiting one") << QStringList{"next", "seek 5", "seek 9"}
                                                         << QStringList{"taken", "taken", "taken"}
                                                         << QStringList{"Next" + n, "SetPosition" + n + " /t/1 9000000"};
    // Volume 10 is already with the player and cannot be taken back. Volume 20 waits and is
    // replaced by 30, so 0.1 and 0.3 are sent.
    QTest::addRow("the running volume is not replaced") << QStringList{"volume 10", "volume 20", "volume 30"}
                                                        << QStringList{"taken", "taken", "taken"}
                                                        << QStringList{"Set" + n + " Volume 0.1", "Set" + n + " Volume 0.3"};
    // Replacing would lose distance: two steps of 5 s mean 10 s. The second seekby is therefore
    // refused as busy instead of overwriting the first.
    QTest::addRow("seeks by a distance add up, so none replaces another")
        << QStringList{"next", "seekby 5", "seekby 5"} << QStringList{"taken", "taken", "busy"}
        << QStringList{"Next" + n, "Seek" + n + " 5000000"};
    // If "stop" or the volume without a value used up a place, "pause" would come back as busy.
    QTest::addRow("a refused command takes no place") << QStringList{"next", "stop", "volume", "pause"}
                                                      << QStringList{"taken", "unknown action", "volume needs value=0..100", "taken"}
                                                      << QStringList{"Next" + n, "Pause" + n};
}

void MprisPlayerTest::commandBacklog()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, sent);
    const auto parse = [](const QString &command) {
        const QStringList words = command.split(QLatin1Char(' '));
        // A lone word gives no value, which is how the table expresses "volume" without one.
        return qMakePair(words.first(), words.size() > 1 ? std::optional<int>(words.at(1).toInt()) : std::nullopt);
    };

    Fixture f;
    f.pollOnce();
    f.bus.calls.clear();
    f.bus.holdCommands = true; // the player holds every command until the test lets it go
    for (int i = 0; i < commands.size(); ++i) {
        const auto [action, value] = parse(commands.at(i));
        const auto refusal = f.player.control(action, value);
        // Folds the three outcomes into one word or text, so a row can list them side by side; a
        // refusal that is not "busy" shows its own message.
        const QString answer = !refusal ? QStringLiteral("taken") : refusal->busy ? QStringLiteral("busy") : refusal->error;
        QCOMPARE(answer, answers.at(i));
        if (refusal && refusal->busy)
            QCOMPARE(refusal->error, QStringLiteral("Music player is busy"));
        QVERIFY(f.player.pendingCommands() <= MprisPlayer::maxPendingCommands);
    }
    // One release is not enough. Holding stays switched on, so the next command is sent and held
    // in turn; the short wait lets the event loop bring it to the bus.
    while (f.player.pendingCommands() > 0) {
        QTest::qWait(10);
        f.bus.release();
    }
    // A seek to a position reads the player before it is sent. Those reads are not commands and
    // are dropped from the comparison.
    f.bus.calls.removeIf([](const QString &c) { return c.startsWith(QLatin1String("GetAll")); });
    QCOMPARE(f.bus.calls, sent);
    // Once the player has caught up it takes commands again.
    f.bus.holdCommands = false;
    QCOMPARE(f.player.control(QStringLiteral("next"), std::nullopt), std::nullopt);
}

void MprisPlayerTest::floodOfCommandsLeavesPollsFree()
{
    Fixture f(SourceID::spotify);
    f.pollOnce();
    f.bus.holdCommands = true;
    // The 3000 commands arrive while the first is still held, so the count taken is exactly the
    // size of the backlog.
    const FloodAnswers answers = floodWith(f.player, QStringLiteral("playpause"), 3000, QStringLiteral("Spotify is busy"));
    QCOMPARE(answers.taken, MprisPlayer::maxPendingCommands);
    QCOMPARE(answers.busy, 3000 - MprisPlayer::maxPendingCommands);
    // The other accepted command waits inside the player object and has not reached the bus.
    QCOMPARE(f.bus.count(QStringLiteral("PlayPause")), 1); // one at a time

    // A status read asked for while the commands wait is answered at once.
    QCOMPARE(f.pollOnce().state, PlayState::paused);
    f.bus.release();
    // After the first answer the waiting command goes out and is held too, hence a second release.
    // Two PlayPause calls in the end show that none of the refused ones was kept.
    QTRY_COMPARE(f.bus.held(), 1);
    f.bus.release();
    QTRY_COMPARE(f.player.pendingCommands(), 0);
    QCOMPARE(f.bus.count(QStringLiteral("PlayPause")), 2);
}

void MprisPlayerTest::covers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cover"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes are no picture, and the test expects them back unchanged.
    file.write(QByteArray(200, 'p'));
    file.close();

    Fixture f;
    // Two kinds of nothing must stay apart: an empty optional is the answer "no cover", while the
    // text "(no answer)" means the callback did not run within five seconds.
    const auto fetch = [&f](const QString &trackId) {
        std::optional<QByteArray> got;
        bool done = false;
        f.player.fetchCover(trackId, [&](std::optional<QByteArray> picture) {
            got = std::move(picture);
            done = true;
        });
        if (!QTest::qWaitFor([&done] { return done; }, 5000))
            return std::optional<QByteArray>(QByteArray("(no answer)"));
        return got;
    };
    // Not running yet: nothing to ask.
    QCOMPARE(fetch(QStringLiteral("/t/1")), std::nullopt);

    QVariantMap props = paused();
    QVariantMap meta = props.value(QStringLiteral("Metadata")).toMap();
    meta.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(path).toString());
    props.insert(QStringLiteral("Metadata"), meta);
    f.bus.properties.insert(local, props);
    const Track t = f.pollOnce();
    // Without an address the id is built from the track id, title, artist and album; the last two
    // are missing here and leave empty parts.
    QCOMPARE(t.id, QStringLiteral("/t/1|Song||"));
    // Read by the status read that saw it: the file may go at once.
    QVERIFY(QFile::remove(path));
    QCOMPARE(fetch(t.id), std::optional<QByteArray>(QByteArray(200, 'p')));
    // The player has moved on from the track asked for.
    QCOMPARE(fetch(QStringLiteral("/t/0")), std::nullopt);
    // The picture kept for this id is not enough by itself: while the player does not answer, the
    // same request ends empty.
    f.bus.failure = PlayerBus::Error::noReply;
    QCOMPARE(fetch(t.id), std::nullopt);
}

void MprisPlayerTest::changeStartsAPoll()
{
    Fixture music;
    Fixture spotify(SourceID::spotify);
    int musicChanges = 0;
    int spotifyChanges = 0;
    music.player.setOnChange([&musicChanges] { ++musicChanges; });
    spotify.player.setOnChange([&spotifyChanges] { ++spotifyChanges; });
    // Both sources get the same four reports and must pick out their own. The instance name
    // belongs to Spotify, so the music player counts two changes (volume and seek) and Spotify
    // counts three.
    for (FakePlayerBus *bus : {&music.bus, &spotify.bus}) {
        bus->reportPropertiesChanged({QStringLiteral("Volume")});
        bus->reportPropertiesChanged({QStringLiteral("Rate"), QStringLiteral("Shuffle")}); // nothing we show
        bus->reportSeeked();
        bus->reportNameOwnerChanged(spotifyName + QStringLiteral(".instance5"));
    }
    QCOMPARE(musicChanges, 2);
    QCOMPARE(spotifyChanges, 3);
    music.bus.reportNameOwnerChanged(local);
    QCOMPARE(musicChanges, 3);
}

void MprisPlayerTest::changeDuringPollPollsAgain()
{
    Fixture f(SourceID::spotify);
    f.bus.holdReads = true;
    int changes = 0;
    f.player.setOnChange([&changes] { ++changes; });
    int delivered = 0;
    f.player.poll([&delivered](const Track &) { ++delivered; });
    // The read must be under way before the changes are reported, or they would be passed on at
    // once.
    QTRY_COMPARE(f.bus.held(), 1);
    f.bus.reportSeeked();
    f.bus.reportPropertiesChanged({QStringLiteral("Metadata")});
    // Polling again now would be skipped as a second poll, so the change is remembered until the
    // running one has delivered.
    QCOMPARE(changes, 0); // held back while the poll runs
    f.bus.release();
    QTRY_COMPARE(delivered, 1);
    QCOMPARE(changes, 1); // once, after the delivery
}

void MprisPlayerTest::playerGoneBeforeDelivery()
{
    // Set up by hand instead of with Fixture, because here the bus has to live on after the player
    // is destroyed.
    FakePlayerBus bus;
    bus.names = QStringList{local};
    bus.properties.insert(local, paused());
    bus.holdReads = true;
    bool called = false;
    {
        MprisPlayer player(SourceID::music, &bus);
        player.poll([&called](const Track &) { called = true; });
        QTRY_COMPARE(bus.held(), 1);
    }
    // Answers a read whose asker no longer exists. The answer has to be dropped without running
    // the callback, and the wait below gives a late call time to show.
    bus.release();
    QTest::qWait(50);
    QVERIFY(!called);
}

// Runs with a QCoreApplication, which supplies the event loop the waits need without asking for a
// display.
QTEST_GUILESS_MAIN(MprisPlayerTest)
#include "tst_mprisplayer.moc"
