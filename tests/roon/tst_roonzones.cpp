// Zone bookkeeping and the tracks, names and lists made from it.

#include "manualclock.h"
#include "support/statewords.h"
#include "roonzones.h"

#include <QJsonArray>
#include <QTest>

#include <limits>

namespace {

// Entries of `extra` are inserted after the three base keys, so one with the same key, such as
// "state", would replace the value given as an argument.
QJsonObject zone(const QString &id, const QString &name, const QString &state, const QJsonObject &extra = {})
{
    QJsonObject z{{"zone_id", id}, {"display_name", name}, {"state", state}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        z.insert(it.key(), it.value());
    return z;
}

// Wraps the item under the key a zone keeps it in, so the result can be passed to zone() as
// `extra`.
QJsonObject nowPlaying(const QJsonObject &np)
{
    return QJsonObject{{"now_playing", np}};
}

// The defaults are null strings, and a null line leaves its key out altogether. An empty but
// non-null "" would still be inserted, which is a different case for the code that reads the
// lines.
QJsonObject lines(const QString &l1, const QString &l2 = {}, const QString &l3 = {})
{
    QJsonObject o{{"line1", l1}};
    if (!l2.isNull())
        o.insert("line2", l2);
    if (!l3.isNull())
        o.insert("line3", l3);
    return o;
}

// Stands for "no percentage" in the int column of volumePercent_data(). A small negative such as
// -1 could not serve, because one of the rows expects -1 as a real result.
constexpr int none = std::numeric_limits<int>::min();

// A session with a Core: track() builds states and titles from the zones only with one like this.
// The last value is the base of the artwork addresses checked in trackFromZone().
const RoonZones::Session registered{QStringLiteral("Core"), QStringLiteral("Connected to Core"), QStringLiteral("http://10.0.0.2:9330")};

} // namespace

// Each slot builds its own clock and RoonZones, so no zone or time carries over from one test to
// the next. QTest pairs a slot ending in _data with the slot of the same name and runs the latter
// once per row.
class RoonZonesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void subscribedSetsTimeStamps();
    void changesMoveTimeStamps();
    void removedZonesForgetTheirTimes();
    void seekMerges();
    void messagesOfOtherShapes();
    void pausedTimeOut();
    void automaticChoice();
    void findByName();
    void trackFromZone();
    void trackStates_data();
    void trackStates();
    void volumePercent_data();
    void volumePercent();
    void namesInNaturalOrder();
};

void RoonZonesTest::subscribedSetsTimeStamps()
{
    // The clock moves only through advance(), which is why time stamps can be compared for
    // equality instead of within a tolerance.
    ManualClock clock;
    RoonZones zones(clock);
    // A message without a body is refused with false. Bodies of an odd shape are another matter,
    // see messagesOfOtherShapes().
    QVERIFY(!zones.handleZones("Subscribed", std::nullopt));
    QVERIFY(zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zone("a", "A", "playing"), zone("b", "B", "paused")}}}));
    QCOMPARE(zones.zones().size(), 2);
    QCOMPARE(zones.playingSince("a"), clock.now());
    QCOMPARE(zones.lastPlayed("a"), clock.now());
    QCOMPARE(zones.pausedAt("b"), clock.now());
    // Each state sets its own times: playing gives playingSince and lastPlayed, paused gives
    // pausedAt alone. A zone first seen paused therefore has no lastPlayed.
    QVERIFY(!zones.playingSince("b") && !zones.lastPlayed("b") && !zones.pausedAt("a"));

    // A new "Subscribed" (after a reconnection) is the whole list: it replaces the
    // zones, keeps the times of zones still there and forgets those of zones that
    // went without a "zones_removed".
    const QDateTime first = clock.now();
    zones.handleZones("Changed", QJsonObject{{"zones_changed", QJsonArray{zone("b", "B", "playing")}}});
    // Moves time away from `first`, so that a kept time and a newly set one can be told apart
    // below.
    clock.advance(5);
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zone("b", "B", "paused"), zone("c", "C", "stopped")}}});
    QCOMPARE(zones.zones().keys(), (QStringList{"b", "c"}));
    QVERIFY(!zones.playingSince("a") && !zones.lastPlayed("a") && !zones.pausedAt("a"));
    QCOMPARE(zones.playingSince("b"), first);
    // Unlike a "Changed" that pauses a playing zone, the new list does not move lastPlayed to the
    // moment of the pause: it stays at `first`, while pausedAt is set 5 s later.
    QCOMPARE(zones.lastPlayed("b"), first);
    QCOMPARE(zones.pausedAt("b"), clock.now());
    // An empty list leaves no times at all.
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{}}});
    QVERIFY(!zones.playingSince("b") && !zones.lastPlayed("b") && !zones.pausedAt("b"));
}

void RoonZonesTest::changesMoveTimeStamps()
{
    ManualClock clock;
    RoonZones zones(clock);
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zone("a", "A", "playing")}}});
    const QDateTime started = clock.now();
    clock.advance(60);
    // Pausing at 60 s moves lastPlayed from 0 to 60, since the zone played until then, and sets
    // pausedAt to 60. playingSince keeps the start at 0.
    zones.handleZones("Changed", QJsonObject{{"zones_changed", QJsonArray{zone("a", "A", "paused")}}});
    QCOMPARE(zones.playingSince("a"), started);
    QCOMPARE(zones.lastPlayed("a"), clock.now());
    QCOMPARE(zones.pausedAt("a"), clock.now());
    const QDateTime pausedAt = clock.now();
    clock.advance(10);
    // Another "paused" at 70 s is no change of state, so both times stay at 60. If each update
    // restarted the pause, a zone that keeps sending updates would never reach the paused timeout.
    zones.handleZones("Changed", QJsonObject{{"zones_changed", QJsonArray{zone("a", "A", "paused")}}});
    QCOMPARE(zones.pausedAt("a"), pausedAt);
    QCOMPARE(zones.lastPlayed("a"), pausedAt);
    clock.advance(10);
    // Resuming at 80 s starts a new play time and clears pausedAt, so the next pause is counted
    // from its own beginning.
    zones.handleZones("Changed", QJsonObject{{"zones_changed", QJsonArray{zone("a", "A", "playing")}}});
    QCOMPARE(zones.playingSince("a"), clock.now());
    QVERIFY(!zones.pausedAt("a"));
    // "loading" refreshes lastPlayed but does not start a new play time.
    const QDateTime resumed = clock.now();
    clock.advance(3);
    // The zone is already known, yet it arrives under "zones_added": both keys update an existing
    // zone in the same way. At 83 s lastPlayed moves on while playingSince stays at 80.
    zones.handleZones("Changed", QJsonObject{{"zones_added", QJsonArray{zone("a", "A", "loading")}}});
    QCOMPARE(zones.playingSince("a"), resumed);
    QCOMPARE(zones.lastPlayed("a"), clock.now());
}

void RoonZonesTest::removedZonesForgetTheirTimes()
{
    ManualClock clock;
    RoonZones zones(clock);
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zone("a", "A", "playing"), zone("b", "B", "paused")}}});
    // "b" is in both lists of one message and must survive, which holds only if removals are
    // applied before additions. The number 7 is not a zone id and is passed over.
    zones.handleZones("Changed", QJsonObject{{"zones_removed", QJsonArray{"a", "b", 7}}, {"zones_added", QJsonArray{zone("b", "B", "paused")}}});
    QCOMPARE(zones.zones().keys(), QStringList{"b"});
    QVERIFY(!zones.playingSince("a") && !zones.lastPlayed("a"));
    QCOMPARE(zones.pausedAt("b"), clock.now()); // removed first, then added anew
}

void RoonZonesTest::seekMerges()
{
    ManualClock clock;
    RoonZones zones(clock);
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{
        zone("a", "A", "playing", nowPlaying({{"seek_position", 10}, {"length", 200}})), zone("b", "B", "stopped")}}});
    // A seek entry only updates an item that is there: "b" has no now_playing and must not gain
    // one, and the unknown "zz" must not become a zone.
    zones.handleZones("Changed", QJsonObject{{"zones_seek_changed", QJsonArray{
        QJsonObject{{"zone_id", "a"}, {"seek_position", 42}, {"queue_time_remaining", 3}},
        QJsonObject{{"zone_id", "b"}, {"seek_position", 1}},
        QJsonObject{{"zone_id", "zz"}, {"seek_position", 1}}}}});
    QCOMPARE(zones.track("A", registered).position, 42.0);
    QVERIFY(!zones.zones().value("b").contains("now_playing"));
    QVERIFY(!zones.zones().contains("zz"));
    // An entry without seek_position means the position is no longer known. The stored 42 is
    // removed rather than kept, and track() then reports 0.
    zones.handleZones("Changed", QJsonObject{{"zones_seek_changed", QJsonArray{QJsonObject{{"zone_id", "a"}}}}});
    QCOMPARE(zones.track("A", registered).position, 0.0);
    QVERIFY(!zones.zones().value("a").value("now_playing").toObject().contains("seek_position"));
}

void RoonZonesTest::messagesOfOtherShapes()
{
    ManualClock clock;
    RoonZones zones(clock);
    // Only the first entry is an object with a zone_id. The other three are skipped one by one,
    // without losing the good zone beside them.
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zone("a", "A", "playing"), QJsonObject{{"display_name", "no id"}}, 5, "x"}}});
    QCOMPARE(zones.zones().size(), 1);
    // Values of the wrong type count as absent, but the message still returns true because it has
    // a body.
    QVERIFY(zones.handleZones("Changed", QJsonObject{{"zones_changed", "not an array"}, {"zones_removed", QJsonObject{}}}));
    // The empty "zones" array would clear the list under "Subscribed". Under another message name
    // it is not read, so the zone stays.
    QVERIFY(zones.handleZones("Unsubscribed", QJsonObject{{"zones", QJsonArray{}}}));
    QCOMPARE(zones.zones().size(), 1);
}

void RoonZonesTest::pausedTimeOut()
{
    ManualClock clock;
    RoonZones zones(clock);
    zones.setPausedTimeout(300);
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zone("a", "A", "paused", nowPlaying({{"one_line", lines("T")}}))}}});
    // Walks up to the limit of 300 s: at 299 the zone is still chosen and shown as paused, at 300
    // it still counts, and at 301 it is paused too long.
    clock.advance(299);
    QCOMPARE(zones.findZone(std::nullopt)->value("zone_id").toString(), QStringLiteral("a"));
    QCOMPARE(zones.track(std::nullopt, registered).state, PlayState::paused);
    clock.advance(1);
    QVERIFY(!zones.isPausedTooLong(zones.zones().value("a"))); // exactly 300 s is not longer
    clock.advance(1);
    QVERIFY(zones.isPausedTooLong(zones.zones().value("a")));
    // The automatic choice now passes over the zone, leaving nothing to choose.
    QVERIFY(!zones.findZone(std::nullopt));
    // Asked for by name, the zone is still found, but it is presented as stopped and without its
    // title. zoneList() applies the same rule, although the stored state is still "paused".
    const Track named = zones.track("A", registered);
    QCOMPARE(named.state, PlayState::stopped);
    QCOMPARE(named.zone, QStringLiteral("A"));
    QVERIFY(named.title.isEmpty());
    QCOMPARE(zones.zoneList(), (QList<QPair<QString, QString>>{{"A", "stopped"}}));
    // Zero turns the limit off, so the same pause of 301 s no longer counts as too long.
    zones.setPausedTimeout(0);
    QVERIFY(!zones.isPausedTooLong(zones.zones().value("a")));
}

void RoonZonesTest::automaticChoice()
{
    ManualClock clock;
    RoonZones zones(clock);
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zone("a", "A", "playing")}}});
    clock.advance(1);
    // "b" starts playing 1 s after "a", and among playing zones the latest start wins. The paused
    // "c" is not considered while something plays.
    zones.handleZones("Changed", QJsonObject{{"zones_added", QJsonArray{zone("b", "B", "playing"), zone("c", "C", "paused")}}});
    QCOMPARE(zones.findZone(std::nullopt)->value("zone_id").toString(), QStringLiteral("b"));
    clock.advance(1);
    // "a" gets lastPlayed at 2 s through this pause, whereas "c" was only ever seen paused and has
    // none, so "a" comes first.
    zones.handleZones("Changed", QJsonObject{{"zones_changed", QJsonArray{zone("b", "B", "stopped"), zone("a", "A", "paused")}}});
    // Nothing plays: the zone played last among the paused ones.
    QCOMPARE(zones.findZone(std::nullopt)->value("zone_id").toString(), QStringLiteral("a"));
    // With "a" stopped, "c" is the only paused zone left. Having no lastPlayed ranks it last but
    // does not exclude it.
    zones.handleZones("Changed", QJsonObject{{"zones_changed", QJsonArray{zone("a", "A", "stopped")}}});
    QCOMPARE(zones.findZone(std::nullopt)->value("zone_id").toString(), QStringLiteral("c"));
    // "a" and "b" are still in the list, but both are stopped, and a stopped zone is not chosen
    // automatically. That is an ordinary state, so track() reports stopped without an error.
    zones.handleZones("Changed", QJsonObject{{"zones_removed", QJsonArray{"c"}}});
    QVERIFY(!zones.findZone(std::nullopt));
    QCOMPARE(zones.track(std::nullopt, registered).state, PlayState::stopped);
    QVERIFY(!zones.track(std::nullopt, registered).error);
}

void RoonZonesTest::findByName()
{
    ManualClock clock;
    RoonZones zones(clock);
    // Zone 1 contains the whole name of zone 2, which sets an exact match against a partial one.
    // Zone 4 has a number as its name and must not be found as "5".
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{
        zone("1", "Kitchen Speaker", "stopped"), zone("2", "Kitchen", "stopped"), zone("3", "Den", "playing"),
        QJsonObject{{"zone_id", "4"}, {"display_name", 5}}}}});
    // An exact match, ignoring case, beats the partial match on zone 1, even though that one has
    // the lower id.
    QCOMPARE(zones.findZone(QStringLiteral("kitchen"))->value("zone_id").toString(), QStringLiteral("2"));
    // Both kitchen names contain "kit" and neither equals it, so the partial match falls to zone
    // 1. The next check shows that the text may also stand in the middle of a name.
    QCOMPARE(zones.findZone(QStringLiteral("kit"))->value("zone_id").toString(), QStringLiteral("1"));
    QCOMPARE(zones.findZone(QStringLiteral("SPEAK"))->value("zone_id").toString(), QStringLiteral("1"));
    QVERIFY(!zones.findZone(QStringLiteral("garage")));
    QVERIFY(!zones.findZone(QStringLiteral("5")));

    // A preferred zone that is gone gives an error even when others play.
    zones.setPreferredZone("Garage");
    const Track t = zones.track(std::nullopt, registered);
    QCOMPARE(t.state, PlayState::stopped);
    QCOMPARE(t.error, std::optional<QString>("Roon zone not found: Garage"));
    // A name passed in the call goes before the preferred zone, so the missing "Garage" does no
    // harm here.
    QCOMPARE(zones.track(QStringLiteral("den"), registered).zone, QStringLiteral("Den"));
    // A null string counts as no name and falls back to the preferred zone, just like
    // std::nullopt.
    QCOMPARE(zones.track(QString(), registered).error, std::optional<QString>("Roon zone not found: Garage"));
}

void RoonZonesTest::trackFromZone()
{
    ManualClock clock;
    RoonZones zones(clock);
    // three_line has no line1, so the title has to come from two_line, while artists and album
    // still come from three_line. The fallback works line by line, not for the block as a whole.
    const QJsonObject np{{"three_line", QJsonObject{{"line2", "A / B / C"}, {"line3", "Album"}}},
                         {"two_line", lines("Two Title", "Two Artist")},
                         {"one_line", lines("One")},
                         {"length", 245.5}, {"seek_position", 12}, {"image_key", "img42"}};
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zone("z1", "Living Room", "loading", {
        {"now_playing", np}, {"queue_items_remaining", 4},
        {"outputs", QJsonArray{QJsonObject{{"volume", QJsonObject{{"type", "number"}, {"min", -80}, {"max", 0}, {"value", -20}}}}}}})}}});

    const Track t = zones.track(std::nullopt, registered);
    QCOMPARE(t.source, std::optional(SourceID::roon));
    // "loading" counts as playing in a track, while zoneList() below passes on the word as it was
    // received.
    QCOMPARE(t.state, PlayState::playing);
    QCOMPARE(t.zone, QStringLiteral("Living Room"));
    QCOMPARE(t.title, QStringLiteral("Two Title"));
    QCOMPARE(t.artists, QStringLiteral("A / B / C"));
    // `artists` keeps the whole line "A / B / C"; `artist` is the part before the first " / ".
    QCOMPARE(t.artist, QStringLiteral("A"));
    QCOMPARE(t.album, QStringLiteral("Album"));
    QCOMPARE(t.duration, 245.5);
    QCOMPARE(t.position, 12.0);
    QCOMPARE(t.queueRemaining, std::optional<int>(4));
    // The value's place in its range: (-20 - -80) / (0 - -80) = 60 / 80, which is 75 percent.
    QCOMPARE(t.volume, std::optional<int>(75));
    // Made of zone id, image key and the title finally chosen. The Core's address is not part of
    // it, so the id stays the same for the session without an address below.
    QCOMPARE(t.id, QStringLiteral("z1:img42:Two Title"));
    QCOMPARE(t.artworkKey, QStringLiteral("roon:img42"));
    QCOMPARE(t.artworkURL->toString(),
             QStringLiteral("http://10.0.0.2:9330/api/image/img42?scale=fit&width=640&height=640&format=image/jpeg"));
    QVERIFY(!t.error);
    QCOMPARE(zones.zoneList(), (QList<QPair<QString, QString>>{{"Living Room", "loading"}}));

    // Without the core's address there is no artwork address.
    RoonZones::Session noHttp = registered;
    noHttp.coreHTTP.reset();
    const Track bare = zones.track(std::nullopt, noHttp);
    QVERIFY(!bare.artworkURL);
    QVERIFY(bare.artworkKey.isEmpty());
    QCOMPARE(bare.id, t.id);

    // Not registered: the session's state is the error.
    const Track off = zones.track(std::nullopt, RoonZones::Session{std::nullopt, "Lost the Roon Core, reconnecting…", {}});
    QCOMPARE(off.state, PlayState::notRunning);
    QCOMPARE(off.error, std::optional<QString>("Lost the Roon Core, reconnecting…"));
    QVERIFY(off.zone.isEmpty());
}

void RoonZonesTest::trackStates_data()
{
    // Rows hold whole zone objects, because some leave out keys that zone() would fill in.
    QTest::addColumn<QJsonObject>("zoneObject");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");

    // A missing state is treated as stopped, and a stopped zone shows no title even if it still
    // has an item, as in the next row.
    QTest::addRow("no state") << QJsonObject{{"zone_id", "z"}, {"display_name", "Z"}, {"now_playing", QJsonObject{{"one_line", lines("T")}}}}
                              << "stopped" << "" << "";
    QTest::addRow("stopped with item") << zone("z", "Z", "stopped", nowPlaying({{"one_line", lines("T")}})) << "stopped" << "" << "";
    // Paused does not depend on an item being there: the state is kept and only the texts are
    // empty.
    QTest::addRow("paused without item") << zone("z", "Z", "paused") << "paused" << "" << "";
    QTest::addRow("three-line title") << zone("z", "Z", "playing", nowPlaying({{"three_line", lines("T3", "A3")}, {"two_line", lines("T2", "A2")}}))
                                      << "playing" << "T3" << "A3";
    // Only line1 is used from one_line. Its line2 is not taken as an artist.
    QTest::addRow("one-line only") << zone("z", "Z", "playing", nowPlaying({{"one_line", lines("T1", "ignored")}})) << "playing" << "T1" << "";
    // A number as line1 and a string in place of an object both count as missing, so the texts
    // come out empty while the state is kept.
    QTest::addRow("lines of other types") << zone("z", "Z", "playing", nowPlaying({{"three_line", QJsonObject{{"line1", 5}}}, {"two_line", "x"}}))
                                          << "playing" << "" << "";
}

void RoonZonesTest::trackStates()
{
    QFETCH(QJsonObject, zoneObject);
    ManualClock clock;
    RoonZones zones(clock);
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{zoneObject}}});
    // Asks by name, because the automatic choice would not return the stopped zones of some rows.
    const Track t = zones.track(QStringLiteral("Z"), registered);
    QTEST(stateWord(t.state), "state");
    QTEST(t.title, "title");
    QTEST(t.artist, "artist");
    QCOMPARE(t.zone, QStringLiteral("Z"));
}

void RoonZonesTest::volumePercent_data()
{
    // The column is a plain QJsonValue so that a row can also pass something that is not an array.
    QTest::addColumn<QJsonValue>("outputs");
    QTest::addColumn<int>("percent");
    const auto volume = [](const QJsonObject &v) { return QJsonValue(QJsonArray{QJsonObject{{"volume", v}}}); };
    // The type "db" needs no conversion of its own: 60 of 80 steps up the range gives 75.
    QTest::addRow("dB range") << volume({{"type", "db"}, {"min", -80}, {"max", 0}, {"value", -20}}) << 75;
    QTest::addRow("half rounds up") << volume({{"min", 0}, {"max", 100}, {"value", 33.5}}) << 34;
    // -0.5 becomes -1, as std::round() does it; floor(x + 0.5) would give 0.
    QTest::addRow("negative half away from zero") << volume({{"min", 0}, {"max", 100}, {"value", -0.5}}) << -1;
    // 60 in a range of 0 to 50 gives 120: a value beyond the range is passed on as it is.
    QTest::addRow("not clamped") << volume({{"min", 0}, {"max", 50}, {"value", 60}}) << 120;
    // The type alone rules this out, since the same numbers without it would give 5.
    QTest::addRow("incremental") << volume({{"type", "incremental"}, {"min", 0}, {"max", 100}, {"value", 5}}) << none;
    // The range has no width, so the division would be by zero.
    QTest::addRow("max not above min") << volume({{"min", 10}, {"max", 10}, {"value", 10}}) << none;
    QTest::addRow("value missing") << volume({{"min", 0}, {"max", 100}}) << none;
    QTest::addRow("value not a number") << volume({{"min", 0}, {"max", 100}, {"value", "5"}}) << none;
    // 1e300 / 1e-300 is beyond the largest double and becomes infinite. Converting that to int is
    // undefined behaviour, so it has to be rejected first.
    QTest::addRow("far outside an int") << volume({{"min", 0}, {"max", 1e-300}, {"value", 1e300}}) << none;
    QTest::addRow("no outputs") << QJsonValue(QJsonArray{}) << none;
    // Only the first output is looked at. The second alone would have given 100.
    QTest::addRow("first output has no volume") << QJsonValue(QJsonArray{QJsonObject{}, QJsonObject{{"volume", QJsonObject{{"min", 0}, {"max", 1}, {"value", 1}}}}}) << none;
    QTest::addRow("outputs not an array") << QJsonValue("x") << none;
}

void RoonZonesTest::volumePercent()
{
    QFETCH(QJsonValue, outputs);
    QFETCH(int, percent);
    QJsonObject z = zone("z", "Z", "playing");
    z.insert("outputs", outputs);
    const auto result = RoonZones::volumePercent(z);
    // Turns the marker back into an empty optional, so that "no volume" is compared as such and
    // not as a number.
    QCOMPARE(result, percent == none ? std::nullopt : std::optional<int>(percent));
}

void RoonZonesTest::namesInNaturalOrder()
{
    ManualClock clock;
    RoonZones zones(clock);
    // The ids run against the expected order, so the result cannot come from the order of the ids.
    // Zone 5 has no display_name and is left out of both lists although it is playing.
    zones.handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{
        zone("1", "zone 10", "playing"), zone("2", "Zone 2", "paused"), zone("3", "attic", "stopped"),
        zone("4", "Büro", "loading"), QJsonObject{{"zone_id", "5"}, {"state", "playing"}}}}});
    // Digits compare as numbers, so 2 comes before 10, and case is ignored: plain character order
    // would put "Zone 2" before "attic" and "Büro" before both.
    QCOMPARE(zones.zoneNames(), (QStringList{"attic", "Büro", "Zone 2", "zone 10"}));
    QCOMPARE(zones.zoneList(), (QList<QPair<QString, QString>>{{"attic", "stopped"}, {"Büro", "loading"}, {"Zone 2", "paused"}, {"zone 10", "playing"}}));
}

QTEST_GUILESS_MAIN(RoonZonesTest)
#include "tst_roonzones.moc"
