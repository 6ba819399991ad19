// The artwork store against a local cover server and a fake local player: what
// is fetched when, what a failure costs, the limits on what a peer may send,
// and which pictures stay.

#include "artworkstore.h"
#include "coverdownload.h"
#include "manualclock.h"
#include "peers/coverserver.h"
#include "playersource.h"
#include "support/statewords.h"
#include "testpictures.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace TestPictures;

// Lets a route be a column of a test table; it has to stand at global scope, before the first use
// as a column.
Q_DECLARE_METATYPE(CoverServer::Route)
namespace {

// The local player as the store sees it: it gives the picture of the track it
// plays, asked by the track's id, and records what it was asked.
class CoverPlayer : public PlayerSource {
public:
    // Empty when the player has no picture to give.
    std::optional<QByteArray> picture;
    QString playing;
    QStringList asked;

    // Polling plays no part in these tests, so the completion is dropped.
    void poll(Completion) override {}
    std::optional<ControlRefusal> control(const QString &, std::optional<int>) override { return std::nullopt; }
    QString displayName() const override { return QStringLiteral("Music player"); }
    // Answers from the event loop and not within the call, as a real player would. What is playing
    // is looked up only then, so the answer fits the state at that moment; the timer is tied to
    // this object and dies with it.
    void fetchCover(const QString &trackId, CoverDone done) override
    {
        asked << trackId;
        QTimer::singleShot(0, [this, trackId, done] { done(trackId == playing ? picture : std::nullopt); });
    }
};

// The source is Spotify, so the store has to go by the address and not ask the local player.
// Passing nullopt gives a track without an address.
Track coverTrack(const QString &key, const std::optional<QUrl> &url, PlayState state = PlayState::playing)
{
    Track t = Track::empty(SourceID::spotify);
    t.state = state;
    t.title = QStringLiteral("Song");
    t.artworkKey = key;
    t.artworkURL = url;
    return t;
}

// One store with all it leans on. The order of the members matters: the store takes the clock and
// the network, so it is built after them and destroyed before them, and the spy needs the store.
struct Fixture {
    ManualClock clock;
    QNetworkAccessManager network;
    CoverServer server;
    ArtworkStore store{clock, &network};
    QSignalSpy fetched{&store, &ArtworkStore::fetched};

    Fixture() { server.listen(); }

    // The key is made from the path, "/a.png" giving "spotify:/a.png", so different paths are
    // different covers to the store.
    Track track(const QByteArray &path, const QMap<QString, QString> &headers = {})
    {
        Track t = coverTrack(QStringLiteral("spotify:") + QString::fromLatin1(path), server.url(QString::fromLatin1(path)));
        t.artworkHeaders = headers;
        return t;
    }
    // Prefetches and waits for that fetch to end; true when a picture was stored.
    bool fetch(const Track &t)
    {
        // Counted before the call because a fetch may end inside prefetch, as one without an
        // address does. Waiting for a signal that has already come would use up the whole ten
        // seconds. A wait that runs out also returns false.
        const qsizetype before = fetched.size();
        store.prefetch(t);
        if (fetched.size() == before && !fetched.wait(10000))
            return false;
        return fetched.last().at(1).toBool();
    }
};

} // namespace

// Stores, clocks and servers are local to each test, so no cover and no remembered failure carries
// over to the next.
class ArtworkStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fetchesWithHeadersAndServesAThumbnail();
    void sameKeySharesOneFetch();
    void onlyPlayingOrPausedTracksAreFetched_data();
    void onlyPlayingOrPausedTracksAreFetched();
    void downloadLimits_data();
    void downloadLimits();
    void failedFetches_data();
    void failedFetches();
    void failedCoverIsAskedAgainOnlyAfter30Seconds();
    void redirects_data();
    void redirects();
    void seventeenCoversEvictTheFirstStored();
    void localPlayerCoverComesFromThePlayer_data();
    void localPlayerCoverComesFromThePlayer();
    void storeGoneBeforeTheAnswer();
};

void ArtworkStoreTest::fetchesWithHeadersAndServesAThumbnail()
{
    Fixture f;
    // Larger than a thumbnail may be, so the size checked below proves that it was scaled from
    // 1200 to 640.
    f.server.setPicture("/big.png", png(1200, 1200, Qt::red));
    const Track t = f.track("/big.png", {{QStringLiteral("X-Plex-Token"), QStringLiteral("secret-1")},
                                         {QStringLiteral("Accept"), QStringLiteral("image/*")}});
    // The id depends on the key alone and is known before anything is fetched.
    const QString id = ArtworkStore::artworkId(t.artworkKey);
    QCOMPARE(f.store.artworkPath(t), std::nullopt);

    f.store.prefetch(t);
    // The fetch is marked as loading within prefetch, before the event loop has run.
    QVERIFY(f.store.isLoading(id));
    QCOMPARE(f.store.artworkPath(t), std::nullopt); // only once it can be fetched at once
    QVERIFY(f.fetched.wait(10000));
    QCOMPARE(f.fetched.first(), (QVariantList{id, true}));

    QCOMPARE(f.server.requests().size(), 1);
    // The server records field names in lower case, whatever case the track used.
    QCOMPARE(f.server.requests().first().headers.value("x-plex-token"), QByteArray("secret-1"));
    QCOMPARE(f.server.requests().first().headers.value("accept"), QByteArray("image/*"));

    QCOMPARE(f.store.artworkPath(t), std::optional<QString>(QStringLiteral("/artwork?id=") + id));
    const std::optional<QByteArray> jpeg = f.store.cachedImage(t);
    QVERIFY(jpeg);
    // The path above carries this id, and asking by id must give the same bytes as asking by
    // track.
    QCOMPARE(f.store.imageById(id), jpeg);
    const Decoded d = decode(*jpeg);
    QCOMPARE(d.format, QByteArray("jpeg"));
    QCOMPARE(d.image.size(), QSize(640, 640));
    QVERIFY(!f.store.isLoading(id));

    // Cached: asking again fetches nothing.
    f.store.prefetch(t);
    // Gives an unwanted second request the time to reach the server before the count.
    QTest::qWait(50);
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.store.imageById(QStringLiteral("0123")), std::nullopt);
}

void ArtworkStoreTest::sameKeySharesOneFetch()
{
    Fixture f;
    f.server.setPicture("/a.png", png(10, 10));
    Track one = f.track("/a.png");
    Track two = one;
    // Title and state differ while the key stays the same, so the key alone decides what is
    // shared.
    two.title = QStringLiteral("Another song on the album");
    two.state = PlayState::paused;
    f.store.prefetch(one);
    // Asked again while the first fetch is still under way: these calls must join it and not start
    // their own.
    f.store.prefetch(two);
    f.store.prefetch(one);
    QVERIFY(f.fetched.wait(10000));
    QTest::qWait(50);
    QCOMPARE(f.server.requestsFor("/a.png"), 1);
    QCOMPARE(f.fetched.size(), 1);
    QCOMPARE(f.store.cachedImage(two), f.store.cachedImage(one));
}

void ArtworkStoreTest::onlyPlayingOrPausedTracksAreFetched_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("fetched");
    QTest::addRow("playing") << "playing" << "spotify:x" << true;
    QTest::addRow("paused") << "paused" << "spotify:x" << true;
    QTest::addRow("stopped") << "stopped" << "spotify:x" << false;
    QTest::addRow("not running") << "not_running" << "spotify:x" << false;
    QTest::addRow("unknown") << "unknown" << "spotify:x" << false;
    // A playing track with a good address is still not fetched when it has no key.
    QTest::addRow("playing, no key") << "playing" << "" << false;
}

void ArtworkStoreTest::onlyPlayingOrPausedTracksAreFetched()
{
    QFETCH(QString, state);
    QFETCH(QString, key);
    QFETCH(bool, fetched);
    Fixture f;
    f.server.setPicture("/x.png", png(10, 10));
    f.store.prefetch(coverTrack(key, f.server.url(QStringLiteral("/x.png")), stateFrom(state)));
    // A fetch announces its end, but a fetch that must not happen announces nothing, so that case
    // can only wait a while and then count requests.
    if (fetched)
        QVERIFY(f.fetched.wait(10000));
    else
        QTest::qWait(100);
    QCOMPARE(f.server.requestsFor("/x.png"), fetched ? 1 : 0);
}

void ArtworkStoreTest::downloadLimits_data()
{
    using Route = CoverServer::Route;
    QTest::addColumn<Route>("route");
    QTest::addColumn<qint64>("size"); // -1: nothing
    const QByteArray start = png(10, 10);
    // A real picture filled up with zero bytes to exactly the limit. That much is accepted; the
    // next row is a single byte longer and gives nothing.
    const QByteArray largest = start + QByteArray(CoverDownload::maxBytes - start.size(), '\0');
    QTest::addRow("16 MiB") << Route::answer(200, largest) << qint64(largest.size());
    QTest::addRow("16 MiB and a byte") << Route::answer(200, largest + '\0') << qint64(-1);
    QTest::addRow("no length, no end") << Route::endless(qint64(1) << 40, start) << qint64(-1);
}

void ArtworkStoreTest::downloadLimits()
{
    QFETCH(CoverServer::Route, route);
    QFETCH(qint64, size);
    QNetworkAccessManager network;
    CoverServer server;
    QVERIFY(server.listen());
    server.setRoute("/big", route);
    // The outer optional tells whether the callback ran, the inner one whether it brought a body.
    // With a single optional, a failed download would look like one still running.
    std::optional<std::optional<QByteArray>> result;
    CoverDownload::get(network, server.url(QStringLiteral("/big")), {}, 60000, &server,
                       [&](const std::optional<QByteArray> &body) { result = body; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
    QCOMPARE(result->has_value() ? result->value().size() : -1, size);
    // Reading stopped soon after the limit, far short of the endless body.
    QVERIFY(server.streamed() < 4 * CoverDownload::maxBytes);
}

void ArtworkStoreTest::failedFetches_data()
{
    using Route = CoverServer::Route;
    QTest::addColumn<CoverServer::Route>("route");
    QTest::addColumn<QString>("address"); // empty: the route on the cover server

    QTest::addRow("404") << Route::answer(404, "no") << "";
    // The body is a good picture, so only the status can be the reason to refuse it.
    QTest::addRow("500 with a picture") << Route::answer(500, png(10, 10)) << "";
    QTest::addRow("204") << Route::answer(204, {}) << "";
    QTest::addRow("200, not a picture") << Route::answer(200, "<html>hello</html>", "text/html") << "";
    QTest::addRow("200, empty") << Route::answer(200, {}) << "";
    // A few bytes that declare 60000 × 60000 pixels, or 3.6 billion; at three bytes each they
    // would unpack to almost 11 GB.
    QTest::addRow("200, declared bomb") << Route::answer(200, pngDeclaring(60000, 60000)) << "";
    // Stops reading past 16 MiB, whatever the answer says of its length.
    QTest::addRow("endless body") << Route::endless(17 * 1024 * 1024)
                                  << "";
    // The start is a valid picture, so it is the length and not the content that makes this fail.
    QTest::addRow("declared over 16 MiB")
        << Route::answer(200, png(10, 10) + QByteArray(17 * 1024 * 1024, '\0')) << "";
    // One overall deadline, however steadily the bytes come.
    QTest::addRow("trickles past the deadline") << Route::trickle(png(10, 10))
                                                << "";
    QTest::addRow("never answers") << Route::silent() << "";
    QTest::addRow("nothing listens") << Route() << "http://127.0.0.1:1/cover.png";
    // Qt's network manager can open file: and qrc: addresses by itself, so these rows ask that
    // neither of them leads to a cover.
    QTest::addRow("a local file") << Route() << QUrl::fromLocalFile(QStringLiteral("/etc/hostname")).toString();
    QTest::addRow("a resource") << Route() << "qrc:/display.html";
}

void ArtworkStoreTest::failedFetches()
{
    QFETCH(CoverServer::Route, route);
    QFETCH(QString, address);
    Fixture f;
    // Short, so that the silent and the trickling routes end well within the ten seconds that
    // fetch waits.
    f.store.setFetchDeadline(400);
    f.server.setRoute("/cover", route);
    const Track t = coverTrack(QStringLiteral("spotify:cover"),
                               address.isEmpty() ? f.server.url(QStringLiteral("/cover")) : QUrl(address));
    QVERIFY(!f.fetch(t));
    QCOMPARE(f.store.cachedImage(t), std::nullopt);
    QCOMPARE(f.store.artworkPath(t), std::nullopt);
    QVERIFY(f.store.order().isEmpty());
    // Tells a fetch that ended from one that merely outlasted the wait: fetch returns false for
    // both, but the second would still be loading.
    QVERIFY(!f.store.isLoading(ArtworkStore::artworkId(t.artworkKey)));
}

void ArtworkStoreTest::failedCoverIsAskedAgainOnlyAfter30Seconds()
{
    Fixture f;
    f.server.setRoute("/late.png", CoverServer::Route::answer(404, "not yet"));
    const Track t = f.track("/late.png");
    QVERIFY(!f.fetch(t));
    // The manual clock stands still during the fetch, so this is the exact moment from which the
    // 30 seconds count.
    const QDateTime failedAt = f.clock.now();
    QCOMPARE(f.server.requestsFor("/late.png"), 1);

    // From here on the server would answer well, so only the store's own pause can hold a request
    // back.
    f.server.setPicture("/late.png", png(20, 20));
    // Both times lie inside the pause, the second just before its end. Each is set from the
    // failure and not added to the one before.
    for (const double seconds : {10.0, 29.9}) {
        f.clock.set(failedAt.addMSecs(qint64(seconds * 1000)));
        f.store.prefetch(t);
        QTest::qWait(50);
        QCOMPARE(f.server.requestsFor("/late.png"), 1);
    }
    f.clock.set(failedAt.addSecs(31));
    QVERIFY(f.fetch(t));
    // One request for the failure and one for the success; the two calls in between sent none.
    QCOMPARE(f.server.requestsFor("/late.png"), 2);
    QVERIFY(f.store.artworkPath(t));
}

void ArtworkStoreTest::redirects_data()
{
    QTest::addColumn<bool>("withHeaders");
    QTest::addColumn<bool>("sameOrigin");
    QTest::addColumn<bool>("stored");
    QTest::addRow("plain, to another host") << false << false << true;
    QTest::addRow("plain, same origin") << false << true << true;
    // A token in the header fields must not travel to another host.
    QTest::addRow("with token, to another host") << true << false << false;
    QTest::addRow("with token, same origin") << true << true << true;
}

void ArtworkStoreTest::redirects()
{
    QFETCH(bool, withHeaders);
    QFETCH(bool, sameOrigin);
    QFETCH(bool, stored);
    Fixture f;
    // A second server plays the other host, so its own record shows what reached it.
    CoverServer elsewhere;
    QVERIFY(elsewhere.listen());
    f.server.setPicture("/here.png", png(10, 10));
    elsewhere.setPicture("/there.png", png(10, 10));
    const QUrl target = sameOrigin ? f.server.url(QStringLiteral("/here.png")) : elsewhere.url(QStringLiteral("/there.png"));
    // The extra header line has to bring its own line end.
    f.server.setRoute("/moved", CoverServer::Route::answer(302, {}, "text/plain", "Location: " + target.toEncoded() + "\r\n"));

    QMap<QString, QString> headers;
    if (withHeaders)
        headers.insert(QStringLiteral("X-Plex-Token"), QStringLiteral("secret-2"));
    QCOMPARE(f.fetch(f.track("/moved", headers)), stored);
    // With a token and another host the count is 0: the redirect is not followed at all, rather
    // than followed without the token.
    QCOMPARE(elsewhere.requests().size(), !sameOrigin && stored ? 1 : 0);
    for (const auto &r : elsewhere.requests())
        QVERIFY(!r.headers.contains("x-plex-token"));
}

void ArtworkStoreTest::seventeenCoversEvictTheFirstStored()
{
    Fixture f;
    QList<Track> tracks;
    // Runs up to and including keep, which makes one cover more than the store holds.
    for (int i = 0; i <= ArtworkStore::keep; ++i) {
        const QByteArray path = "/c" + QByteArray::number(i) + ".png";
        f.server.setPicture(path, png(8, 8));
        tracks.append(f.track(path));
    }
    QStringList ids;
    // Fetched one after the other, so the order in which they are stored is certain; fetches side
    // by side could end in any order.
    for (int i = 0; i < ArtworkStore::keep; ++i) {
        QVERIFY(f.fetch(tracks.at(i)));
        ids.append(ArtworkStore::artworkId(tracks.at(i).artworkKey));
    }
    QCOMPARE(f.store.order(), ids);
    // Reading a picture does not keep it longer.
    QVERIFY(f.store.cachedImage(tracks.at(0)));

    // The store is full, so this one pushes out cover 0, although that was read a moment ago.
    QVERIFY(f.fetch(tracks.at(ArtworkStore::keep)));
    QCOMPARE(f.store.order().size(), ArtworkStore::keep);
    QCOMPARE(f.store.artworkPath(tracks.at(0)), std::nullopt);
    // An evicted picture is gone by its id as well, not just by its track.
    QCOMPARE(f.store.imageById(ids.at(0)), std::nullopt);
    QVERIFY(f.store.artworkPath(tracks.at(1)));
    QCOMPARE(f.store.order().first(), ids.at(1));

    // The evicted one is fetched again when it plays again, and the next oldest goes.
    QVERIFY(f.fetch(tracks.at(0)));
    // The order was 1 to keep; fetching 0 again drops 1 and puts 0 at the end.
    QCOMPARE(f.store.order().last(), ids.at(0));
    QCOMPARE(f.store.artworkPath(tracks.at(1)), std::nullopt);
    // One request at the start and one after the eviction; reading the cached picture cost none.
    QCOMPARE(f.server.requestsFor("/c0.png"), 2);
}

void ArtworkStoreTest::localPlayerCoverComesFromThePlayer_data()
{
    QTest::addColumn<QString>("playing");
    QTest::addColumn<std::optional<QByteArray>>("picture");
    QTest::addColumn<bool>("stored");
    // Quotes, slashes and a bar in the id must reach the player unchanged.
    const QString id = QStringLiteral("/1|file:///m/\"quoted\".flac");
    QTest::addRow("picture") << id << std::optional<QByteArray>(png(900, 300, Qt::green)) << true;
    // The player does hold a picture, but for another track, so it must not be stored under this
    // one.
    QTest::addRow("player moved on") << QStringLiteral("/2") << std::optional<QByteArray>(png(10, 10)) << false;
    QTest::addRow("not a picture") << id << std::optional<QByteArray>(QByteArray(500, 'z')) << false;
    QTest::addRow("no picture") << id << std::optional<QByteArray>() << false;
}

void ArtworkStoreTest::localPlayerCoverComesFromThePlayer()
{
    QFETCH(QString, playing);
    QFETCH(std::optional<QByteArray>, picture);
    QFETCH(bool, stored);
    ManualClock clock;
    CoverPlayer music;
    music.playing = playing;
    music.picture = picture;
    // There is no network manager, so the cover can come only from the player.
    ArtworkStore store(clock, nullptr, &music);
    QSignalSpy fetched(&store, &ArtworkStore::fetched);

    Track t = Track::empty(SourceID::music);
    t.state = PlayState::playing;
    t.title = QStringLiteral("Local");
    t.id = QStringLiteral("/1|file:///m/\"quoted\".flac");
    t.artworkKey = QStringLiteral("music:") + t.id;
    store.prefetch(t);
    QVERIFY(fetched.wait(10000));
    QCOMPARE(fetched.first().at(1).toBool(), stored);
    // The long side goes from 900 to 640, and the short one follows: 300 × 640 / 900 is 213.3, so
    // 213.
    if (stored)
        QCOMPARE(decode(*store.cachedImage(t)).image.size(), QSize(640, 213));
    // Asked once, and by the track's id, not by the key with its "music:" in front.
    QCOMPARE(music.asked, QStringList{t.id});

    // Another source without an address has no way to its cover.
    Track spotify = coverTrack(QStringLiteral("spotify:none"), std::nullopt);
    store.prefetch(spotify);
    // Counted without waiting: with no address the failure is announced inside prefetch.
    QCOMPARE(fetched.size(), 2);
    QCOMPARE(fetched.last().at(1).toBool(), false);
    // The player is not asked for the cover of another source's track.
    QCOMPARE(music.asked.size(), 1);
}

void ArtworkStoreTest::storeGoneBeforeTheAnswer()
{
    ManualClock clock;
    QNetworkAccessManager network;
    CoverServer server;
    QVERIFY(server.listen());
    // One answer is still trickling in and the other is large enough to need decoding, so the
    // store can go at different stages of a fetch.
    server.setRoute("/slow.png", CoverServer::Route::trickle(png(10, 10)));
    server.setPicture("/quick.png", png(1200, 1200));
    {
        // The block ends the store's life while the network manager and the server live on and can
        // still deliver.
        ArtworkStore store(clock, &network);
        store.prefetch(coverTrack(QStringLiteral("spotify:slow"), server.url(QStringLiteral("/slow.png"))));
        store.prefetch(coverTrack(QStringLiteral("spotify:quick"), server.url(QStringLiteral("/quick.png"))));
        // Both requests must have arrived first, or the store might go before anything was under
        // way.
        QTRY_COMPARE(server.requests().size(), 2);
    }
    // The answers and decodes that were under way end without anyone to take them.
    QTest::qWait(300);
}

QTEST_GUILESS_MAIN(ArtworkStoreTest)
#include "tst_artworkstore.moc"
