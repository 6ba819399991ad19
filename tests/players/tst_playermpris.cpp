// The players over MPRIS against real peers on a private session bus: mpv with
// its MPRIS plugin, and a fake player that answers, hangs or quits mid-call.

#include "controlanswers.h"
#include "dbusplayerbus.h"
#include "mprisplayer.h"
#include "mprispeers.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <limits>

namespace {

// Used to read mpv's properties straight from the bus, so that mpvCommands checks the player
// itself and not what MprisPlayer reports about it.
const QString mpvName = QStringLiteral("org.mpris.MediaPlayer2.mpv");

// The players as main.cpp builds them, on whatever bus the environment names.
struct Players {
    // Declared before the two players: members are built in this order and destroyed in reverse,
    // so the pointer both players hold stays valid for their whole life.
    DBusPlayerBus bus;
    MprisPlayer music;
    MprisPlayer spotify;
    // An empty musicPlayer leaves the choice of the local player to MprisPlayer; a name such as
    // "rhythmbox" ties it to that one player.
    explicit Players(const QString &musicPlayer = {})
        : music(SourceID::music, &bus, musicPlayer)
        , spotify(SourceID::spotify, &bus)
    {
    }
};

// Turns the callback of poll() into a plain return value by running the event loop until the track
// arrives. The loop has to turn here, because the fake players answer on this same thread. Without
// a delivery in time the caller gets a Track whose error is a text that none of the tests expects,
// so comparisons of the error fail with a readable reason.
Track pollOnce(MprisPlayer &player, int timeoutMs = 8000)
{
    std::optional<Track> got;
    player.poll([&got](const Track &t) { got = t; });
    // The condition is tested before the first wait, so a track delivered from inside poll()
    // itself is taken as well.
    if (!QTest::qWaitFor([&got] { return got.has_value(); }, timeoutMs)) {
        Track none;
        none.error = QStringLiteral("(no delivery)");
        return none;
    }
    return *got;
}

} // namespace

// Qt Test runs these slots in the order they are declared, all in one process. Each test therefore
// sets DBUS_SESSION_BUS_ADDRESS itself, and does so before it builds Players, so that it never
// works on the bus of the test before it. The usual course is a private bus, then a peer on it,
// then Players, then polls and commands whose effect is waited for.
class PlayerMprisTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void noSessionBus();
    void brokenSessionBus();
    void sessionBusThatNeverGreets();
    void mpvTrackFields();
    void mpvCommands();
    void mpvChangeIsReported();
    void noPlayerIsNotRunning();
    void playerNames();
    void chosenPlayerAndSpotify();
    void playerQuitsMidPoll();
    void busErrorsNeverReachTheTrack();
    void seekedStartsAPoll();
    void seekIsHeldWithinTheTrack();
    void theListenedPlayerIsChosen();
    void hungPlayerDoesNotBlock();
    void hungPlayerKeepsNoBacklog();
    void extremeNumbersFromAPlayer();
    void artworkFromFile();

private:
    // Holds the tones and the cover of artworkFromFile; the directory is deleted together with the
    // test object.
    QTemporaryDir m_dir;
    QString m_toneA;
    QString m_toneB;
};

// A skip or a failure in this slot keeps all the other tests from running, including those that
// need only the fake player.
void PlayerMprisTest::initTestCase()
{
    if (MpvPlayer::pluginPath().isEmpty())
        QSKIP("mpv-mpris is not installed");
    // The tags are what mpvTrackFields expects to read back; of the date 2019-05-03 only the year
    // 2019 reaches the track. The 60 seconds leave room for the seeks to 30 s and back to 20 s in
    // mpvCommands.
    m_toneA = makeTaggedTone(m_dir.path(), QStringLiteral("a"), 60,
                             {{QStringLiteral("TITLE"), QStringLiteral("Tone A")},
                              {QStringLiteral("ARTIST"), QStringLiteral("Test Artist")},
                              {QStringLiteral("ALBUM"), QStringLiteral("Test Album")},
                              {QStringLiteral("ALBUMARTIST"), QStringLiteral("Album Artist")},
                              {QStringLiteral("GENRE"), QStringLiteral("Ambient")},
                              {QStringLiteral("DATE"), QStringLiteral("2019-05-03")}});
    // Differs from the first tone in title and artist, so that "next" and "previous" can be told
    // apart by the metadata alone.
    m_toneB = makeTaggedTone(m_dir.path(), QStringLiteral("b"), 60,
                             {{QStringLiteral("TITLE"), QStringLiteral("Tone B")},
                              {QStringLiteral("ARTIST"), QStringLiteral("Other Artist")}});
    QVERIFY(!m_toneA.isEmpty() && !m_toneB.isEmpty());
}

// With no bus at all both players are reported as not installed, while on a working bus without
// players the track has no error (see noPlayerIsNotRunning). A command is refused with a text of
// its own, "is not running".
void PlayerMprisTest::noSessionBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumasong-no-bus");
    Players p;
    QElapsedTimer timer;
    timer.start();
    const Track music = pollOnce(p.music);
    const Track spotify = pollOnce(p.spotify);
    QCOMPARE(music.state, PlayState::notRunning);
    QCOMPARE(music.error, std::optional<QString>(QStringLiteral("Music player is not installed")));
    QCOMPARE(spotify.error, std::optional<QString>(QStringLiteral("Spotify is not installed")));
    QCOMPARE(said(p.music.control(QStringLiteral("play"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Music player is not running")));
}

void PlayerMprisTest::brokenSessionBus()
{
    // Something listens where the bus should be, but hangs up on every client.
    QTemporaryDir dir;
    QLocalServer server;
    QVERIFY(server.listen(dir.filePath(QStringLiteral("bus"))));
    // One signal may stand for several waiting clients, so the loop empties the queue. The slot
    // runs on this thread and needs the event loop, which the wait below keeps turning.
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        while (QLocalSocket *s = server.nextPendingConnection()) {
            // abort() closes the connection at once, before any D-Bus greeting; deleteLater() then
            // frees the socket when control is back in the event loop, not inside the slot that
            // still uses it.
            s->abort();
            s->deleteLater();
        }
    });
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + server.fullServerName().toUtf8());
    Players p;
    std::optional<Track> got;
    p.music.poll([&got](const Track &t) { got = t; });
    // Polled by hand instead of through pollOnce, because a failing connection may take longer
    // than the 8 seconds allowed there.
    QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 30000));
    QCOMPARE(got->state, PlayState::notRunning);
    QCOMPARE(got->error, std::optional<QString>(QStringLiteral("Music player is not installed")));
}

void PlayerMprisTest::sessionBusThatNeverGreets()
{
    // QtDBus gives up on such a bus after libdbus's own 25 s; the app must
    // live through that (libdbus would abort it), and the main thread turns.
    PrivateBus bus(false);
    QVERIFY(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    Players p;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // Counts how often the main thread gets to its event loop. A QTimer does not make up for
    // time-outs it missed, so a blocked thread shows as a low count.
    ticker.start(100);
    std::optional<Track> got;
    p.music.poll([&got](const Track &t) { got = t; });
    // Must stay well above the 25 seconds after which the connection attempt is given up.
    QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 60000));
    // 50 ticks of 100 ms are 5 seconds of a turning event loop; a wait of 25 seconds gives room
    // for about 250, so a slow machine still passes.
    QVERIFY(ticks > 50);
    QCOMPARE(got->state, PlayState::notRunning);
    QCOMPARE(got->error, std::optional<QString>(QStringLiteral("Music player is not installed")));
}

void PlayerMprisTest::mpvTrackFields()
{
    PrivateBus bus;
    QVERIFY(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // A volume other than the full one shows that the value is really read: 70 here has to come
    // back as 70 in the track.
    MpvPlayer mpv(bus.address(), {m_toneA, m_toneB}, {QStringLiteral("--volume=70")});
    QVERIFY(mpv.waitUntilOnBus(bus));
    Players p;

    Track t;
    // mpv can be on the bus before it has loaded the file or moved from the start, so polls are
    // repeated until both the title and a position above zero are there.
    QVERIFY(QTest::qWaitFor([&] {
        t = pollOnce(p.music);
        return t.title == QLatin1String("Tone A") && t.position > 0;
    }, 10000));
    QCOMPARE(t.source, std::optional(SourceID::music));
    QCOMPARE(t.state, PlayState::playing);
    QVERIFY(!t.error);
    QCOMPARE(t.artist, QStringLiteral("Test Artist"));
    QCOMPARE(t.album, QStringLiteral("Test Album"));
    QCOMPARE(t.albumArtist, QStringLiteral("Album Artist"));
    QCOMPARE(t.genre, QStringLiteral("Ambient"));
    QCOMPARE(t.year, std::optional<int>(2019));
    // The length comes from the player as a measured value, so half a second of difference is
    // allowed.
    QVERIFY2(qAbs(t.duration - 60) < 0.5, qPrintable(QString::number(t.duration)));
    QVERIFY(t.position > 0 && t.position < 60);
    QCOMPARE(t.volume, std::optional<int>(70));
    QVERIFY(t.id.contains(QStringLiteral("a.flac")));
    // Without a cover address from the player the key is made of the source and the track id;
    // chosenPlayerAndSpotify shows the key for a track that has an address.
    QCOMPARE(t.artworkKey, QStringLiteral("music:") + t.id);
    QCOMPARE(p.music.displayName(), QStringLiteral("mpv")); // mpv's MPRIS Identity

    // Spotify is not on this bus, and nothing says it is installed.
    const Track s = pollOnce(p.spotify);
    QCOMPARE(s.state, PlayState::notRunning);
}

// control() only queues a command: nullopt means that it was taken, not that the player has
// carried it out. Each command is therefore followed by a wait on the property it should change,
// read from mpv over a separate connection.
void PlayerMprisTest::mpvCommands()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    MpvPlayer mpv(bus.address(), {m_toneA, m_toneB});
    QVERIFY(mpv.waitUntilOnBus(bus));
    // A named connection of the test's own, so the checks do not share a queue with the commands
    // under test.
    QDBusConnection check = bus.connect(QStringLiteral("check-commands"));
    Players p;
    // Commands need a player that has been found and a loaded file, so the first track has to be
    // seen before the first command.
    QVERIFY(QTest::qWaitFor([&] { return pollOnce(p.music).title == QLatin1String("Tone A"); }, 10000));

    auto command = [&](const char *action, std::optional<int> value = std::nullopt) {
        return p.music.control(QString::fromLatin1(action), value);
    };
    auto property = [&](const char *name) { return mprisProperty(check, mpvName, QString::fromLatin1(name)); };

    QCOMPARE(command("pause"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(property("PlaybackStatus").toString(), QStringLiteral("Paused"), 5000);
    QCOMPARE(pollOnce(p.music).state, PlayState::paused);
    QCOMPARE(command("play"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(property("PlaybackStatus").toString(), QStringLiteral("Playing"), 5000);
    // From Playing this leads back to Paused. The player has to stay paused for the seeks below,
    // since a running position would drift away from the expected values.
    QCOMPARE(command("playpause"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(property("PlaybackStatus").toString(), QStringLiteral("Paused"), 5000);

    QCOMPARE(command("seek", 30), std::nullopt);
    // MPRIS gives positions in microseconds: second 30 is 30000000. One second of tolerance allows
    // for a seek that does not land exactly.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(property("Position").toLongLong() - 30000000) < 1000000, 5000);
    // Relative to the present position: 30 s less 10 s gives 20 s, or 20000000 microseconds.
    QCOMPARE(command("seekby", -10), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(property("Position").toLongLong() - 20000000) < 1000000, 5000);
    // A target before the start is held at the start, so -3 ends up within the first second.
    QCOMPARE(command("seek", -3), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(property("Position").toLongLong() < 1000000, 5000);

    // Commands and tracks count the volume from 0 to 100, the bus from 0.0 to 1.0: 40 is sent as
    // 0.4 and read back as 40.
    QCOMPARE(command("volume", 40), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(property("Volume").toDouble(), 0.4, 5000);
    QCOMPARE(pollOnce(p.music).volume, std::optional<int>(40));
    // Values above the range are cut to 100, so 150 arrives as 1.0.
    QCOMPARE(command("volume", 150), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(property("Volume").toDouble(), 1.0, 5000);

    QCOMPARE(command("next"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(property("Metadata").toMap().value(QStringLiteral("xesam:title")).toString(),
                              QStringLiteral("Tone B"), 5000);
    // The title has already changed on the bus by now, so one poll is enough to see the second
    // tone.
    const Track b = pollOnce(p.music);
    QCOMPARE(b.title, QStringLiteral("Tone B"));
    QCOMPARE(b.artist, QStringLiteral("Other Artist"));
    QCOMPARE(command("previous"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(property("Metadata").toMap().value(QStringLiteral("xesam:title")).toString(),
                              QStringLiteral("Tone A"), 5000);
    // Gives the connection's name free in QtDBus; the connection itself closes once `check` is
    // gone as well.
    QDBusConnection::disconnectFromBus(QStringLiteral("check-commands"));
}

void PlayerMprisTest::mpvChangeIsReported()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    MpvPlayer mpv(bus.address(), {m_toneA, m_toneB});
    QVERIFY(mpv.waitUntilOnBus(bus));
    Players p;
    int changes = 0;
    // Set before the first poll, so that the callback is in place when the player is found.
    p.music.setOnChange([&changes] { ++changes; });
    QVERIFY(QTest::qWaitFor([&] { return pollOnce(p.music).title == QLatin1String("Tone A"); }, 10000));
    // Lets signals from mpv's start arrive before the count goes back to zero; otherwise a late
    // one could pass for the effect of "next".
    QTest::qWait(200);
    changes = 0;
    QCOMPARE(p.music.control(QStringLiteral("next"), std::nullopt), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(changes > 0, 5000);

    // The player quitting is a change too, and the next poll finds it gone.
    changes = 0;
    // Killed, not asked to quit, so the change has to be noticed from the name leaving the bus.
    mpv.kill();
    QTRY_VERIFY_WITH_TIMEOUT(changes > 0, 5000);
    const Track gone = pollOnce(p.music);
    QCOMPARE(gone.state, PlayState::notRunning);
    // A player that is gone is an ordinary state and carries no error text.
    QVERIFY(!gone.error);
}

// The bus works but no player is on it: not running and without an error, unlike noSessionBus.
// Commands are still refused with a text.
void PlayerMprisTest::noPlayerIsNotRunning()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    Players p;
    const Track music = pollOnce(p.music);
    QCOMPARE(music.state, PlayState::notRunning);
    QVERIFY(!music.error);
    QCOMPARE(said(p.music.control(QStringLiteral("pause"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Music player is not running")));
}

// The local player goes by its MPRIS Identity once seen (kept after it quits),
// before that by the desktop entry of the musicPlayer setting, else by
// "Music player". Spotify keeps its name.
void PlayerMprisTest::playerNames()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("applications")));
    // QVERIFY returns only from the lambda it stands in, so a failed open marks the test as failed
    // but does not end it here.
    const auto writeEntry = [&data](const char *file, const QByteArray &text) {
        QFile entry(data.filePath(QStringLiteral("applications/") + QLatin1String(file)));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(text);
    };
    // The setting "rhythmbox" has to find this entry although its file name is longer and differs
    // in case. Only the plain Name of the main section counts: neither the German name before it
    // nor the "New window" of the action after it may be taken.
    writeEntry("org.gnome.Rhythmbox3.desktop",
               "[Desktop Entry]\nName[de]=Rhythmbox-Musik\nName=Rhythmbox\nExec=rhythmbox %U\n"
               "[Desktop Action new]\nName=New window\n");
    writeEntry("deadbeef.desktop", "[Desktop Entry]\nName=DeaDBeeF\nExec=/opt/deadbeef/bin/deadbeef\n");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Points to a directory that does not exist, so that players installed on the machine cannot
    // change the result.
    qputenv("XDG_DATA_DIRS", data.filePath(QStringLiteral("none")).toUtf8());

    struct Case {
        const char *musicPlayer;
        const char *before;
    };
    // The first case has no setting and the last one a setting without a desktop entry; both fall
    // back to "Music player".
    for (const Case &c : {Case{"", "Music player"}, Case{"rhythmbox", "Rhythmbox"}, Case{"deadbeef", "DeaDBeeF"},
                          Case{"unknownplayer", "Music player"}}) {
        // New players for each case, since a name once learned from a player is kept.
        Players p(QString::fromLatin1(c.musicPlayer));
        pollOnce(p.music);
        QCOMPARE(said(p.music.control(QStringLiteral("play"), std::nullopt)),
                 std::optional<QString>(QString::fromLatin1(c.before) + QStringLiteral(" is not running")));
        QCOMPARE(p.music.displayName(), QString::fromLatin1(c.before));
    }

    // Outlives the fake player in the block below, which is what lets the test see the name kept
    // after the player has quit.
    Players p(QStringLiteral("rhythmbox"));
    {
        FakeMprisPlayer player(bus, QStringLiteral("rhythmbox"), FakeMprisPlayer::Mode::Answer);
        // The identity is text from another program: the outer blanks and the zero-width space are
        // dropped and the line break becomes a single space.
        player.setIdentity(QStringLiteral(" Rhythmbox\n(GNOME)\u200b "));
        player.setProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")}});
        QVERIFY(player.isRegistered());
        QCOMPARE(pollOnce(p.music).state, PlayState::stopped);
        QCOMPARE(p.music.displayName(), QStringLiteral("Rhythmbox (GNOME)"));
        // Asked once per player, not at every poll.
        pollOnce(p.music);
        QCOMPARE(player.methodsCalled().count(QStringLiteral("Get")), 1);
    }
    QCOMPARE(pollOnce(p.music).state, PlayState::notRunning);
    QCOMPARE(said(p.music.control(QStringLiteral("play"), std::nullopt)),
             std::optional<QString>(QStringLiteral("Rhythmbox (GNOME) is not running")));

    FakeMprisPlayer spotify(bus, QStringLiteral("spotify"), FakeMprisPlayer::Mode::Answer);
    spotify.setIdentity(QStringLiteral("Spotify Premium"));
    spotify.setProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")}});
    pollOnce(p.spotify);
    QCOMPARE(p.spotify.displayName(), QStringLiteral("Spotify"));
    // The environment belongs to the whole process, so later tests must not be left pointing to a
    // directory that is deleted with `data`.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}

void PlayerMprisTest::chosenPlayerAndSpotify()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // Both fake players get the same properties, so the data alone cannot tell which one was read;
    // the count of calls at the end does.
    const QVariantMap props{{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")},
                            {QStringLiteral("Metadata"),
                             QVariantMap{{QStringLiteral("mpris:trackid"),
                                          QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/spotify/track/1")))},
                                         {QStringLiteral("xesam:title"), QStringLiteral("Spot")},
                                         {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("S")}},
                                         {QStringLiteral("mpris:artUrl"), QStringLiteral("https://i.scdn.co/image/ab")},
                                         {QStringLiteral("xesam:trackNumber"), 5}}},
                            {QStringLiteral("Volume"), 0.5}};
    // MPRIS lets a player add an instance to its bus name; it still has to be recognised as
    // Spotify.
    FakeMprisPlayer spotify(bus, QStringLiteral("spotify.instance4242"), FakeMprisPlayer::Mode::Answer);
    spotify.setProperties(props);
    FakeMprisPlayer other(bus, QStringLiteral("other"), FakeMprisPlayer::Mode::Answer);
    other.setProperties(props);
    QVERIFY(spotify.isRegistered() && other.isRegistered());

    // The local player is the one the musicPlayer setting names: absent here.
    Players p(QStringLiteral("rhythmbox"));
    const Track s = pollOnce(p.spotify);
    QCOMPARE(s.state, PlayState::paused);
    QCOMPARE(s.title, QStringLiteral("Spot"));
    QCOMPARE(s.trackNumber, 5);
    // 0.5 on the bus is 50 in the track.
    QCOMPARE(s.volume, std::optional<int>(50));
    // Here the player names a cover, so the key is made from that address and not from the track
    // id.
    QCOMPARE(s.artworkKey, QStringLiteral("spotify:https://i.scdn.co/image/ab"));
    QCOMPARE(pollOnce(p.music).state, PlayState::notRunning);
    // With a player named in the setting, another one on the bus is no substitute: it is not even
    // asked.
    QCOMPARE(other.calls(), 0);
}

void PlayerMprisTest::playerQuitsMidPoll()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // The fake leaves the bus when the call reaches it, so the poll has already found the player
    // but never gets its answer.
    FakeMprisPlayer quitter(bus, QStringLiteral("quitter"), FakeMprisPlayer::Mode::QuitOnCall);
    QVERIFY(quitter.isRegistered());
    Players p;
    const Track t = pollOnce(p.music);
    // Exactly one call shows that the player was reached and that the poll did not ask again after
    // losing it.
    QCOMPARE(quitter.calls(), 1);
    QCOMPARE(t.state, PlayState::notRunning);
    QVERIFY2(!t.error, qPrintable(t.error.value_or(QString())));
}

// A player leaving drops its object before its name: not running, no error.
// Any other bus error shows as a player error, never with the bus's own text.
void PlayerMprisTest::busErrorsNeverReachTheTrack()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    {
        // Kept in a block so that this fake is off the bus before the failing one arrives; with no
        // musicPlayer set, both would be candidates.
        FakeMprisPlayer leaving(bus, QStringLiteral("leaving"), FakeMprisPlayer::Mode::Leaving);
        QVERIFY(leaving.isRegistered());
        Players p;
        const Track t = pollOnce(p.music);
        QCOMPARE(t.state, PlayState::notRunning);
        QVERIFY2(!t.error, qPrintable(t.error.value_or(QString())));
    }
    FakeMprisPlayer failing(bus, QStringLiteral("failing"), FakeMprisPlayer::Mode::Failing);
    QVERIFY(failing.isRegistered());
    Players p;
    const Track t = pollOnce(p.music);
    // Unknown and not notRunning: the player is there, only its state could not be read.
    QCOMPARE(t.state, PlayState::unknown);
    QCOMPARE(t.error, std::optional<QString>(QStringLiteral("Player error -10000")));
}

// A seek made in the player is a change like any other.
void PlayerMprisTest::seekedStartsAPoll()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FakeMprisPlayer player(bus, QStringLiteral("seeker"), FakeMprisPlayer::Mode::Answer);
    player.setProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}});
    QVERIFY(player.isRegistered());
    Players p;
    int changes = 0;
    p.music.setOnChange([&changes] { ++changes; });
    pollOnce(p.music);
    // Time for signals from the start of the player to arrive before the count is reset.
    QTest::qWait(200);
    changes = 0;
    // Sends only the signal and leaves the properties as they were, so a change reported now can
    // come from nothing else. Players do not announce Position as a property change, which makes
    // this signal the only notice of a jump.
    player.seeked(12000000);
    QTRY_VERIFY_WITH_TIMEOUT(changes > 0, 5000);
}

// "seek" beyond the track's length lands just before its end (a seek to the
// very end would end the track at once); without a known length it goes as asked.
void PlayerMprisTest::seekIsHeldWithinTheTrack()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FakeMprisPlayer player(bus, QStringLiteral("local"), FakeMprisPlayer::Mode::Answer);
    QVERIFY(player.isRegistered());
    // An invalid QVariant leaves mpris:length out altogether. The track id is always there,
    // because the seek goes out as SetPosition only with one; without it, Seek is used (see
    // extremeNumbersFromAPlayer).
    const auto withLength = [](QVariant length) {
        QVariantMap meta{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/t/1")))},
                         {QStringLiteral("xesam:title"), QStringLiteral("One")}};
        if (length.isValid())
            meta.insert(QStringLiteral("mpris:length"), length);
        return QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}, {QStringLiteral("Metadata"), meta}};
    };
    Players p;
    struct Case {
        QVariant length;
        int seconds;
        qlonglong sent;
    };
    // The limit is one second before the end: 1000 s in a 30 s track is sent as 29000000, while 10
    // s fits and goes as 10000000. In a track of half a second the limit would be negative, so 0
    // is sent. Without a length 1000 s stays 1000000000.
    for (const Case &c : {Case{qlonglong(30000000), 1000, 29000000}, Case{qlonglong(30000000), 10, 10000000},
                          Case{qlonglong(500000), 10, 0}, Case{QVariant(), 1000, 1000000000}}) {
        player.setProperties(withLength(c.length));
        pollOnce(p.music);
        // The same fake serves all cases, so its list of calls grows and only the increase belongs
        // to this case.
        const int before = int(player.methodsCalled().count(QStringLiteral("SetPosition")));
        QCOMPARE(p.music.control(QStringLiteral("seek"), c.seconds), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(player.methodsCalled().count(QStringLiteral("SetPosition")), before + 1, 8000);
        // SetPosition takes the track id first and the position second, hence index 1.
        QCOMPARE(player.lastArguments(QStringLiteral("SetPosition")).value(1).toLongLong(), c.sent);
    }
}

// With musicPlayer empty the player that plays is read, not the first by name;
// a player that does not answer the question is passed over.
void PlayerMprisTest::theListenedPlayerIsChosen()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const auto state = [](const char *status, const char *title) {
        return QVariantMap{{QStringLiteral("PlaybackStatus"), QString::fromLatin1(status)},
                           {QStringLiteral("Metadata"), QVariantMap{{QStringLiteral("xesam:title"), QString::fromLatin1(title)}}}};
    };
    FakeMprisPlayer a(bus, QStringLiteral("aaa"), FakeMprisPlayer::Mode::Answer);
    FakeMprisPlayer b(bus, QStringLiteral("bbb"), FakeMprisPlayer::Mode::Answer);
    // Sorts between the other two by name, so a choice that goes through the names meets it before
    // "bbb".
    FakeMprisPlayer hung(bus, QStringLiteral("aab.instance7"), FakeMprisPlayer::Mode::Hang);
    a.setProperties(state("Stopped", "A"));
    b.setProperties(state("Playing", "B"));
    QVERIFY(a.isRegistered() && b.isRegistered() && hung.isRegistered());
    Players p;
    // "aaa" comes first by name but is stopped, so the playing "bbb" is read.
    QCOMPARE(pollOnce(p.music).title, QStringLiteral("B"));
    a.setProperties(state("Playing", "A"));
    QCOMPARE(pollOnce(p.music).title, QStringLiteral("B")); // kept while it plays
    // Commands go to the player that was last read, even though "aaa" is playing by now too.
    QCOMPARE(p.music.control(QStringLiteral("next"), std::nullopt), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(b.methodsCalled().contains(QStringLiteral("Next")), 8000);
    QVERIFY(!a.methodsCalled().contains(QStringLiteral("Next")));
    // Once "bbb" no longer plays, the choice is open again and falls on the playing "aaa".
    b.setProperties(state("Paused", "B"));
    QCOMPARE(pollOnce(p.music).title, QStringLiteral("A"));
    // The hung one was asked once, then left alone.
    QCOMPARE(hung.calls(), 1);
}

void PlayerMprisTest::hungPlayerDoesNotBlock()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FakeMprisPlayer hung(bus, QStringLiteral("hung"), FakeMprisPlayer::Mode::Hang);
    QVERIFY(hung.isRegistered());
    Players p;

    // The main thread keeps turning while the poll waits for the player.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    std::optional<Track> got;
    // Has to return at once; the answer comes later through the event loop.
    p.music.poll([&got](const Track &t) { got = t; });
    // Ten ticks of 50 ms are half a second. The check below then shows that the thread was turning
    // while the poll was still open, not only after it had ended.
    QVERIFY(QTest::qWaitFor([&] { return ticks >= 10; }, 2500));
    QVERIFY(!got);
    QVERIFY(QTest::qWaitFor([&] { return got.has_value(); }, 8000));
    // The player has its name on the bus, so it is not "not running"; only its state is unknown.
    QCOMPARE(got->state, PlayState::unknown);
    QCOMPARE(got->error, std::optional<QString>(QStringLiteral("Music player is not responding")));
    QVERIFY(ticks > 30);
    // Commands to it are queued without waiting.
    QCOMPARE(p.music.control(QStringLiteral("next"), std::nullopt), std::nullopt);
}

void PlayerMprisTest::hungPlayerKeepsNoBacklog()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FakeMprisPlayer hung(bus, QStringLiteral("hung"), FakeMprisPlayer::Mode::Hang);
    QVERIFY(hung.isRegistered());
    Players p;
    // This first poll makes the hung player the one that commands go to.
    QCOMPARE(pollOnce(p.music).error, std::optional<QString>(QStringLiteral("Music player is not responding")));

    // Every call waits out the time-out: a flood of commands must not queue up behind it.
    const FloodAnswers answers = floodWith(p.music, QStringLiteral("playpause"), 3000, QStringLiteral("Music player is busy"));
    // The player never answers, so a place in the queue is freed only by a time-out. The flood
    // therefore fills the queue to its limit and no further.
    QCOMPARE(answers.taken, MprisPlayer::maxPendingCommands);
    // The others are refused at once with the busy text, not dropped in silence.
    QCOMPARE(answers.busy, 3000 - MprisPlayer::maxPendingCommands);

    // The next status read waits for one command at most, not for the flood.
    const Track again = pollOnce(p.music, 20000);
    QCOMPARE(again.error, std::optional<QString>(QStringLiteral("Music player is not responding")));
    // Places must become free when commands time out, or the player would stay "busy" for good.
    QTRY_COMPARE_WITH_TIMEOUT(p.music.pendingCommands(), 0, 20000);
    // Each command that was taken is sent exactly once, and none of those refused reaches the
    // player.
    QCOMPARE(hung.methodsCalled().count(QStringLiteral("PlayPause")), MprisPlayer::maxPendingCommands);
}

void PlayerMprisTest::extremeNumbersFromAPlayer()
{
    // Numbers no real player sends, over the bus as the player's own D-Bus types.
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FakeMprisPlayer player(bus, QStringLiteral("wild"), FakeMprisPlayer::Mode::Answer);
    QVERIFY(player.isRegistered());
    const QVariantMap meta{{QStringLiteral("xesam:title"), QStringLiteral("Wild")},
                           {QStringLiteral("xesam:trackNumber"), 1e300},
                           {QStringLiteral("xesam:discNumber"), std::numeric_limits<double>::quiet_NaN()},
                           {QStringLiteral("mpris:length"), std::numeric_limits<double>::infinity()},
                           {QStringLiteral("xesam:contentCreated"), -1e300}};
    // The smallest 64-bit number as a position and a volume far beyond 1.0, next to the metadata
    // above.
    player.setProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                          {QStringLiteral("Metadata"), meta},
                          {QStringLiteral("Position"), std::numeric_limits<qlonglong>::min()},
                          {QStringLiteral("Volume"), 1e300}});
    Players p;
    const Track t = pollOnce(p.music);
    QCOMPARE(t.title, QStringLiteral("Wild"));
    // Numbers that are infinite, not a number or out of range must not reach a conversion to int,
    // which would be undefined. The track and disc number, the length and the position become 0,
    // the year stays empty and the volume is cut to 100.
    QCOMPARE(t.trackNumber, 0);
    QCOMPARE(t.discNumber, 0);
    QCOMPARE(t.duration, 0.0);
    QCOMPARE(t.position, 0.0);
    QCOMPARE(t.year, std::nullopt);
    QCOMPARE(t.volume, std::optional<int>(100));

    // Without a track id the seek goes by the distance from where the player
    // says it is; from the smallest 64-bit position that distance would overflow.
    QCOMPARE(p.music.control(QStringLiteral("seek"), 30), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(player.methodsCalled().contains(QStringLiteral("Seek")), 8000);
    QCOMPARE(player.lastArguments(QStringLiteral("Seek")), QVariantList{qlonglong(30000000)});
    // Now the other end of the range: to reach 0 the distance is 0 less the largest value, which
    // still fits because the smallest 64-bit number lies one lower.
    player.setProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                          {QStringLiteral("Metadata"), meta},
                          {QStringLiteral("Position"), std::numeric_limits<qlonglong>::max()}});
    QCOMPARE(p.music.control(QStringLiteral("seek"), 0), std::nullopt);
    // Waits for the argument and not for the name of the call, since an earlier Seek is already on
    // the list.
    QTRY_COMPARE_WITH_TIMEOUT(player.lastArguments(QStringLiteral("Seek")),
                              QVariantList{-std::numeric_limits<qlonglong>::max()}, 8000);
}

void PlayerMprisTest::artworkFromFile()
{
    PrivateBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // As VLC and Audacious hand them out: a percent-encoded address of a
    // temporary file without an extension, gone soon after.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("art cache")));
    // The blank and the "#" are there on purpose: left unencoded in an address, "#" would begin a
    // fragment and cut the path short.
    const QString coverPath = m_dir.filePath(QStringLiteral("art cache/cover #1"));
    {
        // The block closes the file, so the bytes are on disk before the player hands out its
        // address.
        QFile cover(coverPath);
        QVERIFY(cover.open(QIODevice::WriteOnly));
        cover.write(QByteArray(200, 'p'));
    }
    const QVariantMap meta{{QStringLiteral("mpris:trackid"), QStringLiteral("/1")},
                           {QStringLiteral("xesam:url"), QStringLiteral("file:///music/one.flac")},
                           {QStringLiteral("xesam:title"), QStringLiteral("One")},
                           {QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(coverPath).toString(QUrl::FullyEncoded)}};
    FakeMprisPlayer player(bus, QStringLiteral("local"), FakeMprisPlayer::Mode::Answer);
    player.setProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                          {QStringLiteral("Metadata"), meta}});
    Players p;
    // Checks the test's own ground: the address really has to be encoded, as %20 and %23, for the
    // decoding to be tried at all.
    QVERIFY(QUrl::fromLocalFile(coverPath).toString(QUrl::FullyEncoded).contains(QStringLiteral("art%20cache/cover%20%231")));
    const Track t = pollOnce(p.music);
    QCOMPARE(t.title, QStringLiteral("One"));
    // Read by the status read that saw it: the file may go at once.
    QVERIFY(QFile::remove(coverPath));

    // The fake answers on this thread, so wait with the event loop turning.
    auto fetch = [&](const QString &id) {
        std::optional<QByteArray> got;
        // Kept apart from the result, because an answer without a picture is an answer too and has
        // to end the wait.
        bool done = false;
        p.music.fetchCover(id, [&](std::optional<QByteArray> picture) {
            got = std::move(picture);
            done = true;
        });
        // The return below names its type in full, since all returns of the lambda must have the
        // same type and std::nullopt would not.
        if (!QTest::qWaitFor([&] { return done; }, 8000))
            return std::optional<QByteArray>();
        return got;
    };
    QCOMPARE(fetch(t.id), std::optional<QByteArray>(QByteArray(200, 'p')));
    // The player has moved on from the track asked for.
    QCOMPARE(fetch(QStringLiteral("/0|file:///music/zero.flac")), std::nullopt);

    // A cover that is not a local file gives nothing.
    QVariantMap remote = meta;
    remote.insert(QStringLiteral("mpris:artUrl"), QStringLiteral("https://covers.test/one.jpg"));
    player.setProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                          {QStringLiteral("Metadata"), remote}});
    // The same id gave a picture a moment ago; the answer follows what the player says now, not
    // what was kept for the track earlier.
    QCOMPARE(fetch(t.id), std::nullopt);
}

// Runs on QCoreApplication, so no display is needed. The include after it brings in the moc code,
// which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(PlayerMprisTest)
#include "tst_playermpris.moc"
