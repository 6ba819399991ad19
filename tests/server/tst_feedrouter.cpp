// The feed's answers, with AppState and scripted sources behind them.

#include "feedfixture.h"
#include "lanaddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {
// Calls makeFeed as it is built, so the presets are in force before a test sends its first
// request. With no presets music and spotify are enabled and Roon is off, and the tests that pass
// none count on that.
struct Feed : FeedFixture {
    explicit Feed(const QVariantMap &presets = {}) { makeFeed(presets); }
};
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and the slot named without that ending then runs once per row and reads the columns with QFETCH.
// The pairing is by name, so both must be renamed together. Each test builds its own Feed, so none
// needs another to have run before it.
class FeedRouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trackPaths();
    void unknownSourceOnEveryPath();
    void namedSourceEvenWhenDisabled();
    void zoneWithRoonOffAndOn();
    void text();
    void control_data();
    void control();
    void actionIsCheckedBeforeTheSource_data();
    void actionIsCheckedBeforeTheSource();
    void successfulCommandIsFollowedByAPoll();
    void zones();
    void history_data();
    void history();
    void artwork();
    void baseAddress();
    void displaysAndHealth();
    void routesReadOnlyWhatTheyAnswerFrom_data();
    void routesReadOnlyWhatTheyAnswerFrom();
    void displayPageAndUnknownPaths();
};

void FeedRouterTest::trackPaths()
{
    Feed feed;
    // receive hands the state a finished track, so the answer can be checked without polling a
    // player.
    feed.state->receive(makeTrack(SourceID::music, PlayState::playing, "Song"));
    for (const QString path : {"/", "/now", "/now.json"}) {
        const HttpAnswer a = feed.get(path);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.contentType, QString("application/json; charset=utf-8"));
        QCOMPARE(QJsonDocument::fromJson(a.body).object().value("title").toString(), QString("Song"));
    }
}

void FeedRouterTest::unknownSourceOnEveryPath()
{
    Feed feed;
    // The source name is checked before the path: /health has no use for a source and /nothing is
    // no route at all, yet both answer with the source error. Without the query /nothing would
    // fall under the plain "not found" answer.
    for (const QString path : {"/now?source=tidal", "/health?source=tidal", "/nothing?source=x"}) {
        const HttpAnswer a = feed.get(path);
        QCOMPARE(a.status, 404);
        QCOMPARE(a.body, QByteArray(R"({"error":"unknown source, use music, spotify, roon or plex"})"));
    }
    QCOMPARE(feed.get("/now?source=").status, 200); // empty means none named
}

void FeedRouterTest::namedSourceEvenWhenDisabled()
{
    // Turning a source off takes it out of the automatic choice, but a request that names it still
    // gets its track, here one that is not running. The name is matched in any case and written
    // back in lower case: SOURCE value SPOTIFY returns as spotify.
    Feed feed({{"spotifyEnabled", false}});
    QJsonObject o = feed.json("/now?source=SPOTIFY");
    QCOMPARE(o.value("source").toString(), QString("spotify"));
    QCOMPARE(o.value("state").toString(), QString("not_running"));
    feed.state->receive(makeTrack(SourceID::music, PlayState::paused, "M"));
    QCOMPARE(feed.json("/now?source=Music").value("title").toString(), QString("M"));
}

void FeedRouterTest::zoneWithRoonOffAndOn()
{
    Feed off;
    // A zone alone is enough to mean Roon; no source is named here. With Roon off the answer is
    // still a track object, and its error field carries the reason.
    const QJsonObject o = off.json("/now?zone=Kitchen");
    QCOMPARE(o.value("source").toString(), QString("roon"));
    QCOMPARE(o.value("state").toString(), QString("not_running"));
    QCOMPARE(o.value("running").toBool(), true == false);
    QCOMPARE(o.value("error").toString(), QString("Roon is turned off in Lumasong"));

    Feed on({{"roonEnabled", true}});
    Track kitchen = makeTrack(SourceID::roon, PlayState::playing, "Kitchen song");
    // The key itself is not given out. The address carries an id in its place, which the scripted
    // artwork sets to abc here as well as for music:1 in baseAddress.
    kitchen.artworkKey = "roon:img";
    on.roon.zoneTracks.insert("Kitchen", kitchen);
    const QJsonObject k = on.json("/now?zone=Kitchen");
    QCOMPARE(k.value("title").toString(), QString("Kitchen song"));
    QCOMPARE(k.value("artwork_url").toString(), QString("http://lumasong.local:8765/artwork?id=abc"));
}

void FeedRouterTest::text()
{
    Feed feed;
    // A stopped track gives an empty body with status 200, so a reader of plain text sees a blank
    // and not an error.
    Track t = makeTrack(SourceID::music, PlayState::stopped, "Für Elise");
    t.artist = "Beethoven";
    feed.state->receive(t);
    HttpAnswer a = feed.get("/text");
    QCOMPARE(a.status, 200);
    QCOMPARE(a.contentType, QString("text/plain; charset=utf-8"));
    QVERIFY(a.body.isEmpty());
    // Only the state changes between the two requests, which shows that the state alone decides
    // whether the line is written.
    t.state = PlayState::playing;
    feed.state->receive(t);
    QCOMPARE(feed.get("/text").body, QString("Beethoven - Für Elise").toUtf8());
    // The ascii switch takes YES here and 1 in zones(), and folds letters to their base form, so ü
    // becomes u.
    QCOMPARE(feed.get("/text?ascii=YES").body, QByteArray("Beethoven - Fur Elise"));
}

void FeedRouterTest::control_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("playing"); // source that plays, or ""
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("refusal"); // what the player answers, or "" when it takes the command
    // Picks the status of a refusal: a busy player gives 503, any other refusal in these rows 400.
    // It has no effect in a row with an empty refusal, since control() then sets no failure.
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Music and spotify are the sources that are on by default, so both have to be turned off
    // before there is nothing left to control.
    const QVariantMap nothing{{"musicEnabled", false}, {"spotifyEnabled", false}};
    QTest::addRow("nothing enabled") << nothing << "" << "/control?action=next" << "" << false << 400
                                     << QByteArray(R"({"error":"Nothing to control","ok":false})");
    // No source is named in the target: spotify is chosen because it is the one playing. PLAY in
    // capitals is accepted too.
    QTest::addRow("selected player") << QVariantMap{} << "spotify" << "/control?action=PLAY" << "" << false << 200
                                     << QByteArray(R"({"ok":true,"source":"spotify"})");
    // The refusal is scripted, so this row shows that the player's words reach the body unchanged.
    // It does not test how 1.5 is judged.
    QTest::addRow("player error") << QVariantMap{} << "music" << "/control?action=seek&value=1.5"
                                  << "seek needs value=seconds" << false << 400
                                  << QByteArray(R"({"error":"seek needs value=seconds","ok":false})");
    QTest::addRow("player busy") << QVariantMap{} << "music" << "/control?action=playpause" << "Rhythmbox is busy"
                                 << true << 503 << QByteArray(R"({"error":"Rhythmbox is busy","ok":false})");
    // No refusal is scripted for this row. The error is the feed's own answer for a source that
    // can be shown but takes no commands.
    QTest::addRow("plex") << QVariantMap{{"plexEnabled", true}} << "plex" << "/control?action=pause" << "" << false << 400
                          << QByteArray(R"({"error":"Plex can't be controlled from Lumasong yet","ok":false})");
    // The zone outranks the playing source: music could take the command, but the request is
    // answered for Roon and fails because Roon is off.
    QTest::addRow("zone with roon off") << QVariantMap{} << "music" << "/control?zone=Den&action=pause" << "" << false
                                        << 400 << QByteArray(R"({"error":"Roon is turned off in Lumasong","ok":false})");
    QTest::addRow("zone with roon on") << QVariantMap{{"roonEnabled", true}} << "music"
                                       << "/control?zone=Den&action=pause" << "" << false << 200
                                       << QByteArray(R"({"ok":true,"source":"roon"})");
}

void FeedRouterTest::control()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, playing);
    QFETCH(QString, target);
    QFETCH(QString, refusal);
    QFETCH(bool, busy);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    Feed feed(settings);
    // The failure is set on the music player alone, so a row with a refusal must also have music
    // playing, or the command goes to a source that does not refuse.
    if (!refusal.isEmpty())
        feed.music.failure = ControlRefusal{refusal, busy};
    // The result of fromRawValue is used without a check, so the playing column may hold only
    // names it knows, or stay empty.
    if (!playing.isEmpty())
        feed.state->receive(makeTrack(*Sources::fromRawValue(playing), PlayState::playing));
    const HttpAnswer a = feed.get(target);
    QCOMPARE(a.status, status);
    // The body is compared byte for byte. QJsonObject writes its keys in sorted order, which is
    // why error stands before ok in the expected text.
    QCOMPARE(a.body, body);
}

// A missing or unknown action is the request's fault, whatever source would
// take it (and whether it runs): the source is not asked. Commands are not
// readable by pages of other sites; what only reads is.
void FeedRouterTest::actionIsCheckedBeforeTheSource_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("no action") << "/control" << QByteArray(R"({"error":"missing action","ok":false})");
    // An action that is present but empty counts as missing, and a value next to it does not
    // change that.
    QTest::addRow("empty action") << "/control?action=&value=3" << QByteArray(R"({"error":"missing action","ok":false})");
    QTest::addRow("unknown action") << "/control?action=bogus" << QByteArray(R"({"error":"unknown action","ok":false})");
    QTest::addRow("unknown action for a zone") << "/control?zone=Den&action=dance"
                                               << QByteArray(R"({"error":"unknown action","ok":false})");
}

void FeedRouterTest::actionIsCheckedBeforeTheSource()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    // Roon is on so that the row with a zone has a source that could take the command. With Roon
    // off the answer could be about Roon and hide the order of the checks.
    Feed feed({{"roonEnabled", true}});
    // Makes the order visible: if the player were asked first, the body would say that Rhythmbox
    // is not running and not name the action.
    feed.music.failure = ControlRefusal{"Rhythmbox is not running"};
    feed.state->receive(makeTrack(SourceID::music, PlayState::playing));
    const HttpAnswer a = feed.get(target);
    QCOMPARE(a.status, 400);
    QCOMPARE(a.body, body);
    QVERIFY(!a.anyOrigin);
    // The two checks cover both ways a command can go, to the playing source and to a zone.
    // Neither may have been touched by a bad action.
    QVERIFY(feed.music.commands.isEmpty());
    QCOMPARE(feed.roon.lastControl, (QPair<QString, QString>()));
    QVERIFY(feed.get("/now").anyOrigin);
    // A known action still goes to the source, which has its say.
    const HttpAnswer known = feed.get("/control?action=next");
    QCOMPARE(known.body, QByteArray(R"({"error":"Rhythmbox is not running","ok":false})"));
    QVERIFY(!known.anyOrigin);
}

void FeedRouterTest::successfulCommandIsFollowedByAPoll()
{
    Feed feed;
    feed.state->receive(makeTrack(SourceID::music, PlayState::playing));
    // Set up after receive, so that it counts only from the commands on.
    QSignalSpy polled(feed.state.get(), &AppState::polled);
    QCOMPARE(feed.get("/control?action=PLAY").status, 200);
    // The player gets the action in lower case, although the request said PLAY, and an absent
    // value arrives as an empty optional and not as 0.
    QCOMPARE(feed.music.commands.value(0).first, QString("play"));
    QVERIFY(!feed.music.commands.value(0).second);
    QCOMPARE(feed.get("/control?action=volume&value=-5").status, 200);
    // A negative number is handed on as it is; the feed does not limit it to a volume range.
    QCOMPARE(feed.music.commands.value(1).second, std::optional<int>(-5));
    // Both commands have been answered and no poll has happened yet, so the answer does not wait
    // for one. The poll comes once the event loop runs, which the wait below lets it do.
    QCOMPARE(polled.count(), 0);
    QVERIFY(polled.wait(2000));

    feed.music.failure = ControlRefusal{"unknown action"};
    QCOMPARE(feed.get("/control?action=dance").status, 400);
    // wait returns true as soon as one more signal arrives, so both polls must be in before this
    // line. A third one within 700 ms would mean that the refused command had asked for it.
    QVERIFY(!polled.wait(700)); // only the two successes asked for a poll
    QCOMPARE(polled.count(), 2);
}

void FeedRouterTest::zones()
{
    Feed feed({{"spotifyEnabled", false}, {"roonEnabled", true}});
    // One name has an umlaut and one has none, to show what ascii=1 changes and what it leaves
    // alone.
    feed.roon.zones = {{"Küche", "playing"}, {"Zone 2", "paused"}};
    feed.music.name = "Lollypop Müsik"; // the player's own name
    feed.state->receive(makeTrack(SourceID::music, PlayState::paused));
    const QJsonArray targets = feed.json("/zones?ascii=1").value("targets").toArray();
    // Four targets: Auto, music and the two zones. Spotify is turned off and so is not listed.
    QCOMPARE(targets.size(), 4);
    QCOMPARE(QJsonDocument(targets.at(0).toObject()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"id":"","label":"Auto","source":"","zone":""})"));
    QCOMPARE(QJsonDocument(targets.at(1).toObject()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"id":"music","label":"Lollypop Musik","source":"music","state":"paused","zone":""})"));
    // Only label and zone are folded to ASCII. The id keeps the ü, so it still holds the zone's
    // real name when the text shown does not.
    QCOMPARE(QJsonDocument(targets.at(2).toObject()).toJson(QJsonDocument::Compact),
             QString(R"({"id":"roon:Küche","label":"Kuche","source":"roon","state":"playing","zone":"Kuche"})").toUtf8());
    QCOMPARE(targets.at(3).toObject().value("zone").toString(), QString("Zone 2"));

    feed.roon.zones.clear();
    QCOMPARE(feed.json("/zones").value("targets").toArray().size(), 2); // Roon without zones adds nothing
}

void FeedRouterTest::history_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("limit");
    QTest::addRow("default") << "/history" << 20;
    // The limit is held between 1 and 200, so 0 becomes 1 and 1000 becomes 200. Text that is no
    // number is not clamped but replaced by the default of 20.
    QTest::addRow("zero") << "/history?limit=0" << 1;
    QTest::addRow("too many") << "/history?limit=1000" << 200;
    QTest::addRow("not a number") << "/history?limit=ten" << 20;
    QTest::addRow("signed") << "/history?limit=+7" << 7;
}

void FeedRouterTest::history()
{
    QFETCH(QString, target);
    QFETCH(int, limit);
    Feed feed;
    // Some rows already have a query and some do not, so the joining character is chosen to fit:
    // /history gets a question mark, /history?limit=0 an ampersand.
    const HttpAnswer a = feed.get(target + (target.contains('?') ? "&" : "?") + "source=Roon&zone=living%20room");
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray(R"({"items":[{"title":"One"}]})"));
    // The source is passed on as typed, with its capital, and the zone with its escape decoded.
    // The tuple holds source, zone and limit in that order.
    QCOMPARE(std::get<0>(feed.history.asked), QString("Roon"));
    QCOMPARE(std::get<1>(feed.history.asked), QString("living room"));
    QCOMPARE(std::get<2>(feed.history.asked), limit);
}

void FeedRouterTest::artwork()
{
    Feed feed;
    // No track has been received yet, so there is no cover to send.
    QCOMPARE(feed.get("/artwork").body, QByteArray(R"({"error":"no artwork"})"));
    Track t = makeTrack(SourceID::music, PlayState::playing);
    t.artworkKey = "music:1";
    feed.state->receive(t);
    HttpAnswer a = feed.get("/artwork.jpg");
    QCOMPARE(a.status, 200);
    QCOMPARE(a.contentType, QString("image/jpeg"));
    QCOMPARE(a.body, QByteArray("JPEGDATA"));
    // With an id the cover is found by that id and not through the current track: the bytes differ
    // from JPEGDATA above. An id that is not known gives 404, with no falling back to the current
    // cover.
    QCOMPARE(feed.get("/artwork?id=abc").body, QByteArray("BYID"));
    QCOMPARE(feed.get("/artwork?id=zzz").status, 404);
}

void FeedRouterTest::baseAddress()
{
    // The port setting differs from the port in the fixture's host, so the two sources of the
    // address can be told apart: 8765 comes from the request, 9999 from the settings.
    Feed feed({{"port", 9999}});
    Track t = makeTrack(SourceID::music, PlayState::playing);
    t.artworkKey = "music:1";
    feed.state->receive(t);
    QCOMPARE(feed.json("/now").value("artwork_url").toString(), QString("http://lumasong.local:8765/artwork?id=abc"));
    // A request without a host leaves no address to repeat, so the feed builds one from the
    // machine's LAN address and its own port.
    const QJsonObject noHost = QJsonDocument::fromJson(feed.get("/now", QString()).body).object();
    QCOMPARE(noHost.value("artwork_url").toString(), "http://" + LanAddress::feedAddress(9999) + "/artwork?id=abc");
}

void FeedRouterTest::displaysAndHealth()
{
    Feed feed({{"roonEnabled", true}, {"plexEnabled", true}});
    QCOMPARE(feed.get("/displays").body,
             QByteArray(R"({"check":"Not checked yet","displays":[],"firmware":null,"firmware_oled":null})"));
    // The health answer lists the enabled sources in the app's own order. The keys of /sources
    // below come out sorted, because a QJsonObject keeps them so, hence plex before roon there.
    QCOMPARE(feed.get("/health").body,
             QByteArray(R"({"app":"Lumasong","ok":true,"sources":["music","spotify","roon","plex"]})"));
    const QJsonObject sources = feed.json("/sources");
    QCOMPARE(sources.keys(), QStringList({"music", "plex", "roon", "spotify"}));
    QCOMPARE(sources.value("plex").toObject().value("state").toString(), QString("not_running"));
}

// A zone in the query is looked up (and its cover fetched ahead) only by the
// routes that answer with a track; the others never read a track or the covers.
void FeedRouterTest::routesReadOnlyWhatTheyAnswerFrom_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("readsTheZone");
    QTest::addColumn<bool>("usesArtwork");
    QTest::addRow("/now") << "/now?zone=Den" << true << true;
    QTest::addRow("/text") << "/text?zone=Den" << true << true; // the zone's cover is fetched ahead
    QTest::addRow("/artwork") << "/artwork?zone=Den" << true << true;
    // The id already names the cover, so the zone beside it is not looked up.
    QTest::addRow("/artwork by id") << "/artwork?zone=Den&id=abc" << false << true;
    QTest::addRow("/health") << "/health?zone=Den" << false << false;
    QTest::addRow("/displays") << "/displays?zone=Den" << false << false;
    QTest::addRow("/history") << "/history?zone=Den" << false << false;
    QTest::addRow("/zones") << "/zones?zone=Den" << false << false;
    // The zone is where the command goes; no track is read to send it.
    QTest::addRow("/control") << "/control?zone=Den&action=play" << false << false;
    QTest::addRow("/display") << "/display?zone=Den" << false << false;
}

void FeedRouterTest::routesReadOnlyWhatTheyAnswerFrom()
{
    QFETCH(QString, target);
    QFETCH(bool, readsTheZone);
    QFETCH(bool, usesArtwork);
    Feed feed({{"roonEnabled", true}});
    feed.roon.zoneTracks.insert("Den", makeTrack(SourceID::roon, PlayState::playing, "Den song"));
    // The counters are read after the setup, so anything read while the feed was built does not
    // count. The comparisons below ask only whether a counter rose, not by how much.
    const int reads = feed.roon.trackReads;
    const int uses = feed.artwork.uses;
    feed.get(target);
    QCOMPARE(feed.roon.trackReads > reads, readsTheZone);
    QCOMPARE(feed.artwork.uses > uses, usesArtwork);
}

void FeedRouterTest::displayPageAndUnknownPaths()
{
    Feed feed;
    for (const QString path : {"/display", "/display/", "/display.html"}) {
        const HttpAnswer a = feed.get(path);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.contentType, QString("text/html; charset=utf-8"));
        QVERIFY(a.body.startsWith("<!DOCTYPE html>"));
    }
    // Paths are matched exactly and with their case. The closing slash accepted in /display/ is
    // not a general rule, and a known path at the start is not enough, as /displayx shows.
    for (const QString path : {"/NOW", "/now/", "/displayx"}) {
        const HttpAnswer a = feed.get(path);
        QCOMPARE(a.status, 404);
        QCOMPARE(a.body, QByteArray(R"({"error":"not found"})"));
    }
}

// Creates an application without a GUI but with an event loop, which QSignalSpy::wait needs. The
// moc file is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(FeedRouterTest)
#include "tst_feedrouter.moc"
