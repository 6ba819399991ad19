// The built lumasong binary with a fake firmware website and fake displays
// on loopback: a display that polls the feed is listed, updated and followed
// from the shell, and stored firmware outlives a restart without network.
// The displays' web servers listen on port 80, so this runs as root in its
// own network namespace.

#include "fakehttppeer.h"
#include "firmwarefixtures.h"
#include "lumasongprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace {

// Result of one finished run. The code stays -1 when a run times out or is merely started, which
// matches none of the exit codes expected here (0, 1 and 3).
struct Cli {
    int code = -1;
    QString out;
};

// Text that does not parse to a JSON object gives an empty object, so lookups on it yield empty
// strings and arrays and the comparison fails there.
QJsonObject jsonOf(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// The value reads "name;version;MAC". The line end is included, so the result can be spliced
// straight into a raw request.
QByteArray displayHeader(const QByteArray &value)
{
    return "X-Lumasong-Display: " + value + "\r\n";
}

// A feed request from another loopback address, as a second display would send it.
int pollFrom(const QString &address, quint16 port, const QByteArray &header)
{
    QTcpSocket socket;
    // Binding first fixes the source address, which the app takes as the display's ip. A failure
    // returns 0, which is no HTTP status.
    if (!socket.bind(QHostAddress(address)))
        return 0;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write("GET /now HTTP/1.1\r\nHost: 127.0.0.1\r\n" + displayHeader(header) + "\r\n");
    QByteArray answer;
    // Ends when the server closes the connection or stays quiet for 5 s; the last readAll() below
    // picks up what is still buffered.
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return LumasongProcess::parseAnswer(answer + socket.readAll()).status;
}

} // namespace

class DisplaysE2ETest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void displayIsListedUpdatedAndFollowed();
    void storedFirmwareOutlivesARestartWithoutNetwork();

private:
    // Runs "lumasong <arguments>" beside the app, serving the fake peers meanwhile.
    Cli runCli(LumasongProcess &app, const QStringList &arguments, QProcess *keep = nullptr);
    // Gives an empty object when no display has that name. Its "update" then also reads as false,
    // so check another field along with it.
    QJsonObject displayNamed(LumasongProcess &app, const QString &name);

    FakeHttpPeer *m_website = nullptr;
    QByteArray m_touchImage;
    QByteArray m_manifest;
};

void DisplaysE2ETest::init()
{
    // Qt Test runs init() before each test function. As a child of the test object the old peer
    // would otherwise live on until the end, still listening.
    delete m_website;
    m_website = new FakeHttpPeer(this);
    QVERIFY(m_website->listen());
    m_touchImage = FirmwareFixtures::image(DisplayBoard::waveshare, 20000, 'e');
    // Built from the very image the website serves, so manifest and download agree.
    m_manifest = FirmwareFixtures::manifest("1.3.0", "fw-1.3.0.bin", m_website->url("/fw/fw-1.3.0.bin"), m_touchImage);
    // /oled.json gets no answer on purpose: the tests expect "OLED: nothing published yet".
    m_website->answer("/touch.json", 200, m_manifest);
    m_website->answer("/fw/fw-1.3.0.bin", 200, m_touchImage);
}

// With keep the process is only started, the caller owns it and the returned Cli says nothing
// about the run. Without it the call waits for the end, at most 60 s.
Cli DisplaysE2ETest::runCli(LumasongProcess &app, const QStringList &arguments, QProcess *keep)
{
    // Destroying a QProcess kills what still runs, so a timed-out command does not linger.
    QProcess local;
    QProcess &process = keep ? *keep : local;
    process.setProcessEnvironment(app.environment());
    // Waiting on a spy runs an event loop, in which the fake peers can answer;
    // QProcess::waitForFinished() would block them.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(LUMASONG_BINARY), arguments);
    if (keep)
        return {};
    Cli result;
    // A program that cannot be started emits no finished(), so that case also ends here after the
    // full minute.
    if (!finished.wait(60000))
        return result;
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

QJsonObject DisplaysE2ETest::displayNamed(LumasongProcess &app, const QString &name)
{
    const Cli list = runCli(app, {QStringLiteral("--list-displays"), QStringLiteral("--json")});
    for (const QJsonValue &display : jsonOf(list.out.toUtf8()).value(QStringLiteral("displays")).toArray()) {
        if (display.toObject().value(QStringLiteral("name")).toString() == name)
            return display.toObject();
    }
    return {};
}

void DisplaysE2ETest::displayIsListedUpdatedAndFollowed()
{
    FakeHttpPeer kitchen;
    FakeHttpPeer hall;
    // Two loopback addresses let both displays use the same port 80.
    if (!kitchen.listen(QHostAddress(QStringLiteral("127.0.0.1")), 80)
        || !hall.listen(QHostAddress(QStringLiteral("127.0.0.2")), 80))
        QSKIP("displays listen on port 80: run as root (the test then has its own network namespace)");
    kitchen.answer("/update", 200, "OK");
    // Silent keeps Hall's upload unanswered, which holds it in "Updating…" for the checks at the
    // end.
    hall.setMode("/update", FakeHttpPeer::Mode::Silent);

    LumasongProcess app;
    app.setSetting(QStringLiteral("firmwareManifestURL"), m_website->url("/touch.json"));
    app.setSetting(QStringLiteral("firmwareManifestURL.oled"), m_website->url("/oled.json"));
    QVERIFY(app.start());
    QCOMPARE(runCli(app, {QStringLiteral("--list-displays")}).out,
             QStringLiteral("No display has asked for the feed yet.\n"));
    // The check runs in the background after the start, hence the polling for up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/displays")).body).value(QStringLiteral("check")).toString(),
                              QStringLiteral("Touch display: 1.3.0 \u00b7 OLED: nothing published yet"), 30000);

    // A display polling the feed appears in the feed's list and in the shell's.
    QCOMPARE(app.get(QStringLiteral("/now"), displayHeader("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff")).status, 200);
    const QJsonObject displays = jsonOf(app.get(QStringLiteral("/displays")).body);
    QCOMPARE(displays.value(QStringLiteral("firmware")).toString(), QStringLiteral("1.3.0"));
    // The MAC was sent in lower case and comes back in upper case. The ip is not in the header but
    // is the sender's address, and "update" is true because 1.2.0 is older than 1.3.0.
    QCOMPARE(displays.value(QStringLiteral("displays")).toArray(),
             (QJsonArray{QJsonObject{{"name", "Kitchen"},
                                     {"version", "1.2.0"},
                                     {"ip", "127.0.0.1"},
                                     {"mac", "AA:BB:CC:DD:EE:FF"},
                                     {"status", ""},
                                     {"update", true},
                                     {"board", "waveshare"}}}));
    const Cli list = runCli(app, {QStringLiteral("--list-displays")});
    QCOMPARE(list.code, 0);
    QCOMPARE(list.out, QStringLiteral("AA:BB:CC:DD:EE:FF  Kitchen \u00b7 Touch display \u00b7 v1.2.0 \u00b7 127.0.0.1 "
                                      "\u00b7 1.3.0 available\n"));
    QCOMPARE(displayNamed(app, QStringLiteral("Kitchen")).value(QStringLiteral("update")).toBool(), true);

    // The update from the shell: the upload byte for byte, then the display's return.
    const Cli update = runCli(app, {QStringLiteral("--update-display"), QStringLiteral("aa:bb:cc:dd:ee:ff")});
    // The command ends with success at "Restarting…" and does not wait for the display to poll
    // again.
    QCOMPARE(update.out, QStringLiteral("Updating\u2026\nRestarting\u2026\n"));
    QCOMPARE(update.code, 0);
    // A single request shows that nothing else was asked of the display, and makes at(0) the
    // upload.
    QCOMPARE(kitchen.requests().size(), 1);
    const FakeHttpPeer::Request upload = kitchen.requests().at(0);
    QCOMPARE(upload.method, QByteArray("POST"));
    QCOMPARE(upload.target, QByteArray("/update"));
    const QByteArray contentType = upload.headers.value("content-type");
    QVERIFY2(contentType.startsWith("multipart/form-data; boundary=lumasong-"), contentType.constData());
    // The app picks the boundary, so it is read from the header and used to rebuild the expected
    // body.
    const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
    QCOMPARE(upload.body, FirmwareFixtures::expectedUpload(boundary, "fw-1.3.0.bin", m_touchImage));
    QCOMPARE(displayNamed(app, QStringLiteral("Kitchen")).value(QStringLiteral("status")).toString(),
             QStringLiteral("Restarting\u2026"));
    // The same MAC with the new version is what turns "Restarting…" into "Updated" and withdraws
    // the offer.
    app.get(QStringLiteral("/now"), displayHeader("Kitchen;1.3.0;aa:bb:cc:dd:ee:ff"));
    const QJsonObject updated = displayNamed(app, QStringLiteral("Kitchen"));
    QCOMPARE(updated.value(QStringLiteral("status")).toString(), QStringLiteral("Updated"));
    QCOMPARE(updated.value(QStringLiteral("update")).toBool(), false);

    // A display that takes the upload and never answers: the feed keeps answering meanwhile.
    QCOMPARE(pollFrom(QStringLiteral("127.0.0.2"), app.port(), "Hall;1.2.0;11:22:33:44:55:66"), 200);
    QCOMPARE(displayNamed(app, QStringLiteral("Hall")).value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.2"));
    QProcess waiting;
    // Set up before the command starts, so the upload cannot arrive unseen. Kitchen already
    // reported 1.3.0, which leaves Hall on 1.2.0 with an update waiting.
    QSignalSpy received(&hall, &FakeHttpPeer::received);
    runCli(app, {QStringLiteral("--update-display"), QStringLiteral("all")}, &waiting);
    QVERIFY(received.wait(30000));
    QCOMPARE(app.get(QStringLiteral("/now")).status, 200);
    QCOMPARE(displayNamed(app, QStringLiteral("Hall")).value(QStringLiteral("status")).toString(),
             QStringLiteral("Updating\u2026"));
    // The command is still waiting for Hall, so it is ended by hand.
    waiting.kill();
    waiting.waitForFinished(5000);

    // Nothing of this is on the feed.
    QCOMPARE(LumasongProcess::parseAnswer(app.raw("POST /update HTTP/1.1\r\n\r\n")).status, 405);
}

void DisplaysE2ETest::storedFirmwareOutlivesARestartWithoutNetwork()
{
    LumasongProcess app;
    app.setSetting(QStringLiteral("firmwareManifestURL"), m_website->url("/touch.json"));
    app.setSetting(QStringLiteral("firmwareManifestURL.oled"), m_website->url("/oled.json"));
    QVERIFY(app.start());
    QTRY_COMPARE_WITH_TIMEOUT(jsonOf(app.get(QStringLiteral("/displays")).body).value(QStringLiteral("firmware")).toString(),
                              QStringLiteral("1.3.0"), 30000);
    app.stop();
    // With the app stopped, the command has nobody to ask and reports that as exit code 3.
    QCOMPARE(runCli(app, {QStringLiteral("--list-displays")}).code, 3);

    // The website is gone, and a bad manifest would not replace the release anyway.
    app.setSetting(QStringLiteral("firmwareManifestURL"), QStringLiteral("http://127.0.0.1:1/latest.json"));
    QVERIFY(app.start());
    // Compared at once, without polling: the release must be there from disk as soon as the app is
    // up.
    QCOMPARE(jsonOf(app.get(QStringLiteral("/displays")).body).value(QStringLiteral("firmware")).toString(),
             QStringLiteral("1.3.0"));
    const Cli check = runCli(app, {QStringLiteral("--check-firmware")});
    QCOMPARE(check.code, 1);
    // Index 1 is the second line of output.
    QCOMPARE(check.out.split(QLatin1Char('\n')).value(1),
             QStringLiteral("Touch display: website not reachable \u00b7 OLED: nothing published yet"));
    QCOMPARE(jsonOf(app.get(QStringLiteral("/displays")).body).value(QStringLiteral("firmware")).toString(),
             QStringLiteral("1.3.0"));
    QFile stored(app.dataDir() + QStringLiteral("/firmware/fw-1.3.0.bin"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), m_touchImage);
}

QTEST_GUILESS_MAIN(DisplaysE2ETest)
#include "tst_displays_e2e.moc"
