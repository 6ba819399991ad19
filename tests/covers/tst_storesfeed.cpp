// The feed's covers and history with the real stores behind AppState, on a
// clock the test moves and a local cover server: "artwork_url" only for a
// picture that can be fetched at once and always the track's own, and
// "/history" logging a play once.

#include "artworkstore.h"
#include "history.h"
#include "server/feedfixture.h"
#include "peers/coverserver.h"
#include "testpictures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace TestPictures;

namespace {

struct Feed : FeedFixture {
    QNetworkAccessManager network;
    CoverServer covers;
    ArtworkStore artworkStore{clock, &network};
    History historyFile{dir.filePath("data"), clock};
    QSignalSpy fetched{&artworkStore, &ArtworkStore::fetched};

    Feed()
    {
        covers.listen();
        host = QStringLiteral("127.0.0.1:8765");
        makeFeed({}, &historyFile, &artworkStore);
    }

    Track song(const QString &title, const QByteArray &coverPath, PlayState state = PlayState::playing)
    {
        Track t = makeTrack(SourceID::spotify, state, title);
        t.artist = QStringLiteral("Artist");
        t.album = QStringLiteral("Album");
        t.duration = 200;
        t.artworkURL = covers.url(QString::fromLatin1(coverPath));
        t.artworkKey = QStringLiteral("spotify:") + t.artworkURL->toString();
        return t;
    }
    // Receives the track and waits until its cover fetch has ended.
    void receiveAndWait(const Track &t)
    {
        const qsizetype before = fetched.size();
        state->receive(t);
        if (fetched.size() == before)
            fetched.wait(10000);
    }
    // The track as the poll delivers it, every 1.5 s for the given seconds.
    void play(const Track &t, double seconds)
    {
        for (double done = 0; done < seconds; done += 1.5) {
            state->receive(t);
            clock.advance(1.5);
        }
        state->receive(t);
    }
};

} // namespace

class StoresFeedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void artworkUrlLeadsToTheTracksOwnPicture();
    void historyThroughTheFeed();
};

void StoresFeedTest::artworkUrlLeadsToTheTracksOwnPicture()
{
    Feed feed;
    feed.covers.setPicture("/red.png", png(1200, 1200, Qt::red));
    feed.covers.setRoute("/blue.png", CoverServer::Route::answer(404, "not yet"));

    const Track red = feed.song(QStringLiteral("Red"), "/red.png");
    feed.receiveAndWait(red);
    const QString id = ArtworkStore::artworkId(red.artworkKey);
    QCOMPARE(feed.json("/now").value("artwork_url").toString(), QStringLiteral("http://") + feed.host + "/artwork?id=" + id);
    for (const QString &target : {QStringLiteral("/artwork"), QStringLiteral("/artwork.jpg"), QStringLiteral("/artwork?id=") + id}) {
        const HttpAnswer a = feed.get(target);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.contentType, QStringLiteral("image/jpeg"));
        QCOMPARE(decode(a.body).image.size(), QSize(640, 640));
        QVERIFY(near(middle(a.body), Qt::red));
    }

    // The next track's cover is not there yet: no address, and "/artwork"
    // has nothing rather than the last track's picture.
    const Track blue = feed.song(QStringLiteral("Blue"), "/blue.png");
    feed.receiveAndWait(blue);
    QCOMPARE(feed.json("/now").value("title").toString(), QStringLiteral("Blue"));
    QVERIFY(feed.json("/now").value("artwork_url").isNull());
    QCOMPARE(feed.get("/artwork").status, 404);
    QCOMPARE(feed.get("/artwork").body, QByteArray(R"({"error":"no artwork"})"));
    // The old picture is still there by its own id.
    QCOMPARE(feed.get(QStringLiteral("/artwork?id=") + id).status, 200);

    // 30 s on, the track is still playing and its cover is asked for again.
    feed.covers.setPicture("/blue.png", png(300, 300, Qt::blue));
    feed.clock.advance(31);
    feed.receiveAndWait(blue);
    QVERIFY(!feed.json("/now").value("artwork_url").isNull());
    const HttpAnswer now = feed.get("/artwork");
    QVERIFY(near(middle(now.body), Qt::blue));
    QCOMPARE(decode(now.body).image.size(), QSize(300, 300));
    QCOMPARE(feed.covers.requestsFor("/blue.png"), 2);
}

void StoresFeedTest::historyThroughTheFeed()
{
    Feed feed;
    const QDateTime start = feed.clock.now();
    const Track one = feed.song(QStringLiteral("One"), "/none.png");
    feed.play(one, 19.5);
    QCOMPARE(feed.json("/history").value("items").toArray().size(), 0);
    feed.play(one, 1.5);
    QJsonArray items = feed.json("/history").value("items").toArray();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().toObject(), (QJsonObject{{"title", "One"}, {"artist", "Artist"}, {"album", "Album"},
                                                   {"source", "spotify"}, {"zone", ""},
                                                   {"played_at", History::timeText(start)}}));

    // Paused and resumed: still one play.
    feed.play(feed.song(QStringLiteral("One"), "/none.png", PlayState::paused), 30);
    feed.play(one, 30);
    QCOMPARE(feed.json("/history").value("items").toArray().size(), 1);

    feed.play(feed.song(QStringLiteral("Two"), "/none.png"), 25);
    feed.play(one, 25);
    items = feed.json("/history?limit=2").value("items").toArray();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).toObject().value("title").toString(), QStringLiteral("One"));
    QCOMPARE(items.at(1).toObject().value("title").toString(), QStringLiteral("Two"));
    QCOMPARE(feed.json("/history?source=spotify").value("items").toArray().size(), 3);
    QCOMPARE(feed.json("/history?source=roon").value("items").toArray().size(), 0);
    QCOMPARE(feed.json("/history?zone=Kitchen").value("items").toArray().size(), 0);
}

QTEST_GUILESS_MAIN(StoresFeedTest)
#include "tst_storesfeed.moc"
