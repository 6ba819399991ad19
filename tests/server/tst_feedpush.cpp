// Long polls and event streams over real sockets on 127.0.0.1, with the
// feed's state and clock under the test's hand.

#include "feedfixture.h"
#include "feedpush.h"
#include "httpserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <sys/socket.h>

namespace {

// One client connection that keeps everything the server sends.
class Client {
public:
    // Connects at once and gathers what arrives whenever the event loop runs. If the connection
    // fails the request is not sent and received() stays empty.
    Client(quint16 port, const QByteArray &request)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (m_socket.waitForConnected(5000))
            m_socket.write(request);
    }
    const QByteArray &received() const { return m_received; }
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    // Waits, within a bound, until the server has sent `count` bytes or more, or closed.
    bool waitForClose() { return QTest::qWaitFor([this] { return closed(); }, 5000); }
    // Searches everything received so far, so text that came earlier satisfies it at once; wait
    // for something the earlier events did not contain.
    bool waitFor(const QByteArray &text)
    {
        return QTest::qWaitFor([&] { return m_received.contains(text); }, 5000);
    }
    QByteArray body() const { return m_received.mid(m_received.indexOf("\r\n\r\n") + 4); }
    QByteArray etag() const
    {
        // The searched text is eight characters long, hence the 8 in each offset. The quotes stay
        // on: for ETag: "ab" the result is "ab" with both of them, and callers cut them off with
        // mid(1, size - 2) where a bare revision is needed.
        const qsizetype at = m_received.indexOf("\r\nETag: ");
        return at < 0 ? QByteArray() : m_received.mid(at + 8, m_received.indexOf("\r\n", at + 8) - at - 8);
    }
    QString title() const { return QJsonDocument::fromJson(body()).object().value(QStringLiteral("title")).toString(); }
    // The client goes away: a reset, or the end of its input.
    void reset()
    {
        ::linger off{1, 0};
        ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &off, sizeof off);
        // With lingering on and a time of zero, closing the socket sends a reset instead of the
        // usual orderly end.
        m_socket.abort();
    }
    // Ends only the sending side. The server sees the end of input while the connection is still
    // open towards the client.
    void halfClose() { ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR); }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// Extra header lines must each end in a line break of their own; the blank line that ends the head
// is added here.
QByteArray get(const QByteArray &target, const QByteArray &headers = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// A feed with server and push side under the test's control. The push side is declared last and so
// goes first at the end of a test; serverGoneWhileHeld() covers the opposite order.
struct Push : FeedFixture {
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<FeedPush> push;

    Push()
    {
        makeFeed();
        push = std::make_unique<FeedPush>(*router, clock);
        // Linked before the first track is received, so push hears of every state from the start.
        QObject::connect(state.get(), &AppState::published, push.get(), &FeedPush::refresh);
        state->receive(playing(QStringLiteral("First"), 10));
        startServer();
    }
    // Kept apart from the constructor so that a test can put a second server, on a new port,
    // behind the same push side.
    void startServer()
    {
        server = std::make_unique<HttpServer>(
            0, [this](const QString &path, const QMap<QString, QString> &query, const QString &hostHeader) {
                return router->handle(path, query, hostHeader);
            });
        push->attach(*server);
        QSignalSpy started(server.get(), &HttpServer::stateChanged);
        server->start();
        started.wait(5000);
    }
    quint16 port() const { return server->boundPort(); }
    // Title and position are the only things that vary between two of these tracks, so a test
    // knows exactly what changed.
    Track playing(const QString &title, double position)
    {
        Track t = makeTrack(SourceID::music, PlayState::playing, title);
        t.duration = 200;
        t.position = position;
        return t;
    }
    // Waits for the exact count. A request is held only once the server has read it, so tests wait
    // here before they move the clock or change the track.
    bool heldBecomes(int count)
    {
        return QTest::qWaitFor([&] { return push->heldCount() == count; }, 5000);
    }
};

} // namespace

class FeedPushTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainRequestsAnswerAsBefore();
    void longPollWaitsForAChangeNotForTheClock();
    void longPollEndsWhenItsWaitIsOver();
    void revisionNamedByHeaderOrQuery_data();
    void revisionNamedByHeaderOrQuery();
    void eventStreamSendsEveryChangeAndKeepsAlive();
    void vanishingClientsAreDropped_data();
    void vanishingClientsAreDropped();
    void oldestHeldGoesFirstAtTheCap();
    void serverGoneWhileHeld();
    void waitsFollowTheMonotonicClockNotTheWallClock();
    void distinctZonesLeaveABoundedRevisionTable();
    void onePeerHoldsItsShareOfStreamsAtMost();
};

// Requests that give the push side nothing to hold must get the router's own answer, byte for
// byte, even when they carry a wait.
void FeedPushTest::plainRequestsAnswerAsBefore()
{
    Push feed;
    for (const QByteArray target : {"/now", "/text?ascii=1", "/health?wait=5", "/now?source=tidal&wait=5",
                                    "/events?source=tidal"}) {
        Client client(feed.port(), get(target));
        QVERIFY(client.waitForClose());
        const QUrl url(QString::fromUtf8(target));
        // An event stream for a source that is not accepted is expected to answer just as /nowhere
        // does with the same query.
        const QString path = url.path() == FeedPush::eventsPath ? QStringLiteral("/nowhere") : url.path();
        QMap<QString, QString> query;
        for (const auto &[name, value] : QUrlQuery(url).queryItems())
            query.insert(name, value);
        HttpAnswer expected = feed.router->handle(path, query, QStringLiteral("127.0.0.1"));
        // Takes over the received body because its time stamp moves between the two calls; the
        // status line and headers are still compared in full.
        if (expected.contentType.startsWith(QLatin1String("application/json")) && expected.status == 200)
            expected.body = client.body(); // "updated" is the only member that moves
        QCOMPARE(client.received(), HttpServer::frame(expected, false));
    }
    QCOMPARE(feed.push->heldCount(), 0);
}

// A poll names the revision it already has and must stay open while playback merely runs on, then
// end on a new title or a jump in position.
void FeedPushTest::longPollWaitsForAChangeNotForTheClock()
{
    Push feed;
    // It asks to wait but names no revision, so it is answered at once and supplies the one used
    // below.
    Client first(feed.port(), get("/now?wait=30"));
    QVERIFY(first.waitForClose());
    const QByteArray etag = first.etag();
    QVERIFY(!etag.isEmpty());
    QCOMPARE(first.title(), QStringLiteral("First"));

    Client waiting(feed.port(), get("/now?wait=30&since=" + etag.mid(1, etag.size() - 2)));
    QVERIFY(feed.heldBecomes(1));
    // Twenty seconds of playing: the position moves with the clock, nothing changes.
    for (int i = 1; i <= 4; ++i) {
        feed.clock.advance(5);
        // The position keeps step with the clock: 15, 20, 25 and 30 after 5, 10, 15 and 20
        // seconds. That is where the first report said the song would be, so it counts as no
        // change.
        feed.state->receive(feed.playing(QStringLiteral("First"), 10 + 5 * i));
        feed.push->tick();
    }
    // Real time for an answer sent by mistake to arrive; without it the empty check could pass too
    // early.
    QTest::qWait(50);
    QVERIFY(waiting.received().isEmpty());

    feed.state->receive(feed.playing(QStringLiteral("Second"), 0));
    QVERIFY(waiting.waitForClose());
    QCOMPARE(waiting.title(), QStringLiteral("Second"));
    QVERIFY(!waiting.etag().isEmpty() && waiting.etag() != etag);
    QCOMPARE(feed.push->heldCount(), 0);

    // A seek is a change too.
    Client afterSeek(feed.port(), get("/text?wait=30", "If-None-Match: " + waiting.etag() + "\r\n"));
    // The tag came from a /now answer and holds a /text poll as well.
    QVERIFY(feed.heldBecomes(1));
    // From 0 to 120 with no time passed on the clock: a jump, although the title is the same.
    feed.state->receive(feed.playing(QStringLiteral("Second"), 120));
    QVERIFY(afterSeek.waitForClose());
    QVERIFY(afterSeek.body().contains("Second"));
}

void FeedPushTest::longPollEndsWhenItsWaitIsOver()
{
    Push feed;
    // "x" matches no revision and no wait is asked for, so the answer comes straight away.
    Client first(feed.port(), get("/now?since=x"));
    QVERIFY(first.waitForClose());
    const QByteArray etag = first.etag();

    // Asked for ten minutes, held for at most one.
    Client waiting(feed.port(), get("/now?wait=600", "If-None-Match: " + etag + "\r\n"));
    QVERIFY(feed.heldBecomes(1));
    // Moving the test clock does not end a poll by itself; tick() makes the push side look at it.
    // At 59 seconds the poll is still inside its minute.
    feed.clock.advance(59);
    feed.push->tick();
    QTest::qWait(50);
    QVERIFY(waiting.received().isEmpty());
    // 59 and 1.5 make 60.5 seconds, just past the limit of one minute that replaces the 600 asked
    // for.
    feed.clock.advance(1.5);
    feed.push->tick();
    QVERIFY(waiting.waitForClose());
    QVERIFY(waiting.received().startsWith("HTTP/1.1 200 OK\r\n"));
    // A poll that runs out gets the full answer again under the same tag, so the client can ask
    // anew with what it already holds.
    QCOMPARE(waiting.etag(), etag);
    QCOMPARE(waiting.title(), QStringLiteral("First"));
}

void FeedPushTest::revisionNamedByHeaderOrQuery_data()
{
    // %1 stands for the feed's current revision, which is known only once the test has asked for
    // it.
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("held");
    QTest::newRow("since, bare") << QByteArray("since=%1") << QByteArray() << true;
    QTest::newRow("since, quoted") << QByteArray("since=%22%1%22") << QByteArray() << true;
    // The matching tag is second in the list and marked weak; neither may keep it from being
    // recognised.
    QTest::newRow("header, weak, in a list") << QByteArray() << QByteArray("If-None-Match: \"old\", W/\"%1\"") << true;
    QTest::newRow("another revision") << QByteArray("since=old") << QByteArray() << false;
    QTest::newRow("no wait asked") << QByteArray("since=%1&wait=0") << QByteArray() << false;
    // A wait that cannot be read as a number counts as none, so the matching revision is answered
    // at once.
    QTest::newRow("wait that is not a number") << QByteArray("since=%1&wait=soon") << QByteArray() << false;
}

void FeedPushTest::revisionNamedByHeaderOrQuery()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, header);
    QFETCH(bool, held);
    Push feed;
    Client first(feed.port(), get("/now?wait=1"));
    QVERIFY(first.waitForClose());
    const QByteArray revision = first.etag().mid(1, first.etag().size() - 2);

    QByteArray target = "/now?" + query;
    // Rows that do not speak of a wait get one of 20 seconds, so that only the revision decides
    // whether they are held.
    if (!query.contains("wait"))
        target += "&wait=20";
    Client client(feed.port(), get(target.replace("%1", revision),
                                   header.isEmpty() ? QByteArray() : header.replace("%1", revision) + "\r\n"));
    if (held) {
        QVERIFY(feed.heldBecomes(1));
        QVERIFY(client.received().isEmpty());
    } else {
        QVERIFY(client.waitForClose());
        QCOMPARE(client.etag(), first.etag());
        QCOMPARE(feed.push->heldCount(), 0);
    }
}

// Counts the events on one stream: the current state on connecting, one for each real change, none
// for the clock, and a comment line when it has been quiet.
void FeedPushTest::eventStreamSendsEveryChangeAndKeepsAlive()
{
    Push feed;
    Client stream(feed.port(), get("/events"));
    QVERIFY(stream.waitFor("\"title\":\"First\""));
    QVERIFY(stream.received().startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"));
    QVERIFY(!stream.received().contains("Content-Length"));
    QVERIFY(stream.received().endsWith("}\n\n"));
    QCOMPARE(stream.body().count("data: "), 1);

    feed.clock.advance(3);
    // Three seconds on, the position goes from 10 to 13, so no event may follow.
    feed.state->receive(feed.playing(QStringLiteral("First"), 13)); // only the clock
    Track louder = feed.playing(QStringLiteral("First"), 13);
    louder.volume = 80;
    feed.state->receive(louder);
    QVERIFY(stream.waitFor("\"volume\":80"));
    feed.state->receive(feed.playing(QStringLiteral("Second"), 0));
    QVERIFY(stream.waitFor("\"title\":\"Second\""));
    // First, volume 80 and Second make three. An event for the clock alone would have made it
    // four.
    QCOMPARE(stream.body().count("data: "), 3);
    QCOMPARE(stream.body().count("\n\n"), 3); // one line per event, no line breaks inside

    // Silent at 14 seconds after the last event, one line at 15. The count of one below shows that
    // the earlier tick sent nothing.
    feed.clock.advance(14);
    feed.push->tick();
    feed.clock.advance(1);
    feed.push->tick();
    QVERIFY(stream.waitFor("\n\n: keep-alive\n\n"));
    QCOMPARE(stream.body().count(": keep-alive"), 1);
    QVERIFY(!stream.closed());

    // HEAD gets the head alone.
    Client head(feed.port(), "HEAD /events HTTP/1.1\r\n\r\n");
    QVERIFY(head.waitForClose());
    // A stream answers HEAD with the same head as GET, but closes after it and holds nothing.
    QCOMPARE(head.received(), HttpServer::streamHead(QStringLiteral("text/event-stream; charset=utf-8")));
}

void FeedPushTest::vanishingClientsAreDropped_data()
{
    QTest::addColumn<QByteArray>("target");
    // "form" says what follows the request on the wire: nothing, further requests, or a head too
    // long to finish. The end of the connection has to be noticed behind each of them.
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<bool>("reset");
    QTest::newRow("poll, reset") << QByteArray("/now?wait=30&since=%1") << QByteArray("plain") << true;
    QTest::newRow("poll, half-close") << QByteArray("/text?wait=30&since=%1") << QByteArray("plain") << false;
    QTest::newRow("stream, reset") << QByteArray("/events") << QByteArray("plain") << true;
    QTest::newRow("stream, half-close") << QByteArray("/events?ascii=1") << QByteArray("plain") << false;
    QTest::newRow("poll, second request behind it, half-close")
        << QByteArray("/now?wait=30&since=%1") << QByteArray("pipelined") << false;
    QTest::newRow("stream, second request behind it, reset")
        << QByteArray("/events") << QByteArray("pipelined") << true;
    QTest::newRow("poll, head cut at its limit, half-close")
        << QByteArray("/now?wait=30&since=%1") << QByteArray("head limit") << false;
    QTest::newRow("stream, head cut at its limit, reset") << QByteArray("/events") << QByteArray("head limit") << true;
}

void FeedPushTest::vanishingClientsAreDropped()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, form);
    QFETCH(bool, reset);
    Push feed;
    Client first(feed.port(), get("/now?wait=0"));
    QVERIFY(first.waitForClose());
    Client second(feed.port(), get("/text?wait=0"));
    QVERIFY(second.waitForClose());
    // Takes the tag from the same path as the target, so that the poll is held and not answered.
    // Stream targets have no %1 and ignore it.
    const QByteArray revision = (target.startsWith("/text") ? second : first).etag();

    target.replace("%1", revision.mid(1, revision.size() - 2));
    QByteArray request = get(target);
    // The further requests go out in the same write, so unread input lies between the held request
    // and the client's end.
    if (form == "pipelined")
        request += get("/now?wait=30&since=" + target) + get("/health");
    else if (form == "head limit") // no blank line: the limit ends the head, the rest is thrown away
        request = "GET " + target + " HTTP/1.1\r\nX-Fill: " + QByteArray(HttpHead::maxHeadBytes + 3000, 'f');
    Client leaving(feed.port(), request);
    Client staying(feed.port(), get("/events"));
    // The one that leaves and the one that stays; both must be held before the first is cut off.
    QVERIFY(feed.heldBecomes(2));
    reset ? leaving.reset() : leaving.halfClose();
    // Neither the clock nor the track has moved, so only the lost connection can have lowered the
    // count.
    QVERIFY(feed.heldBecomes(1));
    // The rest carry on.
    feed.state->receive(feed.playing(QStringLiteral("Second"), 0));
    QVERIFY(staying.waitFor("\"title\":\"Second\""));
}

// With room for two, each further arrival pushes out the one held longest: a poll gets its answer,
// a stream just ends.
void FeedPushTest::oldestHeldGoesFirstAtTheCap()
{
    Push feed;
    FeedPush::Limits limits;
    limits.maxHeld = 2;
    feed.push->setLimits(limits);
    Client first(feed.port(), get("/now?wait=0"));
    QVERIFY(first.waitForClose());
    const QByteArray since = "/now?wait=30&since=" + first.etag().mid(1, first.etag().size() - 2);

    Client oldestPoll(feed.port(), get(since));
    // Waiting after each client fixes the order of arrival, on which the rest of the test depends.
    QVERIFY(feed.heldBecomes(1));
    Client stream(feed.port(), get("/events"));
    QVERIFY(stream.waitFor("data: "));
    Client newest(feed.port(), get(since));
    // The oldest poll is answered with what it already has.
    QVERIFY(oldestPoll.waitForClose());
    // Pushed out with an unchanged revision and not cut off without an answer.
    QCOMPARE(oldestPoll.etag(), first.etag());
    QVERIFY(feed.heldBecomes(2));
    // Then the stream, now the oldest, ends.
    Client another(feed.port(), get(since));
    QVERIFY(stream.waitForClose());
    QVERIFY(feed.heldBecomes(2));
    // The two newest are the ones left, and neither has been sent anything.
    QVERIFY(newest.received().isEmpty() && another.received().isEmpty());
}

// The push side outlives its server: it has to forget the old connections and then work with the
// next server.
void FeedPushTest::serverGoneWhileHeld()
{
    Push feed;
    Client stream(feed.port(), get("/events"));
    QVERIFY(stream.waitFor("data: "));
    // An unknown revision is answered at once; its tag then makes the next poll one that is held.
    Client poll(feed.port(), get("/now?wait=30&since=x"));
    QVERIFY(poll.waitForClose());
    Client held(feed.port(), get("/now?wait=30&since=" + poll.etag().mid(1, poll.etag().size() - 2)));
    QVERIFY(feed.heldBecomes(2));

    // A new port: the old server goes with its connections, the next one serves.
    feed.server.reset();
    QVERIFY(stream.waitForClose());
    QVERIFY(held.waitForClose());
    // Published while there is no server: refresh() must find no held connection left to write to.
    feed.state->receive(feed.playing(QStringLiteral("Second"), 0));
    QCOMPARE(feed.push->heldCount(), 0);
    feed.startServer();
    Client next(feed.port(), get("/events"));
    QVERIFY(next.waitFor("\"title\":\"Second\""));
    QCOMPARE(feed.push->heldCount(), 1);
}

// Setting the wall clock back (or on) does not move a held poll's end or a
// stream's keep-alive; time passing does.
void FeedPushTest::waitsFollowTheMonotonicClockNotTheWallClock()
{
    Push feed;
    Client first(feed.port(), get("/now?since=x"));
    QVERIFY(first.waitForClose());
    const QByteArray revision = first.etag().mid(1, first.etag().size() - 2);
    Client waiting(feed.port(), get("/now?wait=10&since=" + revision));
    Client stream(feed.port(), get("/events"));
    QVERIFY(feed.heldBecomes(2));
    QVERIFY(stream.waitFor("data: "));

    const QDateTime start = feed.clock.now();
    feed.clock.set(start.addSecs(-3600)); // back an hour
    // Nine seconds have passed by the monotonic clock, though the wall clock stands almost an hour
    // back. The poll asked for ten, so it stays.
    feed.clock.advance(9);
    feed.push->tick();
    feed.clock.set(start.addSecs(3600)); // on an hour
    feed.push->tick();
    QTest::qWait(50);
    QVERIFY(waiting.received().isEmpty());
    QVERIFY(!stream.received().contains(": keep-alive"));

    // Nine and one make the ten seconds of the poll; five more make the fifteen of the keep-alive.
    feed.clock.advance(1);
    feed.push->tick();
    QVERIFY(waiting.waitForClose());
    QCOMPARE(waiting.title(), QStringLiteral("First"));
    feed.clock.advance(5);
    feed.push->tick();
    QVERIFY(stream.waitFor(": keep-alive"));
}

// Any client can name a zone, and every zone named in a poll leaves a
// revision: thousands of long, different ones leave a bounded table, which
// its own timer empties again while nothing is held.
void FeedPushTest::distinctZonesLeaveABoundedRevisionTable()
{
    Push feed;
    FeedPush::Limits limits;
    // Real milliseconds, so the timer fires many times during the test. How old a revision is goes
    // by the test clock, which stands still until the end.
    limits.pruneMs = 50;
    feed.push->setLimits(limits);
    const int total = 1200;
    const int batch = 40;
    // Thirty rounds of forty connections, so that only forty sockets are open at a time.
    for (int sent = 0; sent < total; sent += batch) {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = sent; i < sent + batch; ++i) {
            // The number in front makes each name different, the filling makes it long.
            const QByteArray zone = QByteArray::number(i) + QByteArray(12000, 'z');
            const QByteArray request = get("/now?since=x&zone=" + zone);
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, feed.port());
            QVERIFY(socket->waitForConnected(5000));
            // With "since=x" each request is answered as soon as it is complete, so all forty sit
            // half sent until the second loop.
            socket->write(request.left(request.size() / 2)); // in two pieces, with a pause between
            clients.push_back(std::move(socket));
        }
        QTest::qWait(5);
        for (int i = 0; i < batch; ++i) {
            // Builds the same request again, byte for byte, so that the second half fits the
            // first.
            const QByteArray zone = QByteArray::number(sent + i) + QByteArray(12000, 'z');
            const QByteArray request = get("/now?since=x&zone=" + zone);
            clients[size_t(i)]->write(request.mid(request.size() / 2));
        }
        for (auto &socket : clients) {
            QVERIFY(QTest::qWaitFor([&] { return socket->state() == QAbstractSocket::UnconnectedState; }, 5000));
        }
        // Checked after every round: the table must not grow past its capacity even for a while.
        QVERIFY(feed.push->revisionCount() <= TrackRevisions::defaultCapacity);
    }
    // Full to the brim: no time has passed on the test clock, so the timer has found nothing old
    // enough to drop.
    QCOMPARE(feed.push->revisionCount(), TrackRevisions::defaultCapacity);

    // Ten minutes and more of nobody asking, and the timer forgets them all.
    feed.clock.advance(601);
    QVERIFY(QTest::qWaitFor([&] { return feed.push->revisionCount() == 0; }, 5000));
    QCOMPARE(feed.push->heldCount(), 0);
}

// One peer address cannot hold more than its share of the held connections,
// so it cannot push out other displays' streams: its own oldest go first.
void FeedPushTest::onePeerHoldsItsShareOfStreamsAtMost()
{
    Push feed;
    // The share comes from the default limits, so the test follows if that number changes.
    const int share = HttpLimits().maxHeldPerPeer;
    std::vector<std::unique_ptr<Client>> streams;
    // Six streams too many. Each is waited for before the next one opens, so their index is their
    // age.
    for (int i = 0; i < share + 6; ++i) {
        streams.push_back(std::make_unique<Client>(feed.port(), get("/events")));
        QVERIFY(streams.back()->waitFor("data: "));
    }
    QVERIFY(feed.heldBecomes(share));
    // Streams 0 to 5 are the oldest and have to go; number 6 is the oldest that may stay.
    for (int i = 0; i < 6; ++i)
        QVERIFY(streams[size_t(i)]->waitForClose());
    QVERIFY(!streams[6]->closed());
    QVERIFY(!streams.back()->closed());
    // The ones left still hear of a change.
    feed.state->receive(feed.playing(QStringLiteral("Second"), 0));
    QVERIFY(streams.back()->waitFor("Second"));
}

QTEST_GUILESS_MAIN(FeedPushTest)
#include "tst_feedpush.moc"
