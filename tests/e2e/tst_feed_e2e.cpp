// The built lumasong binary, headless with temporary XDG folders, over real HTTP.

#include "lumasongprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <sys/resource.h>

// Starts the built binary through LumasongProcess and questions its feed over loopback HTTP,
// checking status lines, headers and bodies. The rows of everyAnswerInFull share one app, started
// by the first row to run and released in cleanupTestCase; each other case owns an app for the
// length of its function. Settings are written only while the app is not running. An HttpResult
// holds both the raw bytes and the parsed parts, so a case can compare whichever it needs. The
// expected texts assume that no music player is present and that, without settings, the music and
// spotify sources are on.
class FeedE2ETest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyConfigAnswersEveryEndpoint();
    void everyAnswerInFull_data();
    void everyAnswerInFull();
    void cleanupTestCase() { m_shared.reset(); }
    void nothingEnabledAnswersTheNoneTrack();
    void listensOnTheAddressSetAndControlCanBeTurnedOff();
    void settingsTakeEffectAtNextStart();
    void idleConnectionsDoNotStarveTheFeed();
    void pushEndpoints();

private:
    std::unique_ptr<LumasongProcess> m_shared; // one app for the whole-answer table
};

// A body that is not a JSON object gives an empty object, not an error. A broken answer therefore
// shows up as a size of 0 instead of 30, or as empty values.
static QJsonObject jsonOf(const HttpResult &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

void FeedE2ETest::emptyConfigAnswersEveryEndpoint()
{
    LumasongProcess app;
    QVERIFY(app.start());

    const HttpResult now = app.get(QStringLiteral("/now"));
    QCOMPARE(now.status, 200);
    QCOMPARE(now.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json; charset=utf-8"));
    QCOMPARE(now.headers.value(QStringLiteral("connection")), QStringLiteral("close"));
    // Both sides count bytes, not characters, so the check also holds for text outside ASCII.
    QCOMPARE(now.headers.value(QStringLiteral("content-length")).toInt(), now.body.size());
    const QJsonObject track = jsonOf(now);
    // The same 30 keys are spelled out in the track template of everyAnswerInFull_data; a new key
    // in the feed means changing both, along with the other size checks.
    QCOMPARE(track.size(), 30);
    // No player on this machine's (absent) session bus: the first enabled source, not running.
    QCOMPARE(track.value(QStringLiteral("source")).toString(), QStringLiteral("music"));
    QCOMPARE(track.value(QStringLiteral("state")).toString(), QStringLiteral("not_running"));
    QCOMPARE(track.value(QStringLiteral("running")).toBool(), false);

    QCOMPARE(app.get(QStringLiteral("/health")).body,
             QByteArray(R"({"app":"Lumasong","ok":true,"sources":["music","spotify"]})"));
    const QJsonObject sources = jsonOf(app.get(QStringLiteral("/sources")));
    QCOMPARE(sources.keys(), (QStringList{QStringLiteral("music"), QStringLiteral("spotify")}));
    const QJsonArray targets = jsonOf(app.get(QStringLiteral("/zones"))).value(QStringLiteral("targets")).toArray();
    // "Auto" plus one target for each enabled source, here music and spotify.
    QCOMPARE(targets.size(), 3);
    QCOMPARE(targets.at(0).toObject().value(QStringLiteral("label")).toString(), QStringLiteral("Auto"));

    const HttpResult text = app.get(QStringLiteral("/text"));
    QCOMPARE(text.status, 200);
    // Nothing playing is not an error for this endpoint: it answers 200 with no text.
    QVERIFY(text.body.isEmpty());

    // Paths are matched with case, so /NOW is unknown although /now exists.
    const HttpResult upper = app.get(QStringLiteral("/NOW"));
    QCOMPARE(upper.status, 404);
    QCOMPARE(upper.body, QByteArray(R"({"error":"not found"})"));

    // The source is checked even on an endpoint whose answer does not depend on it, and an unknown
    // one gives 404 rather than 400.
    const HttpResult unknown = app.get(QStringLiteral("/health?source=tidal"));
    QCOMPARE(unknown.status, 404);
    QCOMPARE(unknown.body, QByteArray(R"({"error":"unknown source, use music, spotify, roon or plex"})"));

    const HttpResult post = LumasongProcess::parseAnswer(app.raw("POST /now HTTP/1.1\r\nHost: x\r\n\r\n"));
    QCOMPARE(post.status, 405);
    // This refusal carries no charset, unlike the 404 answers in the table below, so the two must
    // not be merged into one expected header.
    QCOMPARE(post.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    QCOMPARE(post.body, QByteArray(R"({"error":"method not allowed"})"));

    const HttpResult head = LumasongProcess::parseAnswer(app.raw("HEAD /health HTTP/1.1\r\n\r\n"));
    QCOMPARE(head.status, 200);
    QVERIFY(head.body.isEmpty());
    // HEAD has to announce the length that GET would send while sending no body, so the number is
    // compared with a real GET.
    QCOMPARE(head.headers.value(QStringLiteral("content-length")).toInt(),
             app.get(QStringLiteral("/health")).body.size());

    const HttpResult page = app.get(QStringLiteral("/display/"));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.headers.value(QStringLiteral("content-type")), QStringLiteral("text/html; charset=utf-8"));
    QVERIFY(page.body.contains("/now"));
}

// The whole answer of each endpoint, byte for byte, with only the track's
// "updated" time (and so the length) left out.
void FeedE2ETest::everyAnswerInFull_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    const QByteArray json = "application/json; charset=utf-8";
    // Builds a full idle track, differing only in source and error. The keys are in alphabetical
    // order, and "updated" is 0 because everyAnswerInFull rewrites the real time to that before
    // comparing.
    const auto track = [](const QByteArray &source, const QByteArray &error) {
        return R"({"album":"","album_artist":"","artist":"","artists":"","artwork_url":null,"disc_number":0,)"
               R"("duration":0,"error":")" + error + R"(","genre":"","id":"","playing":false,"playlist":"",)"
               R"("position":0,"progress":0,"queue_count":0,"queue_index":0,"queue_remaining":null,"running":false,)"
               R"("source":")" + source + R"(","state":"not_running","stream_title":"","text":"","text_ascii":"",)"
               R"("title":"","track_count":0,"track_number":0,"updated":0,"volume":null,"year":null,"zone":""})";
    };
    const QByteArray music = track("music", "Music player is not installed");
    const QByteArray ok = "HTTP/1.1 200 OK";
    const QByteArray notFound = "HTTP/1.1 404 Not Found";
    const QByteArray error = "HTTP/1.1 400 Bad Request";
    QTest::addRow("/") << "/" << ok << json << music;
    QTest::addRow("/now") << "/now" << ok << json << music;
    QTest::addRow("/now.json ascii") << "/now.json?ascii=1" << ok << json << music;
    QTest::addRow("/now source") << "/now?source=spotify" << ok << json << track("spotify", "Spotify is not installed");
    // A zone without a source leads to roon, which is off by default. The answer is still 200: the
    // reason stands in the track's error field.
    QTest::addRow("/now zone") << "/now?zone=Kitchen" << ok << json << track("roon", "Roon is turned off in Lumasong");
    QTest::addRow("/text") << "/text" << ok << QByteArray("text/plain; charset=utf-8") << QByteArray();
    // One whole track for each enabled source, so both "updated" values in this body have to be
    // rewritten.
    QTest::addRow("/sources") << "/sources" << ok << json
                              << "{\"music\":" + music + ",\"spotify\":" + track("spotify", "Spotify is not installed") + "}";
    QTest::addRow("/zones") << "/zones" << ok << json
                            << QByteArray(R"({"targets":[{"id":"","label":"Auto","source":"","zone":""},)"
                                          R"({"id":"music","label":"Music player","source":"music","state":"not_running","zone":""},)"
                                          R"({"id":"spotify","label":"Spotify","source":"spotify","state":"not_running","zone":""}]})");
    // The same missing player that gives 200 on /now gives 400 here, because a command could not
    // be carried out.
    QTest::addRow("/control") << "/control?action=next" << error << json
                              << QByteArray(R"({"error":"Music player is not running","ok":false})");
    QTest::addRow("/control zone") << "/control?zone=Den&action=pause" << error << json
                                   << QByteArray(R"({"error":"Roon is turned off in Lumasong","ok":false})");
    QTest::addRow("/artwork") << "/artwork" << notFound << json << QByteArray(R"({"error":"no artwork"})");
    QTest::addRow("/artwork.jpg id") << "/artwork.jpg?id=abc" << notFound << json << QByteArray(R"({"error":"no artwork"})");
    QTest::addRow("/history") << "/history?limit=5" << ok << json << QByteArray(R"({"items":[]})");
    // Built as a QString and then encoded, as the text holds a middle dot, which is not ASCII.
    // Both firmware fields are null because the website cannot be reached.
    QTest::addRow("/displays") << "/displays?zone=Kitchen" << ok << json
                               << QString(R"({"check":"Touch display: website not reachable · OLED: website not reachable",)"
                                          R"("displays":[],"firmware":null,"firmware_oled":null})").toUtf8();
    QTest::addRow("/health") << "/health?zone=Kitchen" << ok << json
                             << QByteArray(R"({"app":"Lumasong","ok":true,"sources":["music","spotify"]})");
    // The unknown source is refused before the history is looked at; otherwise this would answer
    // 200 with an empty list, like the /history row.
    QTest::addRow("unknown source") << "/history?source=tidal" << notFound << json
                                    << QByteArray(R"({"error":"unknown source, use music, spotify, roon or plex"})");
    QTest::addRow("unknown path") << "/nothing" << notFound << json << QByteArray(R"({"error":"not found"})");
}

void FeedE2ETest::everyAnswerInFull()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    // Runs for the first row only. Starting the app here, and not in the data function, lets the
    // later rows reuse the same process.
    if (!m_shared) {
        m_shared = std::make_unique<LumasongProcess>();
        QVERIFY(m_shared->start());
        // The firmware check at start (against a closed loopback port) ends first.
        QTRY_VERIFY(jsonOf(m_shared->get(QStringLiteral("/displays")))
                        .value(QStringLiteral("check")).toString().contains(QStringLiteral("OLED: ")));
    }
    const HttpResult answer = m_shared->get(target);
    QString got = QString::fromUtf8(answer.body);
    // Turns, for example, "updated":1234.5 into "updated":0, at each place it occurs in the body.
    got.replace(QRegularExpression(QStringLiteral(R"("updated":[0-9.]+)")), QStringLiteral("\"updated\":0"));
    QCOMPARE(got.toUtf8(), body);
    // Commands are not readable by pages of other sites; everything else is.
    const QByteArray anyOrigin =
        target.startsWith(QLatin1String("/control")) ? QByteArray() : "Access-Control-Allow-Origin: *\r\n";
    // The length is taken from the body received, not the expected one, because the digits of the
    // time vary. Header names, order and spacing are all part of the comparison.
    const QByteArray head = statusLine + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(answer.body.size()) + "\r\nCache-Control: no-store\r\n" + anyOrigin
        + "Server: Lumasong\r\nConnection: close\r\n\r\n";
    // Cutting the body off the raw answer leaves the head together with its closing blank line.
    QCOMPARE(answer.raw.left(answer.raw.size() - answer.body.size()), head);
}

void FeedE2ETest::nothingEnabledAnswersTheNoneTrack()
{
    LumasongProcess app;
    app.setSetting(QStringLiteral("musicEnabled"), false);
    app.setSetting(QStringLiteral("spotifyEnabled"), false);
    QVERIFY(app.start());

    const QJsonObject track = jsonOf(app.get(QStringLiteral("/now")));
    // With no source enabled the track keeps its full set of keys, so a display can read it
    // without a special case.
    QCOMPARE(track.size(), 30);
    QCOMPARE(track.value(QStringLiteral("source")).toString(), QStringLiteral("none"));
    QCOMPARE(track.value(QStringLiteral("state")).toString(), QStringLiteral("not_running"));

    const HttpResult control = app.get(QStringLiteral("/control?action=next"));
    QCOMPARE(control.status, 400);
    QVERIFY(control.raw.startsWith("HTTP/1.1 400 Bad Request\r\n"));
    QCOMPARE(control.body, QByteArray(R"({"error":"Nothing to control","ok":false})"));
    QVERIFY(!control.raw.contains("Access-Control-Allow-Origin"));

    // A page of another site does not get to send commands.
    const HttpResult fromAPage = app.get(QStringLiteral("/control?action=next"), "Sec-Fetch-Site: cross-site\r\n");
    // The same command without the header got 400 just above, so the 403 comes from Sec-Fetch-Site
    // alone.
    QVERIFY(fromAPage.raw.startsWith("HTTP/1.1 403 Forbidden\r\n"));
}

void FeedE2ETest::listensOnTheAddressSetAndControlCanBeTurnedOff()
{
    LumasongProcess app;
    app.setSetting(QStringLiteral("listenAddress"), QStringLiteral("127.0.0.1"));
    app.setSetting(QStringLiteral("controlEnabled"), false);
    QVERIFY(app.start());
    QCOMPARE(app.get(QStringLiteral("/health")).status, 200);
    const HttpResult control = app.get(QStringLiteral("/control?action=next"));
    // With control on, the idle music source would give 400, as in the table. A 403 shows that the
    // setting is looked at before any player.
    QCOMPARE(control.status, 403);
    QCOMPARE(control.body, QByteArray(R"({"error":"Control is turned off in the settings","ok":false})"));
}

void FeedE2ETest::settingsTakeEffectAtNextStart()
{
    LumasongProcess app;
    QVERIFY(app.start());
    QCOMPARE(jsonOf(app.get(QStringLiteral("/health"))).value(QStringLiteral("sources")).toArray().size(), 2);
    // Stopped before the settings are changed, so what follows tests reading them at start and not
    // a live reload.
    app.stop();

    app.setSetting(QStringLiteral("spotifyEnabled"), false);
    app.setSetting(QStringLiteral("musicEnabled"), false);
    app.setSetting(QStringLiteral("plexEnabled"), true);
    app.setSetting(QStringLiteral("preferredSource"), QStringLiteral("plex"));
    app.setSetting(QStringLiteral("port"), LumasongProcess::freePort());
    QVERIFY(app.start());
    QCOMPARE(app.get(QStringLiteral("/health")).body, QByteArray(R"({"app":"Lumasong","ok":true,"sources":["plex"]})"));
    const QJsonArray targets = jsonOf(app.get(QStringLiteral("/zones"))).value(QStringLiteral("targets")).toArray();
    // "Auto" comes first, then the only enabled source, which is why Plex is at index 1.
    QCOMPARE(targets.size(), 2);
    QCOMPARE(targets.at(1).toObject().value(QStringLiteral("label")).toString(), QStringLiteral("Plex"));
}

void FeedE2ETest::idleConnectionsDoNotStarveTheFeed()
{
    // This process holds 1,000 sockets of its own.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft limit only if the hard limit allows it. A soft limit of 1024 under a hard
    // one of 524288 becomes 4096; with a hard limit of 1024 nothing changes and the case is
    // skipped below. The 1,200 leaves room for files besides the 1,000 sockets.
    if (limit.rlim_cur < 1200 && limit.rlim_max >= 1200) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 1200)
        QSKIP("cannot open 1,000 sockets in this process");

    // Started after the limit was raised, since a child process inherits the limits its parent has
    // at that moment.
    LumasongProcess app;
    QVERIFY(app.start());
    // Holds the sockets open until the function ends; a socket destroyed inside the loop would
    // close its connection and put no load on the app.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, app.port());
        QVERIFY(socket->waitForConnected(2000));
        socket->write("GET /now HTTP/1.1\r\n"); // a head that never ends
        socket->flush();
        idle.push_back(std::move(socket));
    }
    // Sent while all 1,000 unfinished requests are still open, so it has to be accepted and
    // answered beside them.
    const HttpResult now = app.get(QStringLiteral("/now"));
    QCOMPARE(now.status, 200);
    QCOMPARE(jsonOf(now).size(), 30);
}

// Long poll and event stream as the app wires them.
void FeedE2ETest::pushEndpoints()
{
    LumasongProcess app;
    QVERIFY(app.start());
    // A wait of 0 answers at once and supplies the revision that the next request holds on to.
    const HttpResult first = app.get(QStringLiteral("/now?wait=0"));
    const QString etag = first.headers.value(QStringLiteral("etag"));
    // The quotes belong to the value and are sent back unchanged in If-None-Match.
    QVERIFY(etag.startsWith(QLatin1Char('"')) && etag.endsWith(QLatin1Char('"')));
    QCOMPARE(jsonOf(first).size(), 30);
    // Nothing changes: held for its second, then answered with the same revision.
    const HttpResult held = app.get(QStringLiteral("/now?wait=1"), "If-None-Match: " + etag.toUtf8() + "\r\n");
    // An unchanged track ends the wait with a full 200 answer, not a 304, so a client gets a body
    // either way.
    QCOMPARE(held.status, 200);
    QCOMPARE(held.headers.value(QStringLiteral("etag")), etag);

    // A plain socket, because the event stream stays open and has no end to wait for.
    QTcpSocket stream;
    stream.connectToHost(QHostAddress::LocalHost, app.port());
    QVERIFY(stream.waitForConnected(5000));
    stream.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    // The head and the first event may arrive in several pieces, so they are gathered until the
    // blank line that ends an event. Matching the closing brace as well keeps the blank line after
    // the head from counting.
    QVERIFY(QTest::qWaitFor([&] {
        stream.waitForReadyRead(100);
        received += stream.readAll();
        return received.contains("}\n\n");
    }, 5000));
    QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"));
    // The first event has to follow the head directly, with no chunk size in between, and to come
    // without any change in the track. "album" is the first key in alphabetical order.
    QVERIFY(received.contains("\r\n\r\ndata: {\"album\":"));
}

QTEST_GUILESS_MAIN(FeedE2ETest)
#include "tst_feed_e2e.moc"
