// The lumasong binary next to a real MPRIS player on a private session bus:
// the player's track in "/now", "/control" reaching the player, no player,
// and a player that never answers while the feed keeps answering and turns
// commands away as busy.

#include "lumasongprocess.h"
#include "mprispeers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

namespace {

QJsonObject jsonOf(const HttpResult &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// A GET that gives up after timeoutMs, so a stalled main thread shows as a failure.
HttpResult quickGet(const LumasongProcess &app, const QString &target, int timeoutMs)
{
    const QByteArray request = "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    return LumasongProcess::parseAnswer(app.raw(request, timeoutMs));
}

void useBus(LumasongProcess &app, const PrivateBus &bus)
{
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    app.setSetting(QStringLiteral("spotifyEnabled"), false);
}

} // namespace

class PlayerE2ETest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void playerShowsInNowAndObeysControl();
    void noPlayerIsNotRunningWithoutError();
    void hungPlayerDoesNotStallTheFeed();

private:
    QTemporaryDir m_dir;
    QString m_tone;
    QString m_tone2;
};

void PlayerE2ETest::initTestCase()
{
    if (MpvPlayer::pluginPath().isEmpty())
        QSKIP("mpv-mpris is not installed");
    m_tone = makeTaggedTone(m_dir.path(), QStringLiteral("one"), 60,
                            {{QStringLiteral("TITLE"), QStringLiteral("First Light")},
                             {QStringLiteral("ARTIST"), QStringLiteral("The Testers")},
                             {QStringLiteral("ALBUM"), QStringLiteral("Loopback")}});
    m_tone2 = makeTaggedTone(m_dir.path(), QStringLiteral("two"), 60,
                             {{QStringLiteral("TITLE"), QStringLiteral("Second Light")},
                              {QStringLiteral("ARTIST"), QStringLiteral("The Testers")}});
    QVERIFY(!m_tone.isEmpty() && !m_tone2.isEmpty());
}

void PlayerE2ETest::playerShowsInNowAndObeysControl()
{
    PrivateBus bus;
    QVERIFY(bus.isRunning());
    MpvPlayer mpv(bus.address(), {m_tone, m_tone2}, {QStringLiteral("--volume=80")});
    QVERIFY(mpv.waitUntilOnBus(bus));
    QDBusConnection check = bus.connect(QStringLiteral("e2e-check"));

    LumasongProcess app;
    useBus(app, bus);
    QVERIFY(app.start());

    QJsonObject now;
    QVERIFY(QTest::qWaitFor([&] {
        now = jsonOf(app.get(QStringLiteral("/now")));
        return now.value(QStringLiteral("title")).toString() == QLatin1String("First Light");
    }, 10000));
    QCOMPARE(now.value(QStringLiteral("source")).toString(), QStringLiteral("music"));
    QCOMPARE(now.value(QStringLiteral("state")).toString(), QStringLiteral("playing"));
    QCOMPARE(now.value(QStringLiteral("artist")).toString(), QStringLiteral("The Testers"));
    QCOMPARE(now.value(QStringLiteral("album")).toString(), QStringLiteral("Loopback"));
    QCOMPARE(now.value(QStringLiteral("volume")).toInt(), 80);
    QVERIFY(qAbs(now.value(QStringLiteral("duration")).toDouble() - 60) < 0.5);
    QVERIFY(now.value(QStringLiteral("error")).isNull());
    // The player goes by its own name (its MPRIS Identity).
    QCOMPARE(QJsonDocument(jsonOf(app.get(QStringLiteral("/zones"))).value(QStringLiteral("targets")).toArray().at(1).toObject())
                 .toJson(QJsonDocument::Compact),
             QByteArray(R"({"id":"music","label":"mpv","source":"music","state":"playing","zone":""})"));

    const HttpResult pause = app.get(QStringLiteral("/control?action=pause"));
    QCOMPARE(pause.status, 200);
    QCOMPARE(pause.body, QByteArray(R"({"ok":true,"source":"music"})"));
    QTRY_COMPARE_WITH_TIMEOUT(mprisProperty(check, QStringLiteral("org.mpris.MediaPlayer2.mpv"),
                                            QStringLiteral("PlaybackStatus")).toString(),
                              QStringLiteral("Paused"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/now"))).value(QStringLiteral("state")).toString(),
                              QStringLiteral("paused"), 3000);

    QCOMPARE(app.get(QStringLiteral("/control?action=volume&value=30")).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(mprisProperty(check, QStringLiteral("org.mpris.MediaPlayer2.mpv"),
                                            QStringLiteral("Volume")).toDouble(), 0.3, 5000);
    QCOMPARE(app.get(QStringLiteral("/control?action=NEXT")).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/now"))).value(QStringLiteral("title")).toString(),
                              QStringLiteral("Second Light"), 5000);

    const HttpResult seek = app.get(QStringLiteral("/control?action=seek&value=1.5"));
    QCOMPARE(seek.status, 400);
    QCOMPARE(seek.body, QByteArray(R"({"error":"seek needs value=seconds","ok":false})"));

    // A player that stops answering is named in the error.
    ::kill(pid_t(mpv.process().processId()), SIGSTOP);
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/now"))).value(QStringLiteral("error")).toString(),
                              QStringLiteral("mpv is not responding"), 10000);
    ::kill(pid_t(mpv.process().processId()), SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/now"))).value(QStringLiteral("error")).isNull(), 10000);

    // The player quits: the source is not running, without an error.
    mpv.kill();
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/now"))).value(QStringLiteral("state")).toString(),
                              QStringLiteral("not_running"), 5000);
    QCOMPARE(app.get(QStringLiteral("/control?action=play")).body,
             QByteArray(R"({"error":"mpv is not running","ok":false})"));
    QDBusConnection::disconnectFromBus(QStringLiteral("e2e-check"));
}

void PlayerE2ETest::noPlayerIsNotRunningWithoutError()
{
    PrivateBus bus;
    LumasongProcess app;
    useBus(app, bus);
    QVERIFY(app.start());
    QJsonObject music;
    QVERIFY(QTest::qWaitFor([&] {
        music = jsonOf(app.get(QStringLiteral("/sources"))).value(QStringLiteral("music")).toObject();
        return !music.isEmpty();
    }, 5000));
    QTest::qWait(500); // a poll or two
    music = jsonOf(app.get(QStringLiteral("/sources"))).value(QStringLiteral("music")).toObject();
    QCOMPARE(music.value(QStringLiteral("state")).toString(), QStringLiteral("not_running"));
    QVERIFY(music.value(QStringLiteral("error")).isNull());
    // No player seen and none set: the generic name.
    QCOMPARE(app.get(QStringLiteral("/control?action=play")).body,
             QByteArray(R"({"error":"Music player is not running","ok":false})"));
    QCOMPARE(jsonOf(app.get(QStringLiteral("/zones"))).value(QStringLiteral("targets")).toArray().at(1).toObject()
                 .value(QStringLiteral("label")).toString(),
             QStringLiteral("Music player"));
}

void PlayerE2ETest::hungPlayerDoesNotStallTheFeed()
{
    PrivateBus bus;
    FakeMprisPlayer hung(bus, QStringLiteral("hung"), FakeMprisPlayer::Mode::Hang);
    QVERIFY(hung.isRegistered());
    LumasongProcess app;
    useBus(app, bus);
    QVERIFY(app.start());

    // For longer than two of the player's time-outs, every request is answered
    // at once, and the player ends up reported as not responding.
    QElapsedTimer timer;
    timer.start();
    int answered = 0;
    QString error;
    while (timer.elapsed() < 7000) {
        const HttpResult r = quickGet(app, QStringLiteral("/sources"), 1000);
        QCOMPARE(r.status, 200);
        ++answered;
        error = jsonOf(r).value(QStringLiteral("music")).toObject().value(QStringLiteral("error")).toString();
        QTest::qWait(100);
    }
    QVERIFY(answered > 20);
    QCOMPARE(error, QStringLiteral("Music player is not responding"));
    QVERIFY(hung.calls() >= 1);

    // Commands to it: two are taken, the rest are answered at once as busy
    // instead of piling up behind calls that each wait out the time-out.
    int taken = 0;
    int busy = 0;
    for (int i = 0; i < 20; ++i) {
        const HttpResult r = quickGet(app, QStringLiteral("/control?source=music&action=playpause"), 1000);
        if (r.status == 200) {
            ++taken;
        } else {
            QCOMPARE(r.status, 503);
            QVERIFY(r.raw.startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
            QCOMPARE(r.body, QByteArray(R"({"error":"Music player is busy","ok":false})"));
            ++busy;
        }
    }
    // A command may finish meanwhile and make room for one more.
    QVERIFY2(taken >= 2 && busy >= 15, qPrintable(QStringLiteral("%1 taken, %2 busy").arg(taken).arg(busy)));
}

QTEST_GUILESS_MAIN(PlayerE2ETest)
#include "tst_player_e2e.moc"
