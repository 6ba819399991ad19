// The headless lumasong binary with Roon enabled against the fake Core on 127.0.0.1.

#include "fakerooncore.h"
#include "lumasongprocess.h"
#include "readonlyfolder.h"
#include "covers/testpictures.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

namespace {

// Kitchen has one output with a range of 0 to 100, so a volume in percent equals the level sent to
// the Core. Den is paused and has no outputs. The Core lists Kitchen first, which lets the test
// see that "/zones" sorts by name.
QJsonArray zones()
{
    // The second line joins two artists with " / "; the feed is expected to show only the first.
    const auto np = [](const QString &title) {
        return QJsonObject{{"three_line", QJsonObject{{"line1", title}, {"line2", "Artist / Guest"}, {"line3", "Album"}}},
                           {"length", 180}, {"seek_position", 30}, {"image_key", "img1"}};
    };
    return QJsonArray{
        QJsonObject{{"zone_id", "z1"}, {"display_name", "Kitchen"}, {"state", "playing"}, {"now_playing", np("Song")},
                    {"outputs", QJsonArray{QJsonObject{{"output_id", "o1"},
                                                       {"volume", QJsonObject{{"type", "number"}, {"min", 0}, {"max", 100}, {"value", 30}}}}}}},
        QJsonObject{{"zone_id", "z2"}, {"display_name", "Den"}, {"state", "paused"}, {"now_playing", np("Quiet")}},
    };
}

// A body that is not a JSON object gives an empty object, so a bad answer fails the comparisons
// that follow instead of stopping here.
QJsonObject json(const HttpResult &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// The test's own event loop must run for the in-process Core to answer.
QJsonObject nowUntil(LumasongProcess &app, const std::function<bool(const QJsonObject &)> &done, int timeoutMs,
                     const QString &target = QStringLiteral("/now"))
{
    // Asks at least once, then again about every 20 ms until done() accepts the answer or the time
    // is up. The wait before each request also lets the Core handle its connections.
    QElapsedTimer timer;
    timer.start();
    QJsonObject last;
    do {
        QTest::qWait(20);
        last = json(app.get(target));
        if (done(last))
            break;
    } while (timer.elapsed() < timeoutMs);
    // Also returned after a timeout, so callers have to compare the result themselves; the failure
    // then shows what the feed really said.
    return last;
}

// Call it after the Core listens, since the port goes into the settings, and before the app
// starts. With the two other sources off, Roon is the one left to fill the feed.
void configure(LumasongProcess &app, const FakeRoonCore &core)
{
    app.setSetting("musicEnabled", false);
    app.setSetting("spotifyEnabled", false);
    app.setSetting("roonEnabled", true);
    app.setSetting("roonCore", QStringLiteral("127.0.0.1:%1").arg(core.port()));
}

} // namespace

// Every test starts its own Core and its own app process, so neither tokens nor zones carry over
// from one to the next.
class RoonE2ETest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void feedFollowsTheCore();
    void beforeTheUserEnablesTheExtension();
    void tokenThatCannotBeSavedIsReported();
};

// One session from registration to recovery. The steps build on each other: the commands need the
// zones, and the reconnect at the end needs the token stored at the start.
void RoonE2ETest::feedFollowsTheCore()
{
    // Held by pointer because the Core is destroyed halfway and a new one takes its place.
    auto core = std::make_unique<FakeRoonCore>();
    core->zones = zones();
    core->images.insert("img1", TestPictures::png(1200, 1200, Qt::red));
    QVERIFY(core->listen());
    // Kept for the second Core: the app has this port in its settings and would not find it on
    // another.
    const quint16 corePort = core->port();
    LumasongProcess app;
    configure(app, *core);
    QVERIFY(app.start());
    // The QTRY macros run the event loop while they wait, which the Core in this process needs to
    // answer at all.
    QTRY_VERIFY_WITH_TIMEOUT(core->isRegistered(), 10000);

    // Registered: the token is stored in the settings file.
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(app.configFile(), QSettings::IniFormat).value("roonTokens").toMap(),
                              (QVariantMap{{"fake-core-1", "token-abc"}}), 5000);
    // The two keys are written one after the other; wait for the second too.
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(app.configFile(), QSettings::IniFormat).value("roonPairedCoreId").toString(),
                              QStringLiteral("fake-core-1"), 5000);

    QJsonObject now = nowUntil(app, [](const QJsonObject &t) { return t.value("title") == "Song"; }, 5000);
    QCOMPARE(now.value("source").toString(), QStringLiteral("roon"));
    QCOMPARE(now.value("state").toString(), QStringLiteral("playing"));
    QCOMPARE(now.value("zone").toString(), QStringLiteral("Kitchen"));
    QCOMPARE(now.value("artist").toString(), QStringLiteral("Artist"));
    QCOMPARE(now.value("volume").toInt(), 30);

    // The cover comes from the Core's image API and is served as a thumbnail.
    now = nowUntil(app, [](const QJsonObject &t) { return t.value("artwork_url").isString(); }, 5000);
    // Only path and query are passed on, because app.get() takes a target on the app's own server.
    const QUrl artwork(now.value("artwork_url").toString());
    const HttpResult picture = app.get(artwork.path() + "?" + artwork.query());
    QCOMPARE(picture.status, 200);
    // The Core's picture is 1200 pixels square; the served one has the 640 asked for in the
    // request checked below.
    QCOMPARE(TestPictures::decode(picture.body).image.size(), QSize(640, 640));
    QCOMPARE(core->imageRequests.first(), QByteArray("/api/image/img1?scale=fit&width=640&height=640&format=image/jpeg"));

    // The lower-case "den" finds the zone "Den", and the answer carries the Core's spelling.
    const QJsonObject den = json(app.get("/now?zone=den"));
    QCOMPARE(den.value("zone").toString(), QStringLiteral("Den"));
    QCOMPARE(den.value("state").toString(), QStringLiteral("paused"));
    QCOMPARE(den.value("title").toString(), QStringLiteral("Quiet"));
    const QJsonObject missing = json(app.get("/now?zone=Garage"));
    QCOMPARE(missing.value("error").toString(), QStringLiteral("Roon zone not found: Garage"));

    const QJsonArray targets = json(app.get("/zones")).value("targets").toArray();
    QCOMPARE(targets.size(), 3);
    // Den comes before Kitchen although the Core sent them the other way round. The id is "roon:"
    // followed by the zone name, not the Core's zone_id.
    QCOMPARE(targets.at(1).toObject(), (QJsonObject{{"id", "roon:Den"}, {"label", "Den"}, {"source", "roon"}, {"zone", "Den"}, {"state", "paused"}}));
    QCOMPARE(targets.at(2).toObject().value("id").toString(), QStringLiteral("roon:Kitchen"));

    // Commands reach the Core; the feed lower-cases the action first.
    const HttpResult next = app.get("/control?zone=Kitchen&action=NEXT");
    QCOMPARE(next.status, 200);
    QCOMPARE(next.body, QByteArray(R"({"ok":true,"source":"roon"})"));
    QCOMPARE(app.get("/control?zone=Kitchen&action=volume&value=64").status, 200);
    // Retried because the app may answer the HTTP request before its message has reached the Core.
    QTRY_COMPARE(core->requestsTo("com.roonlabs.transport:2/control").size(), 1);
    QCOMPARE(core->requestsTo("com.roonlabs.transport:2/control").first().body,
             std::optional<QJsonObject>(QJsonObject{{"zone_or_output_id", "z1"}, {"control", "next"}}));
    QTRY_COMPARE(core->requestsTo("com.roonlabs.transport:2/change_volume").size(), 1);
    // 64 percent of a range from 0 to 100 is the level 64.
    QCOMPARE(core->requestsTo("com.roonlabs.transport:2/change_volume").first().body->value("value").toDouble(), 64.0);
    const HttpResult seek = app.get("/control?zone=Kitchen&action=seek");
    QCOMPARE(seek.status, 400);
    QCOMPARE(seek.body, QByteArray(R"({"error":"seek needs value=seconds","ok":false})"));
    // A zone that does not exist is an error; the command must not go to another zone instead.
    QCOMPARE(json(app.get("/control?zone=Nowhere&action=play")).value("error").toString(), QStringLiteral("No Roon zone to control"));

    // A change pushed by the Core is in "/now" right away; the poll timer runs
    // every 1.5 s, so seeing it well within that comes from the change itself.
    core->pushChanged(QJsonObject{{"zones_changed", QJsonArray{QJsonObject{
        {"zone_id", "z1"}, {"display_name", "Kitchen"}, {"state", "playing"},
        {"now_playing", QJsonObject{{"one_line", QJsonObject{{"line1", "Pushed"}}}}}}}}});
    // The limit has to stay below the 1.5 s of the poll timer. With a longer one, a poll could
    // bring the title and the test would pass without the push.
    now = nowUntil(app, [](const QJsonObject &t) { return t.value("title") == "Pushed"; }, 1400);
    QCOMPARE(now.value("title").toString(), QStringLiteral("Pushed"));

    // The Core goes away and comes back on its port: the session recovers.
    core.reset();
    now = nowUntil(app, [](const QJsonObject &t) { return t.contains("error"); }, 5000);
    QCOMPARE(now.value("error").toString(), QStringLiteral("Lost the Roon Core, reconnecting…"));
    QCOMPARE(now.value("state").toString(), QStringLiteral("not_running"));
    // Kitchen was known a moment ago, but without a session the command is refused for the
    // connection, not for the zone.
    QCOMPARE(json(app.get("/control?action=play&zone=Kitchen")).value("error").toString(), QStringLiteral("Roon is not connected"));
    core = std::make_unique<FakeRoonCore>();
    // The new Core starts without zones, so they have to be set again before the app registers.
    core->zones = zones();
    QVERIFY(core->listen(QHostAddress::LocalHost, corePort));
    QTRY_VERIFY_WITH_TIMEOUT(core->isRegistered(), 10000);
    // The app presents the token from the first session instead of registering as a stranger.
    QCOMPARE(core->lastRegisterBody().value("token").toString(), QStringLiteral("token-abc"));
    now = nowUntil(app, [](const QJsonObject &t) { return t.value("title") == "Song"; }, 5000);
    QCOMPARE(now.value("title").toString(), QStringLiteral("Song"));
    // After recovery the error may be missing or null; both mean there is none.
    QVERIFY(!now.contains("error") || now.value("error").isNull());
}

void RoonE2ETest::beforeTheUserEnablesTheExtension()
{
    FakeRoonCore core;
    // The Core takes the register request but leaves it unanswered until approve() is called.
    core.registerMode = FakeRoonCore::RegisterMode::Ignore;
    core.zones = zones();
    QVERIFY(core.listen());
    LumasongProcess app;
    configure(app, core);
    QVERIFY(app.start());
    const QString waiting = QStringLiteral("Enable \"Lumasong (Linux)\" in Roon > Settings > Extensions");
    QJsonObject now = nowUntil(app, [&](const QJsonObject &t) { return t.value("error") == waiting; }, 10000);
    QCOMPARE(now.value("error").toString(), waiting);
    QCOMPARE(now.value("source").toString(), QStringLiteral("roon"));
    // No token may be stored while the user has not agreed.
    QVERIFY(!QSettings(app.configFile(), QSettings::IniFormat).contains("roonTokens"));

    // The user enables the extension once the Core holds the register request.
    QTRY_COMPARE(core.requestsTo("com.roonlabs.registry:1/register").size(), 1);
    core.approve();
    now = nowUntil(app, [](const QJsonObject &t) { return t.value("title") == "Song"; }, 5000);
    QCOMPARE(now.value("title").toString(), QStringLiteral("Song"));
}

void RoonE2ETest::tokenThatCannotBeSavedIsReported()
{
    FakeRoonCore core;
    QVERIFY(core.listen());
    LumasongProcess app;
    configure(app, core);
    // The settings have to be written before the folder is made read-only below.
    app.setSetting("port", LumasongProcess::freePort());
    app.captureErrors();
    // Has to exist before the app starts and live until the end of the test, so that the token
    // meets a folder it cannot be written to.
    ReadOnlyFolder readOnly(QFileInfo(app.configFile()).path());
    // Permissions may not bind every user, root for example. The test would then prove nothing, so
    // it is skipped.
    if (!readOnly.isReadOnly())
        QSKIP(qPrintable(QStringLiteral("cannot make the settings folder read-only: ") + readOnly.failure()));
    QVERIFY(app.start());
    QTRY_VERIFY_WITH_TIMEOUT(core.isRegistered(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(app.errors().contains("Could not save roonTokens"), 5000);
    QVERIFY(app.errors().contains("settings file not writable"));

    // The token holds for the run: a new session carries it.
    core.dropConnection();
    // The count includes the first connection, so 2 means one reconnect.
    QTRY_COMPARE_WITH_TIMEOUT(core.connections(), 2, 10000);
    // The token cannot come from the settings file here; it was kept in memory.
    QTRY_COMPARE_WITH_TIMEOUT(core.lastRegisterBody().value("token").toString(), QStringLiteral("token-abc"), 5000);
}

QTEST_GUILESS_MAIN(RoonE2ETest)
#include "tst_roon_e2e.moc"
