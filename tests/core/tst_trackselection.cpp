// The poll cycle's rules as plain functions: each case feeds answers through
// receive (with the clock moved between them) and asks for the current track.

#include "manualclock.h"
#include "support/statewords.h"
#include "trackselection.h"

#include <QTest>

class TrackSelectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
};

void TrackSelectionTest::rules_data()
{
    // Rows are streamed by position, so their values must keep the order and the types of these
    // columns.
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<int>("pausedTimeout");
    QTest::addColumn<QStringList>("enabled"); // empty: all four
    QTest::addColumn<QStringList>("steps");   // "source:state" answers, "+seconds" moves the clock
    QTest::addColumn<QString>("expected");    // "source:state" of the current track, or "none"
    QTest::addColumn<bool>("timedOut");       // the current track is the stopped stand-in of a long pause

    const QStringList all;
    // The second between the answers gives Spotify the later start.
    const QStringList musicThenSpotify{"music:playing", "+1", "spotify:playing"};
    QTest::addRow("recent picks the last started") << "recent" << 300 << all << musicThenSpotify << "spotify:playing" << false;
    QTest::addRow("preferred wins while it plays") << "music" << 300 << all << musicThenSpotify << "music:playing" << false;
    QTest::addRow("an unknown preferred source counts as recent")
        << "tidal" << 300 << all << musicThenSpotify << "spotify:playing" << false;
    // The clock does not move between the two answers, so both starts are equal and music wins
    // although it answered second.
    QTest::addRow("started at the same moment: declaration order")
        << "recent" << 300 << all << QStringList{"spotify:playing", "music:playing"} << "music:playing" << false;
    // Music starts at 0, Spotify at 1; music pauses at 2 and plays again at 3. Its new start of 3
    // beats Spotify's 1.
    QTest::addRow("resume makes it the most recent")
        << "recent" << 300 << all
        << QStringList{"music:playing", "+1", "spotify:playing", "+1", "music:paused", "+1", "music:playing"}
        << "music:playing" << false;
    QTest::addRow("a playing source beats a paused preferred one")
        << "spotify" << 300 << all << QStringList{"spotify:paused", "+1", "music:playing"} << "music:playing" << false;
    // Neither the earlier pause nor the earlier answer counts between paused sources.
    QTest::addRow("first paused in declaration order")
        << "recent" << 300 << all << QStringList{"plex:paused", "+1", "music:paused"} << "music:paused" << false;
    QTest::addRow("preferred paused wins when nothing plays")
        << "plex" << 300 << all << QStringList{"plex:paused", "+1", "music:paused"} << "plex:paused" << false;
    QTest::addRow("stopped beats not running")
        << "recent" << 300 << all << QStringList{"spotify:not_running", "music:stopped"} << "music:stopped" << false;
    // Music is declared first, so it loses here through its state and not through its place.
    QTest::addRow("unknown counts as neither playing nor paused")
        << "recent" << 300 << all << QStringList{"music:unknown", "spotify:paused"} << "spotify:paused" << false;
    QTest::addRow("all not running gives the first")
        << "recent" << 300 << all << QStringList{"plex:not_running", "spotify:not_running", "music:not_running"}
        << "music:not_running" << false;
    // The Spotify answer is still received and stored; it is the list of candidates that leaves it
    // out, even though it is preferred and playing.
    QTest::addRow("a disabled source is no candidate")
        << "spotify" << 300 << QStringList{"music"} << QStringList{"spotify:playing", "music:paused"} << "music:paused"
        << false;
    QTest::addRow("no track at all") << "recent" << 300 << all << QStringList{} << "none" << false;

    // The limit itself still counts as paused: a pause of 300 seconds stays, 300.5 and 301 do not.
    // The half second would be lost if the age were cut to whole seconds.
    const QStringList pausedFor300{"music:paused", "+300", "music:paused"};
    QTest::addRow("paused just up to the time-out") << "recent" << 300 << all << pausedFor300 << "music:paused" << false;
    QTest::addRow("paused just over the time-out")
        << "recent" << 300 << all << QStringList{"music:paused", "+301", "music:paused"} << "music:stopped" << true;
    QTest::addRow("paused a fraction over")
        << "recent" << 300 << all << QStringList{"music:paused", "+300.5", "music:paused"} << "music:stopped" << true;
    QTest::addRow("time-out 0 never stops")
        << "recent" << 0 << all << QStringList{"music:paused", "+100000", "music:paused"} << "music:paused" << false;
    QTest::addRow("a negative time-out never stops")
        << "recent" << -5 << all << QStringList{"music:paused", "+100000", "music:paused"} << "music:paused" << false;
    // The pause starts at 0 and is stored as stopped at 61. The paused answer at 62 must still
    // count from 0; a start taken anew from the stored state would show the track as paused again.
    QTest::addRow("the pause start is kept after the time-out")
        << "recent" << 60 << all << QStringList{"spotify:paused", "+61", "spotify:paused", "+1", "spotify:paused"}
        << "spotify:stopped" << true;
    // After the time-out at 61 the source plays and pauses without the clock moving, so the new
    // pause is 0 seconds old.
    QTest::addRow("playing again starts a fresh pause")
        << "recent" << 60 << all
        << QStringList{"spotify:paused", "+61", "spotify:paused", "spotify:playing", "spotify:paused"}
        << "spotify:paused" << false;
}

void TrackSelectionTest::rules()
{
    QFETCH(QString, preferred);
    QFETCH(int, pausedTimeout);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    QFETCH(bool, timedOut);

    ManualClock clock;
    QHash<SourceID, Track> tracks;
    QHash<SourceID, TrackSelection::Times> times;
    for (const QString &step : steps) {
        if (step.startsWith('+')) {
            clock.advance(step.mid(1).toDouble());
            continue;
        }
        const QStringList parts = step.split(':');
        // Dereferenced unchecked: a step must name a known source and have a colon before its
        // state.
        const SourceID id = *Sources::fromRawValue(parts[0]);
        Track incoming = Track::empty(id);
        incoming.state = stateFrom(parts[1]);
        // Title and zone are set on each answer, so that the end can tell which of them outlives
        // the time-out.
        incoming.title = parts[0] + " song";
        incoming.zone = "Den";
        const auto previous = tracks.constFind(id);
        // The first answer of a source has a null previous track and default times. The pointer
        // leads into the hash, so it is used before the insert below replaces that entry.
        const TrackSelection::Stored stored = TrackSelection::receive(
            previous != tracks.constEnd() ? &*previous : nullptr, times.value(id), incoming, clock.now(), pausedTimeout);
        // What receive returned is kept, not the raw answer, so a track turned into a stopped one
        // is the previous track of the next step.
        tracks.insert(id, stored.track);
        times.insert(id, stored.times);
    }

    QList<SourceID> enabledIds;
    for (const QString &name : enabled)
        enabledIds.append(*Sources::fromRawValue(name));
    const auto current =
        TrackSelection::current(enabled.isEmpty() ? Sources::all() : enabledIds, tracks, times, preferred);
    if (expected == "none") {
        QVERIFY(!current);
        return;
    }
    QVERIFY(current);
    const Track track = tracks.value(*current);
    // Read from the track itself rather than from the id it was found under, which checks that the
    // stored track kept its source.
    const QString source = Sources::rawValue(*track.source);
    QCOMPARE(source + ':' + stateWord(track.state), expected);
    QCOMPARE(track.zone, QString("Den"));
    // A long pause drops the title but keeps the zone.
    QCOMPARE(track.title, timedOut ? QString() : source + " song");
}

QTEST_GUILESS_MAIN(TrackSelectionTest)
#include "tst_trackselection.moc"
