// PlexSource against an HTTP test server on 127.0.0.1: the request it sends,
// a recorded-style sessions answer, and every way the server can fail.

#include "peers/fakeplexserver.h"
#include "plexsource.h"
#include "support/statewords.h"

#include <QNetworkAccessManager>
#include <QTest>

namespace {
const QString token = QStringLiteral("tok-3xYz_secret");

// Two players play music, one a video; thumbs carry queries as Plex sends them.
const QByteArray recordedSessions = R"({"MediaContainer":{"size":3,"Metadata":[
 {"type":"episode","title":"Pilot","grandparentTitle":"Some Show","ratingKey":"900","viewOffset":1000,
  "duration":2400000,"thumb":"/library/metadata/900/thumb/1",
  "Player":{"state":"playing","title":"Bedroom TV","product":"Plex for LG","device":"TV","platform":"webOS"}},
 {"type":"track","title":"Slow One","grandparentTitle":"Quiet Band","parentTitle":"Calm","ratingKey":"501",
  "viewOffset":10000,"duration":200000,"index":1,"parentIndex":1,"parentYear":2010,
  "thumb":"/library/metadata/500/thumb/1700000000?X-Plex-Container-Start=0",
  "Player":{"state":"paused","title":"Office","product":"Plex Web","device":"Linux","platform":"Firefox"}},
 {"type":"track","title":"Fast One","originalTitle":"Feat. Someone","grandparentTitle":"Loud Band",
  "parentTitle":"Loud Album","ratingKey":"777","key":"/library/metadata/777","viewOffset":42000,"duration":180000,
  "index":7,"parentIndex":2,"parentYear":2022,"year":2023,"Genre":[{"tag":"Punk"}],
  "thumb":"/library/metadata/770/thumb/1700000001?width=600&height=600&minSize=1&upscale=1",
  "parentThumb":"/library/metadata/770/thumb/1700000001",
  "Player":{"state":"buffering","title":"Living Room","product":"Plexamp","device":"Sonos","platform":"Linux"}}
]}})";
} // namespace

// The source and the test server share the test's thread, so neither gets on with its work unless
// the test runs the event loop, through QTRY macros, qWaitFor or qWait. init() and cleanup() give
// each test, and each data row, a new server and network client.
class PlexHttpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void requestAndRecordedAnswer();
    void filterPicksThePausedPlayer();
    void failures_data();
    void failures();
    void tokenDoesNotFollowARedirectElsewhere();
    void answerAfterTheSourceIsGoneIsDropped();

private:
    std::optional<Track> pollOnce(PlexSource &source, const QString &server, const QString &filter = {},
                                  int timeoutMs = 8000);

    QNetworkAccessManager *m_network = nullptr;
    // Set to null by the test that gives its server up early, so that cleanup() has nothing left
    // to delete.
    FakePlexServer *m_server = nullptr;
};

// A failed check here makes Qt Test skip the test function, so the tests can rely on a listening
// server.
void PlexHttpTest::init()
{
    m_network = new QNetworkAccessManager(this);
    m_server = new FakePlexServer(this);
    QVERIFY(m_server->listen());
}

// The PlexSource objects are locals of the tests and are gone by now, so none of them still uses
// the client deleted here. Deleting a null server does nothing.
void PlexHttpTest::cleanup()
{
    delete m_server;
    delete m_network;
}

// Polls and runs the event loop until the callback has delivered a track or the time is up; an
// empty result means that nothing was delivered. Failures arrive as a Track with an error, so
// callers check for a value first. The timeout must be longer than the source's own 3 second
// deadline, or a silent server would look like no delivery.
std::optional<Track> PlexHttpTest::pollOnce(PlexSource &source, const QString &server, const QString &filter,
                                            int timeoutMs)
{
    std::optional<Track> delivered;
    source.poll(server, token, filter, [&](const Track &t) { delivered = t; });
    (void)QTest::qWaitFor([&] { return delivered.has_value(); }, timeoutMs);
    return delivered;
}

void PlexHttpTest::requestAndRecordedAnswer()
{
    m_server->setAnswer(200, recordedSessions);
    PlexSource source(m_network);

    std::optional<Track> delivered;
    source.poll(m_server->address(), token, QString(), [&](const Track &t) { delivered = t; });
    // Straight after poll() the request is under way and nothing has been delivered: the callback
    // is run later from the event loop, not inside the call.
    QVERIFY(source.inFlight());
    QVERIFY(!delivered);
    // While the request is under way another poll does nothing at all.
    bool second = false;
    source.poll(m_server->address(), token, QString(), [&](const Track &) { second = true; });
    QTRY_VERIFY(delivered.has_value());
    QVERIFY(!source.inFlight());
    QVERIFY(!second);
    // The second poll must not be queued either: one request in all has reached the server.
    QCOMPARE(m_server->requestCount(), 1);

    const FakePlexServer::Request request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    // The whole target is compared, so a token in the query would fail here.
    QCOMPARE(request.target, QByteArray("/status/sessions"));
    QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("x-plex-token"), token.toUtf8());
    QCOMPARE(request.headers.value("x-plex-product"), QByteArray("Lumasong"));
    QCOMPARE(request.headers.value("x-plex-client-identifier"), QByteArray("com.veldra.lumasong"));
    QCOMPARE(request.headers.value("host"), m_server->address().toUtf8());

    const Track &t = *delivered;
    QCOMPARE(t.source, std::optional(SourceID::plex));
    // The player reports "buffering", which counts as playing. That puts this track ahead of the
    // paused one listed before it.
    QCOMPARE(t.state, PlayState::playing);
    QCOMPARE(t.title, QStringLiteral("Fast One"));
    // A filled originalTitle wins as the artist, while grandparentTitle stays the album artist.
    QCOMPARE(t.artist, QStringLiteral("Feat. Someone"));
    QCOMPARE(t.album, QStringLiteral("Loud Album"));
    QCOMPARE(t.albumArtist, QStringLiteral("Loud Band"));
    QCOMPARE(t.genre, QStringLiteral("Punk"));
    // The entry has both parentYear 2022 and year 2023; the album's year is the one taken.
    QCOMPARE(t.year, std::optional<int>(2022));
    QCOMPARE(t.duration, 180.0);
    // Plex gives milliseconds: 42000 becomes 42.0.
    QCOMPARE(t.position, 42.0);
    QCOMPARE(t.id, QStringLiteral("777"));
    QCOMPARE(t.zone, QStringLiteral("Living Room"));
    QCOMPARE(t.trackNumber, 7);
    QCOMPARE(t.discNumber, 2);
    QVERIFY(!t.error);
    // The key is "plex:" and the thumb as the server sent it, query included. The entry's
    // parentThumb, which has no query, is not used.
    QCOMPARE(t.artworkKey, QStringLiteral("plex:/library/metadata/770/thumb/1700000001?width=600&height=600&minSize=1&upscale=1"));
    QVERIFY(t.artworkURL);
    // The fully encoded form shows that the thumb's question mark still begins a query and was not
    // escaped into the path.
    QCOMPARE(t.artworkURL->toString(QUrl::FullyEncoded),
             QStringLiteral("http://%1/library/metadata/770/thumb/1700000001?width=600&height=600&minSize=1&upscale=1")
                 .arg(m_server->address()));
    // The token travels as a header beside the address, so the address itself can be shown without
    // giving it away.
    QCOMPARE(t.artworkHeaders.value(QStringLiteral("X-Plex-Token")), token);
    QCOMPARE(t.artworkHeaders.value(QStringLiteral("Accept")), QStringLiteral("image/*"));
    QVERIFY(source.positionClock());
    // The clock carries the track's id, which ties the running position to this track.
    QCOMPARE(source.positionClock()->id, QStringLiteral("777"));
}

// The filter " firefox " has to be trimmed and compared without regard to case, and it matches the
// player's platform, not its title "Office". With a filter the paused player is chosen although
// another one plays. The server address has a scheme and a trailing slash here, where other tests
// pass only host and port.
void PlexHttpTest::filterPicksThePausedPlayer()
{
    m_server->setAnswer(200, recordedSessions);
    PlexSource source(m_network);
    const std::optional<Track> t = pollOnce(source, QStringLiteral("http://%1/").arg(m_server->address()),
                                            QStringLiteral(" firefox "));
    QVERIFY(t);
    QCOMPARE(t->title, QStringLiteral("Slow One"));
    QCOMPARE(t->state, PlayState::paused);
    QCOMPARE(t->artist, QStringLiteral("Quiet Band"));
    QCOMPARE(t->zone, QStringLiteral("Office"));

    // Only the TV watches a video: nothing is playing.
    const std::optional<Track> none = pollOnce(source, m_server->address(), QStringLiteral("Bedroom"));
    // Nothing playing is still delivered, as a stopped track without an error, so the caller can
    // tell it from a failure.
    QVERIFY(none);
    QCOMPARE(none->state, PlayState::stopped);
    QVERIFY(!none->error);
    QVERIFY(!none->artworkURL);
    QVERIFY(!source.positionClock());
}

void PlexHttpTest::failures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("error"); // a trailing "(" compares only the start

    QTest::addRow("401") << "401" << "not_running" << "Plex token was rejected";
    // With a login challenge Qt's network client takes its authentication path before it reports
    // the failure; the outcome must be the same as for a plain 401.
    QTest::addRow("401 asking for a login") << "401 basic" << "not_running" << "Plex token was rejected";
    QTest::addRow("500") << "500" << "not_running" << "Plex server answered 500";
    QTest::addRow("404") << "404" << "not_running" << "Plex server answered 404";
    QTest::addRow("200 that is not JSON") << "html" << "stopped" << "Unexpected answer from the Plex server";
    QTest::addRow("200 with an empty body") << "empty" << "stopped" << "Unexpected answer from the Plex server";
    QTest::addRow("not HTTP at all") << "garbage" << "not_running" << "Plex server not reachable (";
    QTest::addRow("refused connection") << "refused" << "not_running" << "Plex server not reachable (Connection refused)";
    // The full text is compared, so changing the source's 3 second deadline means changing these
    // rows too.
    QTest::addRow("never answers") << "silent" << "not_running"
                                   << "Plex server not reachable (timed out after 3 seconds)";
    // Never silent for long, never done: only an overall deadline ends it.
    QTest::addRow("trickles its answer") << "trickle" << "not_running"
                                         << "Plex server not reachable (timed out after 3 seconds)";
}

void PlexHttpTest::failures()
{
    QFETCH(QString, failure);
    QFETCH(QString, state);
    QFETCH(QString, error);

    // A playing answer first, so the clock is running when the failure comes.
    m_server->setAnswer(200, recordedSessions);
    PlexSource source(m_network);
    QVERIFY(pollOnce(source, m_server->address()));
    // Makes the last check of this test meaningful: the clock was there, so its absence afterwards
    // is due to the failure.
    QVERIFY(source.positionClock());

    QString server = m_server->address();
    if (failure == QLatin1String("401"))
        m_server->setAnswer(401, "<html><head><title>Unauthorized</title></head></html>", "text/html");
    else if (failure == QLatin1String("401 basic")) {
        m_server->setExtraHeaders("WWW-Authenticate: Basic realm=\"plex\"\r\n");
        m_server->setAnswer(401, "", "text/html");
    } else if (failure == QLatin1String("500"))
        m_server->setAnswer(500, "oops", "text/plain");
    else if (failure == QLatin1String("404"))
        m_server->setAnswer(404, "{}");
    else if (failure == QLatin1String("html"))
        m_server->setAnswer(200, "<html>Plex Web</html>", "text/html");
    else if (failure == QLatin1String("empty"))
        m_server->setAnswer(200, "");
    else if (failure == QLatin1String("garbage"))
        m_server->setMode(FakePlexServer::Mode::Garbage);
    else if (failure == QLatin1String("silent"))
        m_server->setMode(FakePlexServer::Mode::Silent);
    else if (failure == QLatin1String("trickle"))
        m_server->setMode(FakePlexServer::Mode::Trickle);
    else if (failure == QLatin1String("refused")) {
        // Listening on port 0 lets the system pick a free port. The number has to be read before
        // close(), after which it is no longer available, and with nobody listening there the
        // connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        server = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
    }

    // The same source is polled again, so anything it kept from the playing answer would show up
    // in the checks below.
    const std::optional<Track> t = pollOnce(source, server, QString(), 10000);
    QVERIFY(t);
    QCOMPARE(t->source, std::optional(SourceID::plex));
    QCOMPARE(stateWord(t->state), state);
    QVERIFY(t->error);
    if (error.endsWith(QLatin1Char('(')))
        QVERIFY2(t->error->startsWith(error) && t->error->endsWith(QLatin1Char(')')), qPrintable(*t->error));
    else
        QCOMPARE(*t->error, error);
    // The error text is shown to users through the feed, so it must not repeat the token.
    QVERIFY(!t->error->contains(token));
    // Title and cover of the earlier track must not be carried over into the failure.
    QVERIFY(t->title.isEmpty());
    QVERIFY(!t->artworkURL);
    QVERIFY(!source.inFlight());
    QVERIFY(!source.positionClock());
}

// The other server would answer with a playable session, so following the redirect would show up
// as a track as well as a request. The 302 is instead reported like other unexpected statuses.
void PlexHttpTest::tokenDoesNotFollowARedirectElsewhere()
{
    FakePlexServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setAnswer(200, recordedSessions);
    m_server->setExtraHeaders("Location: http://" + elsewhere.address().toUtf8() + "/status/sessions\r\n");
    m_server->setAnswer(302, "");
    PlexSource source(m_network);
    const std::optional<Track> t = pollOnce(source, m_server->address());
    QVERIFY(t);
    QCOMPARE(t->state, PlayState::notRunning);
    QCOMPARE(t->error, std::optional<QString>(QStringLiteral("Plex server answered 302")));
    // Gives a request that was sent after all the time to arrive before the count is checked.
    QTest::qWait(100);
    QCOMPARE(elsewhere.requestCount(), 0);
}

void PlexHttpTest::answerAfterTheSourceIsGoneIsDropped()
{
    // With the shared client the request outlives the source; with its own
    // client the source takes the request down with it. Neither delivers.
    m_server->setMode(FakePlexServer::Mode::Silent);
    bool delivered = false;
    // The cast is needed because a braced list in a range-based for must have elements of one
    // type, and a bare nullptr has a type of its own.
    for (QNetworkAccessManager *network : {m_network, static_cast<QNetworkAccessManager *>(nullptr)}) {
        const qsizetype before = m_server->requestCount();
        PlexSource source(network);
        source.poll(m_server->address(), token, QString(), [&](const Track &) { delivered = true; });
        // Waits until the request has reached the server, so that the source goes out of scope at
        // the end of this round with its answer still outstanding.
        QTRY_COMPARE(m_server->requestCount(), before + 1);
    }
    // Removing the server breaks the connection still held by the shared client. That ends its
    // request after the source is gone, which is when a late callback would run. The deletion
    // itself happens in the wait below.
    m_server->deleteLater();
    // Stops cleanup() from deleting the server a second time.
    m_server = nullptr;
    QTest::qWait(200);
    QVERIFY(!delivered);
}

QTEST_GUILESS_MAIN(PlexHttpTest)
#include "tst_plexhttp.moc"
