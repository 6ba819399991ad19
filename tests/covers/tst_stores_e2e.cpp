// The lumasong binary with its covers and history: a real mpv on a private
// bus whose covers are files beside the music, a Spotify-like player naming
// http covers on a local server, and the history file across restarts.

#include "lumasongprocess.h"
#include "peers/coverserver.h"
#include "mprispeers.h"
#include "testpictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace TestPictures;

namespace {

QJsonObject jsonOf(const HttpResult &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// The feed's picture behind an "artwork_url" ("http://host:port/artwork?id=…").
HttpResult fetchArtwork(const LumasongProcess &app, const QString &artworkUrl)
{
    const QUrl url(artworkUrl);
    return app.get(url.path() + QLatin1Char('?') + url.query());
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Waits until the feed names the track's cover in "artwork_url" and serves
// it. Meanwhile, no picture of another colour may be served for the track,
// neither by its address nor as the current "/artwork".
struct CoverWait {
    QByteArray picture;
    QString failure;
    QDateTime titleSeen;
};
CoverWait waitForOwnCover(const LumasongProcess &app, const QString &query, const QString &title, const QColor &colour)
{
    CoverWait w;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        const QJsonObject now = jsonOf(app.get(QStringLiteral("/now") + query));
        if (now.value(QStringLiteral("title")).toString() == title) {
            if (!w.titleSeen.isValid())
                w.titleSeen = QDateTime::currentDateTimeUtc();
            const HttpResult current = app.get(QStringLiteral("/artwork") + query);
            if (current.status == 200 && !near(middle(current.body), colour)) {
                w.failure = QStringLiteral("\"/artwork\" served %1 for %2").arg(middle(current.body).name(), title);
                return w;
            }
            const QJsonValue url = now.value(QStringLiteral("artwork_url"));
            if (url.isString()) {
                const HttpResult named = fetchArtwork(app, url.toString());
                if (named.status != 200 || !near(middle(named.body), colour)) {
                    w.failure = QStringLiteral("artwork_url gave %1 (%2) for %3")
                                    .arg(named.status).arg(middle(named.body).name(), title);
                    return w;
                }
                if (named.headers.value(QStringLiteral("content-type")) != QLatin1String("image/jpeg")) {
                    w.failure = QStringLiteral("not a JPEG answer");
                    return w;
                }
                w.picture = named.body;
                return w;
            }
        }
        QTest::qWait(50);
    }
    w.failure = QStringLiteral("no cover for ") + title;
    return w;
}

QJsonArray historyOf(const LumasongProcess &app)
{
    return jsonOf(app.get(QStringLiteral("/history"))).value(QStringLiteral("items")).toArray();
}

} // namespace

class StoresE2ETest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void mpvFileCoversAndTheHistory();
    void httpCoverOfAPlayer();
    void corruptHistoryIsSetAside();

private:
    QTemporaryDir m_dir;
    QString m_red;
    QString m_blue;
};

void StoresE2ETest::initTestCase()
{
    if (MpvPlayer::pluginPath().isEmpty())
        QSKIP("mpv-mpris is not installed");
    // Each tone in a folder of its own with its cover beside it, as mpv's MPRIS
    // plugin finds covers. The blue one is a PNG named .jpg: the format comes
    // from the content.
    const QString red = m_dir.filePath(QStringLiteral("red"));
    const QString blue = m_dir.filePath(QStringLiteral("blue"));
    QVERIFY(writeBytes(red + QStringLiteral("/cover.png"), png(1200, 1200, Qt::red)));
    QVERIFY(writeBytes(blue + QStringLiteral("/cover.jpg"), png(400, 200, Qt::blue)));
    m_red = makeTaggedTone(red, QStringLiteral("red"), 60,
                           {{QStringLiteral("TITLE"), QStringLiteral("Red Song")}, {QStringLiteral("ARTIST"), QStringLiteral("Painters")}});
    m_blue = makeTaggedTone(blue, QStringLiteral("blue"), 90,
                            {{QStringLiteral("TITLE"), QStringLiteral("Blue Song")}, {QStringLiteral("ARTIST"), QStringLiteral("Painters")}});
    QVERIFY(!m_red.isEmpty() && !m_blue.isEmpty());
}

void StoresE2ETest::mpvFileCoversAndTheHistory()
{
    PrivateBus bus;
    QVERIFY(bus.isRunning());
    MpvPlayer mpv(bus.address(), {m_red, m_blue});
    QVERIFY(mpv.waitUntilOnBus(bus));

    LumasongProcess app;
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    app.setSetting(QStringLiteral("spotifyEnabled"), false);
    QVERIFY(app.start());

    const CoverWait red = waitForOwnCover(app, {}, QStringLiteral("Red Song"), Qt::red);
    QVERIFY2(red.failure.isEmpty(), qPrintable(red.failure));
    QCOMPARE(decode(red.picture).image.size(), QSize(640, 640));
    QCOMPARE(app.get(QStringLiteral("/artwork")).body, red.picture);

    // The next track: whatever the feed says of it, its picture is never the
    // red one, and its own blue one arrives.
    QCOMPARE(app.get(QStringLiteral("/control?action=next")).status, 200);
    const CoverWait blue = waitForOwnCover(app, {}, QStringLiteral("Blue Song"), Qt::blue);
    QVERIFY2(blue.failure.isEmpty(), qPrintable(blue.failure));
    QCOMPARE(decode(blue.picture).image.size(), QSize(400, 200));
    const QDateTime blueSeen = blue.titleSeen;

    // Played for 20 s (a short pause before that would start the count again):
    // logged once, with the time it began.
    QJsonArray items;
    QVERIFY(QTest::qWaitFor([&] {
        items = historyOf(app);
        return !items.isEmpty();
    }, 40000));
    QCOMPARE(items.size(), 1);
    const QJsonObject entry = items.first().toObject();
    QCOMPARE(entry.value(QStringLiteral("title")).toString(), QStringLiteral("Blue Song"));
    QCOMPARE(entry.value(QStringLiteral("source")).toString(), QStringLiteral("music"));
    const QDateTime playedAt = QDateTime::fromString(entry.value(QStringLiteral("played_at")).toString(), Qt::ISODate);
    QVERIFY(playedAt.isValid());
    // The start of the play, not the moment it was logged 20 s later.
    QVERIFY2(qAbs(playedAt.secsTo(blueSeen)) <= 5, qPrintable(playedAt.toString(Qt::ISODate)));

    // Pausing and resuming is the same play.
    QCOMPARE(app.get(QStringLiteral("/control?action=pause")).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/now"))).value(QStringLiteral("state")).toString(),
                              QStringLiteral("paused"), 5000);
    QCOMPARE(app.get(QStringLiteral("/control?action=play")).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/now"))).value(QStringLiteral("state")).toString(),
                              QStringLiteral("playing"), 5000);
    QTest::qWait(3000); // two polls of the resumed play
    QCOMPARE(historyOf(app).size(), 1);

    // The history is in the data folder and there again after a restart.
    app.stop();
    QVERIFY(QFile::exists(app.dataDir() + QStringLiteral("/history.json")));
    mpv.kill();
    app.setSetting(QStringLiteral("port"), LumasongProcess::freePort());
    QVERIFY(app.start());
    items = historyOf(app);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().toObject(), entry);
}

void StoresE2ETest::httpCoverOfAPlayer()
{
    CoverServer covers;
    QVERIFY(covers.listen());
    covers.setPicture("/first.png", png(1200, 1200, Qt::red));
    covers.setPicture("/second.png", png(1200, 600, Qt::blue));

    PrivateBus bus;
    QVERIFY(bus.isRunning());
    FakeMprisPlayer spotify(bus, QStringLiteral("spotify"), FakeMprisPlayer::Mode::Answer);
    QVERIFY(spotify.isRegistered());
    const auto playTrack = [&](const QString &id, const QString &title, const QUrl &cover) {
        const QVariantMap meta{{QStringLiteral("mpris:trackid"), id},
                               {QStringLiteral("xesam:title"), title},
                               {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Streamer")}},
                               {QStringLiteral("mpris:artUrl"), cover.toString()}};
        const QVariantMap props{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                                {QStringLiteral("Metadata"), meta}};
        spotify.setProperties(props);
        spotify.announce(props);
    };
    playTrack(QStringLiteral("/spotify/track/1"), QStringLiteral("First"), covers.url(QStringLiteral("/first.png")));

    LumasongProcess app;
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    app.setSetting(QStringLiteral("musicEnabled"), false);
    QVERIFY(app.start());

    // The player and the cover server answer on this thread; the wait turns
    // the event loop.
    const QString spotifyOnly = QStringLiteral("?source=spotify");
    const CoverWait first = waitForOwnCover(app, spotifyOnly, QStringLiteral("First"), Qt::red);
    QVERIFY2(first.failure.isEmpty(), qPrintable(first.failure));
    QCOMPARE(decode(first.picture).image.size(), QSize(640, 640));
    QCOMPARE(covers.requestsFor("/first.png"), 1);

    playTrack(QStringLiteral("/spotify/track/2"), QStringLiteral("Second"), covers.url(QStringLiteral("/second.png")));
    const CoverWait second = waitForOwnCover(app, spotifyOnly, QStringLiteral("Second"), Qt::blue);
    QVERIFY2(second.failure.isEmpty(), qPrintable(second.failure));
    QCOMPARE(decode(second.picture).image.size(), QSize(640, 320));
}

void StoresE2ETest::corruptHistoryIsSetAside()
{
    LumasongProcess app;
    app.setSetting(QStringLiteral("musicEnabled"), false);
    app.setSetting(QStringLiteral("spotifyEnabled"), false);
    const QByteArray corrupt = R"([{"title":"Lost?","artist":"A","album":"B","source":"plex","zone":""}])";
    QVERIFY(writeBytes(app.dataDir() + QStringLiteral("/history.json"), corrupt));
    QVERIFY(app.start());
    QCOMPARE(app.get(QStringLiteral("/history")).body, QByteArray(R"({"items":[]})"));
    const QStringList aside = QDir(app.dataDir()).entryList({QStringLiteral("history.json.bad-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(app.dataDir() + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), corrupt);
}

QTEST_GUILESS_MAIN(StoresE2ETest)
#include "tst_stores_e2e.moc"
