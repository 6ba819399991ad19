// The display page in a real browser: headless Chromium, driven over its
// DevTools protocol, against the feed on 127.0.0.1 (inside a namespace with
// only loopback where one can be made). With LUMASONG_SCREENSHOT_DIR set it
// also writes the page in landscape and portrait there.

#include "feedfixture.h"
#include "feedpush.h"
#include "httpserver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

namespace {

// Covers the feed serves: one picture per artwork key.
class Covers : public RecordingArtwork {
public:
    // The key alone decides the picture, so two tracks with the same artworkKey share one cover.
    std::optional<QByteArray> cachedImage(const Track &t) const override { return imageById(t.artworkKey); }
    // Paints the picture afresh on each call; the same id gives the same drawing. An empty id
    // means "no cover" and gives nullopt rather than a blank image.
    std::optional<QByteArray> imageById(const QString &id) const override
    {
        if (id.isEmpty())
            return std::nullopt;
        QImage image(320, 320, QImage::Format_RGB32);
        // "dawn" is filled orange and every other key blue, so the two songs of the test get
        // covers that can be told apart by eye in the screenshots.
        image.fill(id == QLatin1String("dawn") ? QColor(0xd9, 0x7b, 0x2b) : QColor(0x2b, 0x6c, 0xd9));
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 12));
        painter.drawEllipse(60, 60, 200, 200);
        // Ends the drawing before save() reads the image below.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 86);
        return bytes;
    }
    // A track without a key has no id at all, not an empty one, which agrees with imageById()
    // refusing the empty id.
    std::optional<QString> cachedArtworkId(const Track &t) const override
    {
        return t.artworkKey.isEmpty() ? std::nullopt : std::optional<QString>(t.artworkKey);
    }
};

// A playing song 61 seconds into 245. The cover argument becomes the artworkKey, which the test
// later finds again at the end of the page's image address: "dusk" gives /artwork?id=dusk.
Track song(const QString &title, const QString &artist, const QString &album, const QString &cover)
{
    Track t = makeTrack(SourceID::music, PlayState::playing, title);
    t.artist = artist;
    t.album = album;
    t.duration = 245;
    t.position = 61;
    t.artworkKey = cover;
    return t;
}

// One page of a headless Chromium, spoken to over the DevTools protocol.
class Browser {
public:
    // The browser has to be gone before the members go: it writes into the profile directory,
    // which m_profile deletes in its own destructor. Hence the kill and the wait of up to five
    // seconds.
    ~Browser()
    {
        m_socket.close();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The first of the two names found on the PATH wins. An empty string means no browser, and the
    // tests take that as their cue to skip.
    static QString executable()
    {
        for (const char *name : {"chromium", "chromium-browser"}) {
            const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!found.isEmpty())
                return found;
        }
        return {};
    }

    // Brings the browser up in steps that each need the one before: start the process, read the
    // port it chose, ask that port for its targets, open the page's web socket. A step that fails
    // or times out ends in false; call() may be used only after true.
    bool start()
    {
        // Nothing but the page on loopback: no background fetches of any kind.
        m_process.start(executable(), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                       QStringLiteral("--disable-gpu"), QStringLiteral("--remote-debugging-port=0"),
                                       QStringLiteral("--remote-debugging-address=127.0.0.1"),
                                       QStringLiteral("--remote-allow-origins=*"),
                                       QStringLiteral("--user-data-dir=") + m_profile.path(),
                                       QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                                       QStringLiteral("--disable-background-networking"),
                                       QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                       QStringLiteral("--disable-domain-reliability"),
                                       QStringLiteral("--disable-features=MediaRouter,OptimizationHints,Translate"),
                                       QStringLiteral("--window-size=1280,720"), QStringLiteral("about:blank")});
        if (!m_process.waitForStarted(10000))
            return false;
        // Chromium names its DevTools port in this file once it listens.
        const QString portFile = m_profile.filePath(QStringLiteral("DevToolsActivePort"));
        // The file can be there before its content is, so the wait asks for a size above zero as
        // well.
        if (!QTest::qWaitFor([&] { return QFile::exists(portFile) && QFileInfo(portFile).size() > 0; }, 30000))
            return false;
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The port stands alone on the first line. Text that is no number gives 0; the request
        // below then fails, the target list stays empty and start() returns false.
        const int port = file.readLine().trimmed().toInt();

        QNetworkAccessManager network;
        QNetworkReply *list = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
        // The reply makes progress only while the event loop runs, so a spy set up after get()
        // still catches its end.
        QSignalSpy done(list, &QNetworkReply::finished);
        // A failed request finishes too and passes this check; its body then parses to an empty
        // list, which the test for an empty page address catches.
        if (!done.wait(10000))
            return false;
        const QJsonArray targets = QJsonDocument::fromJson(list->readAll()).array();
        list->deleteLater();
        QString page;
        // Targets of other types are passed over. If there were several pages, the last one listed
        // would be driven.
        for (const QJsonValue &target : targets) {
            if (target.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page"))
                page = target.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString();
        }
        // Goes on only if there is a page and its socket is on a loopback address, so the test
        // never drives a browser on another machine.
        if (page.isEmpty() || !QUrl(page).host().startsWith(QLatin1String("127.")))
            return false;
        // Replies carry the id of their call, while DevTools events carry none and are dropped
        // here. Filing replies by id lets call() pick out its own, whatever else arrives
        // meanwhile.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &message) {
            const QJsonObject reply = QJsonDocument::fromJson(message.toUtf8()).object();
            if (reply.contains(QStringLiteral("id")))
                m_replies.insert(reply.value(QStringLiteral("id")).toInt(), reply);
        });
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        m_socket.open(QUrl(page));
        return connected.wait(10000);
    }

    // Sends one command and blocks until its reply is filed, running the event loop so that the
    // socket can deliver it. Ids count up from 1 and are not reused. Only the "result" member is
    // returned, so a reply that reports an error gives an empty object, the same as no reply.
    QJsonObject call(const QString &method, const QJsonObject &params = {})
    {
        const int id = ++m_lastId;
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{
            {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}})
                                                       .toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return m_replies.contains(id); }, 15000))
            return {}; // no reply: the caller sees an empty result
        // Taking the reply out keeps the table from growing. A reply that comes after its call
        // gave up stays there, but no later call has its id.
        return m_replies.take(id).value(QStringLiteral("result")).toObject();
    }

    // The value of a script expression on the page.
    QJsonValue evaluate(const QString &expression)
    {
        // There are two results, one inside the other: call() has unwrapped that of the protocol,
        // and the inner one describes the script's value. returnByValue asks for the value itself
        // instead of a handle to an object in the page.
        return call(QStringLiteral("Runtime.evaluate"),
                    {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}})
            .value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    QString text(const QString &id)
    {
        // The id goes into the script as it stands, so it has to be a plain element id without
        // quotes. While the element does not exist the script throws and the text comes out empty,
        // which lets callers simply poll until it matches.
        return evaluate(QStringLiteral("document.getElementById('%1').textContent").arg(id)).toString();
    }

private:
    // Declared first and so destroyed last, after the process that uses the directory.
    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    // Replies that have arrived and wait for their call(), by id.
    QHash<int, QJsonObject> m_replies;
    int m_lastId = 0;
};

// The feed's router and push side behind a real server on a free port.
struct ServedFeed {
    // The handler keeps a reference to the fixture, so the FeedFixture has to outlive this object;
    // the tests declare it first. Members are destroyed in reverse order: the server goes while
    // push still exists.
    explicit ServedFeed(FeedFixture &feed)
        : push(*feed.router, feed.clock)
        , server(0, [&feed](const QString &path, const QMap<QString, QString> &query, const QString &host) {
            return feed.router->handle(path, query, host);
        })
    {
        // Attached before start(), so no request can reach the server without the push side in
        // place.
        push.attach(server);
    }
    // The spy counts only signals that come while it waits, so this relies on the server
    // announcing its state from the event loop and not from inside start().
    bool start()
    {
        QSignalSpy started(&server, &HttpServer::stateChanged);
        server.start();
        return started.wait(5000);
    }
    // Good only after start(), since the port is chosen by the system when the server binds.
    QString address(const QString &target) { return QStringLiteral("http://127.0.0.1:%1").arg(server.boundPort()) + target; }

    FeedPush push;
    HttpServer server;
};

} // namespace

// Each test function builds its own feed, server and browser, so no state passes from one test or
// data row to the next.
class DisplayPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheFeedWithoutReloading();
    void followsAZoneWhateverItsName_data();
    void followsAZoneWhateverItsName();
};

// Loads the page with one song, waits until the page holds its event stream, then publishes
// another song and looks for it in the same document.
void DisplayPageTest::followsTheFeedWithoutReloading()
{
    if (Browser::executable().isEmpty())
        QSKIP("chromium is not installed (scripts/setup.sh installs it)");

    Covers covers;
    FeedFixture feed;
    // The feed is given a pointer to the covers, so they are declared before it and outlive it.
    feed.makeFeed({}, nullptr, &covers);
    ServedFeed served(feed);
    // Every published state refreshes the push side; without this link the second song would not
    // be sent to the open stream.
    QObject::connect(feed.state.get(), &AppState::published, &served.push, &FeedPush::refresh);
    feed.state->receive(song(QStringLiteral("Harbour Lights"), QStringLiteral("The Quiet Tides"),
                             QStringLiteral("Low Water"), QStringLiteral("dusk")));
    QVERIFY(served.start());

    Browser browser;
    QVERIFY2(browser.start(), "headless Chromium did not start with its DevTools");
    const QString page = served.address(QStringLiteral("/display.html?source=music"));
    browser.call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), page}});

    // Navigation returns before the page has any data, so the title is polled. Artist and album
    // are then compared at once, which holds the page to filling in all three together.
    QTRY_COMPARE_WITH_TIMEOUT(browser.text(QStringLiteral("title")), QStringLiteral("Harbour Lights"), 15000);
    QCOMPARE(browser.text(QStringLiteral("artist")), QStringLiteral("The Quiet Tides"));
    QCOMPARE(browser.text(QStringLiteral("album")), QStringLiteral("Low Water"));
    // Gives the cover's address only once it is really shown. "complete" is true for a broken
    // picture as well, so the natural width has to be above zero too.
    const QString coverLoaded = QStringLiteral("(function () { var c = document.getElementById('cover');"
                                               " return !c.hidden && c.complete && c.naturalWidth > 0 ? c.src : ''; })()");
    QTRY_VERIFY_WITH_TIMEOUT(browser.evaluate(coverLoaded).toString().endsWith(QLatin1String("/artwork?id=dusk")), 15000);
    // The page listens on the event stream, so a change comes without a reload.
    QTRY_COMPARE_WITH_TIMEOUT(served.push.heldCount(), 1, 15000);
    // A mark on the window object, which a reload would wipe out; it is read back after the song
    // has changed.
    browser.evaluate(QStringLiteral("window.sameDocument = true"));

    feed.state->receive(song(QStringLiteral("Morning Ferry"), QStringLiteral("The Quiet Tides"),
                             QStringLiteral("High Water"), QStringLiteral("dawn")));
    QTRY_COMPARE_WITH_TIMEOUT(browser.text(QStringLiteral("title")), QStringLiteral("Morning Ferry"), 15000);
    QCOMPARE(browser.text(QStringLiteral("album")), QStringLiteral("High Water"));
    QTRY_VERIFY_WITH_TIMEOUT(browser.evaluate(coverLoaded).toString().endsWith(QLatin1String("/artwork?id=dawn")), 15000);
    QCOMPARE(browser.evaluate(QStringLiteral("window.sameDocument")).toBool(), true);

    // Shots for review, when asked for: the same page on a wide and an upright screen.
    const QString shots = qEnvironmentVariable("LUMASONG_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    QDir().mkpath(shots);
    const QList<std::tuple<QString, int, int>> screens{{QStringLiteral("landscape"), 1280, 720},
                                                       {QStringLiteral("portrait"), 720, 1280}};
    for (const auto &[name, width, height] : screens) {
        // With a scale factor of 1 a page pixel is one picture pixel, so the shot should measure
        // exactly width by height.
        browser.call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                     {{QStringLiteral("width"), width}, {QStringLiteral("height"), height},
                      {QStringLiteral("deviceScaleFactor"), 1}, {QStringLiteral("mobile"), false}});
        QTest::qWait(300); // one layout and paint
        const QString png = browser.call(QStringLiteral("Page.captureScreenshot")).value(QStringLiteral("data")).toString();
        QFile file(QDir(shots).filePath(QStringLiteral("display-%1.png").arg(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromBase64(png.toLatin1()));
        QVERIFY(QImage(file.fileName()).size() == QSize(width, height));
    }
}

// The page passes its zone on as the feed reads it: a space stays a space
// (not "+"), and "+", "&", "#", "%" and letters beyond ASCII stay themselves.
void DisplayPageTest::followsAZoneWhateverItsName_data()
{
    // Each row pairs the zone's real name with the query string that opens the page on it.
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("query"); // as a person or a link would write it
    QTest::addRow("a space") << QStringLiteral("Living Room") << QStringLiteral("zone=Living%20Room");
    const QString odd = QStringLiteral("K\u00fcche + Den & #2 at 100%");
    // Percent-encoding leaves no mark to be misread: the query holds
    // K%C3%BCche%20%2B%20Den%20%26%20%232%20at%20100%25. The parameter's name in capitals and a
    // second parameter behind it are tried in the same row.
    QTest::addRow("marks and letters beyond ASCII")
        << odd << QStringLiteral("ZONE=") + QString::fromLatin1(QUrl::toPercentEncoding(odd)) + QStringLiteral("&source=roon");
}

// Follows the name through two readings: the page takes it from its own address and then names it
// to the feed. Either going wrong leaves the expected title out.
void DisplayPageTest::followsAZoneWhateverItsName()
{
    QFETCH(QString, zone);
    QFETCH(QString, query);
    if (Browser::executable().isEmpty())
        QSKIP("chromium is not installed (scripts/setup.sh installs it)");

    FeedFixture feed;
    feed.makeFeed({{"roonEnabled", true}});
    Track roon = makeTrack(SourceID::roon, PlayState::playing, QStringLiteral("Zone Song"));
    roon.artist = QStringLiteral("Zone Artist");
    roon.zone = zone;
    feed.roon.zoneTracks.insert(zone, roon);
    // Another zone whose name the page would reach by a wrong decoding.
    Track other = roon;
    other.title = QStringLiteral("Wrong Zone");
    // For "Living Room" the decoy is "Living+Room". A page that wrote the space as "+" to a feed
    // that keeps "+" would show "Wrong Zone" and not just an empty title.
    feed.roon.zoneTracks.insert(QString(zone).replace(QLatin1Char(' '), QLatin1Char('+')), other);
    // Both zones are in place before the server starts, so the first load finds them and no link
    // from published to refresh is needed here.
    ServedFeed served(feed);
    QVERIFY(served.start());

    Browser browser;
    QVERIFY2(browser.start(), "headless Chromium did not start with its DevTools");
    const QString page = served.address(QStringLiteral("/display?") + query);
    browser.call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), page}});
    // The decoy has the same artist, so it is the title that tells the two zones apart.
    QTRY_COMPARE_WITH_TIMEOUT(browser.text(QStringLiteral("title")), QStringLiteral("Zone Song"), 15000);
    QCOMPARE(browser.text(QStringLiteral("artist")), QStringLiteral("Zone Artist"));
}

// An application without a GUI is enough: it supplies the event loop for sockets and processes,
// and painting shapes on a QImage needs no screen.
QTEST_GUILESS_MAIN(DisplayPageTest)
#include "tst_displaypage.moc"
