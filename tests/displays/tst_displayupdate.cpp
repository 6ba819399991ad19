// Updating and resetting displays: what goes to a fake display on loopback,
// and which status each answer leaves.

#include "firmwarestore.h"
#include "firmwarewebsite.h"

#include <QTcpServer>
#include <QTest>

using FirmwareFixtures::image;

namespace {

// Upper case, although the tests announce this display in lower case: looking it up by this text
// works only because the store normalizes the address.
const QString kitchenMac = QStringLiteral("AA:BB:CC:DD:EE:FF");

// A store whose releases come from the fake website and whose displays'
// web servers listen on the given port.
struct StoreFixture : FirmwareWebsite {
    std::unique_ptr<FirmwareStore> store;
    QByteArray touchImage = image(DisplayBoard::waveshare, 3000, 'u');

    // One limit serves both updates and resets. The store gets a pointer to the inherited network
    // object, which outlives it because members are destroyed before the base class.
    explicit StoreFixture(quint16 displayPort, int actionTimeoutMs = 20000)
    {
        FirmwareStore::Options options;
        // The local variable hides the inherited options() method, hence this->.
        options.releases = this->options();
        options.displayPort = displayPort;
        options.updateTimeoutMs = actionTimeoutMs;
        options.resetTimeoutMs = actionTimeoutMs;
        store = std::make_unique<FirmwareStore>(&network, clock, options);
    }

    bool publishAndCheck(const QString &version = QStringLiteral("1.3.0"))
    {
        publish(DisplayBoard::waveshare, version, touchImage);
        return check(store->releases());
    }

    // Returns a copy taken now, so call it again after a change. The display must have been noted
    // and not removed, since the lookup result is dereferenced unchecked; status() has the same
    // precondition.
    DisplayInfo kitchen() const { return *store->display(kitchenMac); }
    QString status(const QString &mac = kitchenMac) const { return store->display(mac)->activity.text(); }

    // Searches the requests the store made, not those a fake display received, so it needs no
    // waiting for network traffic. Only the path is compared, so requests for releases do not
    // count.
    bool askedDisplay() const
    {
        for (const QUrl &url : network.asked) {
            if (url.path() == QLatin1String("/update") || url.path() == QLatin1String("/factory"))
                return true;
        }
        return false;
    }
};

// Binding to port 0 lets the system pick a free port. The number is read while the probe still
// listens; its destructor then closes the port, so a connection to it is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Each test notes displays by a "name;version;mac" text, with an optional fourth field for the
// board, plus the address they polled from. An action sets the activity text at once, while the
// answer arrives only when the event loop runs, so tests read the first status directly and wait
// for the next.
class DisplayUpdateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void updateUploadsTheImageAndFollowsTheDisplay();
    void updateAnswers_data();
    void updateAnswers();
    void resetAnswers_data();
    void resetAnswers();
    void nothingIsSentWithoutAVerifiedImage();
    void imageOfTheWrongChipIsNeverOffered();
    void updateAllTakesOnlineDisplaysThatNeedIt();
    void ipv6DisplayIsReached();
    void displaysAnswerIsRenderedOncePerChange();
};

void DisplayUpdateTest::updateUploadsTheImageAndFollowsTheDisplay()
{
    FakeHttpPeer display;
    QVERIFY(display.listen());
    display.answer("/update", 200, "OK");
    StoreFixture f(display.port());
    QVERIFY(f.publishAndCheck());
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("127.0.0.1"));
    QVERIFY(f.store->updateAvailable(f.kitchen()));
    QCOMPARE(f.store->displayRecord(f.kitchen()).value(QStringLiteral("update")).toBool(), true);

    // Created before update() so that the request cannot arrive unobserved.
    QSignalSpy received(&display, &FakeHttpPeer::received);
    f.store->update(f.kitchen());
    QCOMPARE(f.status(), QStringLiteral("Updating\u2026"));
    QVERIFY(received.wait(20000));
    // The fake having the request does not mean the store has its answer yet, so the status is
    // polled.
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Restarting\u2026"), 20000);

    const FakeHttpPeer::Request request = display.requests().at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/update"));
    const QByteArray contentType = request.headers.value("content-type");
    QVERIFY2(contentType.startsWith("multipart/form-data; boundary=lumasong-"), contentType.constData());
    const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
    // "lumasong-" is 9 characters and 36 more follow, 45 in all.
    QCOMPARE(boundary.size(), 9 + 36);
    // The expected body is built with the boundary the request itself declared, so the comparison
    // covers every byte of the upload without knowing the boundary beforehand.
    QCOMPARE(request.body, FirmwareFixtures::expectedUpload(boundary, "fw-1.3.0.bin", f.touchImage));

    // Back with the same version, it is still restarting; with the new one, updated.
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("127.0.0.1"));
    QCOMPARE(f.status(), QStringLiteral("Restarting\u2026"));
    f.store->noteDisplay(QStringLiteral("Kitchen;1.3.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("127.0.0.1"));
    QCOMPARE(f.status(), QStringLiteral("Updated"));
    QVERIFY(!f.store->updateAvailable(f.kitchen()));
}

void DisplayUpdateTest::updateAnswers_data()
{
    QTest::addColumn<int>("status"); // 0: the display never answers; -1: nothing listens
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // The status code alone decides here: the body "locked" does not appear in the text.
    QTest::newRow("web password") << 401 << QByteArray("locked") << QStringLiteral("Has a web password: update it from its own page");
    // Only the first line of the body is kept as the reason; "at 0x10000" is dropped.
    QTest::newRow("error with a reason") << 500 << QByteArray("flash write error\nat 0x10000") << "Failed: flash write error";
    QTest::newRow("error without a body") << 500 << QByteArray() << "Failed: HTTP 500";
    // These two bytes cannot be decoded as UTF-8, so the text falls back to the status code, as
    // with an empty body.
    QTest::newRow("reason not UTF-8") << 500 << QByteArray("\xff\xfe") << "Failed: HTTP 500";
    // Of 100000 bytes, 4096 reach the status, so a display cannot fill the list with an endless
    // reason.
    QTest::newRow("long reason cut to 4 KiB") << 500 << QByteArray(100000, 'e') << "Failed: " + QString(4096, QLatin1Char('e'));
    QTest::newRow("not found") << 404 << QByteArray() << "Failed: HTTP 404";
    // The "2 seconds" comes from the 2000 ms limit that updateAnswers() sets for status 0; change
    // both together.
    QTest::newRow("never answers") << 0 << QByteArray() << "Failed: timed out after 2 seconds";
    QTest::newRow("nothing listens") << -1 << QByteArray() << "Failed: Connection refused";
}

void DisplayUpdateTest::updateAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    FakeHttpPeer display;
    QVERIFY(display.listen());
    // Also runs for the special values 0 and -1, where the answer is not used: Silent mode
    // overrides it for 0, and for -1 the store is pointed at another port.
    display.answer("/update", status, body);
    if (status == 0)
        display.setMode("/update", FakeHttpPeer::Mode::Silent);
    // A short limit for the display that never answers; ample time for the others.
    StoreFixture f(status < 0 ? closedPort() : display.port(), status == 0 ? 2000 : 20000);
    QVERIFY(f.publishAndCheck());
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("127.0.0.1"));
    f.store->update(f.kitchen());
    QCOMPARE(f.status(), QStringLiteral("Updating\u2026"));
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), expected, 20000);
}

void DisplayUpdateTest::resetAnswers_data()
{
    QTest::addColumn<int>("status"); // 0: the display never answers
    QTest::addColumn<QString>("expected"); // "" when the display leaves the list
    QTest::newRow("done") << 200 << "";
    QTest::newRow("web password") << 401 << QStringLiteral("Has a web password: reset it from its own page, or remove it from the list");
    // Unlike an update, a failed reset does not quote the body: resetAnswers() always sends
    // "reason", yet only the code is expected.
    QTest::newRow("error") << 500 << "Reset failed: HTTP 500";
    QTest::newRow("never answers") << 0 << "Not reachable: timed out after 2 seconds. Remove it from the list only?";
}

// Only a successful reset takes the display off the list. After a refusal, an error or a timeout
// it stays, with the status telling the user what to do.
void DisplayUpdateTest::resetAnswers()
{
    QFETCH(int, status);
    QFETCH(QString, expected);
    FakeHttpPeer display;
    QVERIFY(display.listen());
    display.answer("/factory", status, "reason");
    if (status == 0)
        display.setMode("/factory", FakeHttpPeer::Mode::Silent);
    StoreFixture f(display.port(), status == 0 ? 2000 : 20000);
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("127.0.0.1"));
    // A bystander that shows the removal hits only the display that was reset: one of two remains
    // after success, both after a failure.
    f.store->noteDisplay(QStringLiteral("Hall;1.2.0;01"), QStringLiteral("127.0.0.2"));
    QSignalSpy removed(f.store.get(), &FirmwareStore::displayRemoved);
    f.store->reset(f.kitchen());
    QCOMPARE(f.status(), QStringLiteral("Resetting\u2026"));
    if (expected.isEmpty()) {
        QVERIFY(removed.wait(20000));
        QCOMPARE(removed.at(0).at(0).toString(), kitchenMac);
        QVERIFY(!f.store->display(kitchenMac));
        // The store has no record left to pass, so one is made with just the address. It must
        // count as offline even though the display was noted moments ago.
        DisplayInfo gone;
        gone.mac = kitchenMac;
        QVERIFY(!f.store->isOnline(gone));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), expected, 20000);
        QVERIFY(removed.isEmpty());
    }
    QCOMPARE(f.store->displays().size(), expected.isEmpty() ? 1 : 2);
    // Holds for the silent display too: it records the request and merely withholds the answer.
    const FakeHttpPeer::Request request = display.requests().at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/factory"));
    QVERIFY(request.body.isEmpty());
}

void DisplayUpdateTest::nothingIsSentWithoutAVerifiedImage()
{
    FakeHttpPeer display;
    QVERIFY(display.listen());
    display.answer("/update", 200);
    StoreFixture f(display.port());
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("127.0.0.1"));
    // No release at all.
    f.store->update(f.kitchen());
    // An empty status means that no update was started, not that one failed.
    QCOMPARE(f.status(), QString());

    // A release whose file was changed on disk after it was verified.
    QVERIFY(f.publishAndCheck());
    QFile file(f.store->release(DisplayBoard::waveshare)->file);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // ReadWrite does not truncate, so only the 8 bytes from offset 50 change and the rest of the
    // image stays.
    file.seek(50);
    file.write("tampered");
    file.close();
    // Created after the first check, so it counts only the signal from withdrawing the release.
    QSignalSpy releases(f.store.get(), &FirmwareStore::releasesChanged);
    f.store->update(f.kitchen());
    // Nothing has run the event loop since update(), so the stored file was verified again, and
    // rejected, within that call.
    QCOMPARE(f.status(), QString());
    QVERIFY(!f.askedDisplay());
    // It is no longer offered; the next check brings it back.
    QCOMPARE(releases.size(), 1);
    QVERIFY(!f.store->release(DisplayBoard::waveshare));
    QVERIFY(!f.store->updateAvailable(f.kitchen()));
    // The website still publishes 1.3.0, so checking again restores a good file.
    QVERIFY(f.check(f.store->releases()));
    QVERIFY(f.store->updateAvailable(f.kitchen()));
}

void DisplayUpdateTest::imageOfTheWrongChipIsNeverOffered()
{
    // An OLED folder holding a touch display image, its digest matching its manifest.
    FakeHttpPeer display;
    QVERIFY(display.listen());
    StoreFixture f(display.port());
    const QByteArray touch = image(DisplayBoard::waveshare);
    // The folder is written by hand, so the image skips the download path and is met first by
    // loadStored().
    QVERIFY(QDir().mkpath(f.folder(DisplayBoard::oled)));
    QFile manifest(f.folder(DisplayBoard::oled) + QStringLiteral("/latest.json"));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write(FirmwareFixtures::manifest("2.0", "fw.bin", "https://example.invalid/fw.bin", touch));
    manifest.close();
    QFile bin(f.folder(DisplayBoard::oled) + QStringLiteral("/fw.bin"));
    QVERIFY(bin.open(QIODevice::WriteOnly));
    bin.write(touch);
    bin.close();

    f.store->releases().loadStored(DisplayBoard::oled);
    QVERIFY(!f.store->release(DisplayBoard::oled));
    // The fourth field makes this an OLED display; without it the board is waveshare. Its 0.9.1 is
    // older than the manifest's 2.0, so the version is not what holds the update back.
    f.store->noteDisplay(QStringLiteral("Desk;0.9.1;11:22;oled-ssd1322"), QStringLiteral("127.0.0.1"));
    f.store->update(*f.store->display(QStringLiteral("11:22")));
    QCOMPARE(f.status(QStringLiteral("11:22")), QString());
    QVERIFY(!f.askedDisplay());
}

void DisplayUpdateTest::updateAllTakesOnlineDisplaysThatNeedIt()
{
    // Two displays at two loopback addresses, on the same port.
    FakeHttpPeer first;
    FakeHttpPeer second;
    QVERIFY(first.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    if (!second.listen(QHostAddress(QStringLiteral("127.0.0.2")), first.port()))
        QSKIP("127.0.0.2 is not usable here");
    first.answer("/update", 200);
    second.answer("/update", 500, "no space left");
    StoreFixture f(first.port());
    QVERIFY(f.publishAndCheck());

    f.store->noteDisplay(QStringLiteral("Gone;1.0;05"), QStringLiteral("127.0.0.5"));
    // Must come after "Gone" and before the others: it ages that one contact until the display
    // counts as offline.
    f.clock.advance(600);
    f.store->noteDisplay(QStringLiteral("Alpha;1.2.0;01"), QStringLiteral("127.0.0.1"));
    f.store->noteDisplay(QStringLiteral("Beta;1.2.0;02"), QStringLiteral("127.0.0.2"));
    f.store->noteDisplay(QStringLiteral("Current;1.3.0;03"), QStringLiteral("127.0.0.3"));
    f.store->noteDisplay(QStringLiteral("Busy;1.2.0;04"), QStringLiteral("127.0.0.4"));
    f.store->setActivity(QStringLiteral("04"), DisplayActivity::of(DisplayActivity::Kind::restarting));
    // updateAvailable() ignores whether the display is online; updatableCount() does not. It
    // counts Alpha and Beta, leaving out Gone (offline), Current (already 1.3.0) and Busy
    // (restarting).
    QVERIFY(f.store->updateAvailable(*f.store->display(QStringLiteral("05"))));
    QCOMPARE(f.store->updatableCount(), 2);

    f.store->updateAll();
    QCOMPARE(f.status(QStringLiteral("01")), QStringLiteral("Updating\u2026"));
    QCOMPARE(f.status(QStringLiteral("02")), QStringLiteral("Updating\u2026"));
    QCOMPARE(f.status(QStringLiteral("04")), QStringLiteral("Restarting\u2026"));
    QCOMPARE(f.status(QStringLiteral("05")), QString());
    // Displays being updated no longer count, so a second updateAll() would not upload to them
    // twice.
    QCOMPARE(f.store->updatableCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.status(QStringLiteral("01")), QStringLiteral("Restarting\u2026"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(f.status(QStringLiteral("02")), QStringLiteral("Failed: no space left"), 20000);
    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(second.requests().size(), 1);
    // A failed one can be updated again.
    QCOMPARE(f.store->updatableCount(), 1);
}

void DisplayUpdateTest::ipv6DisplayIsReached()
{
    FakeHttpPeer display;
    if (!display.listen(QHostAddress::LocalHostIPv6))
        QSKIP("no IPv6 loopback here");
    display.answer("/update", 200);
    StoreFixture f(display.port());
    QVERIFY(f.publishAndCheck());
    // The address is noted without brackets, but a URL needs them around an IPv6 host to tell it
    // from the port.
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("::1"));
    f.store->update(f.kitchen());
    QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Restarting\u2026"), 20000);
    QCOMPARE(display.requests().size(), 1);
}

// The feed's /displays answer is made again only when something in it changed.
void DisplayUpdateTest::displaysAnswerIsRenderedOncePerChange()
{
    StoreFixture f(closedPort());
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("192.168.1.20"));
    const QByteArray first = f.store->displaysBody();
    // Compared as exact bytes, so key order and spacing matter too. Without a release, both
    // firmware fields are null and "update" is false.
    QCOMPARE(first, QByteArray(R"({"check":"Not checked yet","displays":[{"board":"waveshare","ip":"192.168.1.20",)"
                               R"("mac":"AA:BB:CC:DD:EE:FF","name":"Kitchen","status":"","update":false,)"
                               R"("version":"1.2.0"}],"firmware":null,"firmware_oled":null})"));
    // The same display polling again changes nothing: the answer is the one made before.
    f.clock.advance(5);
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("192.168.1.20"));
    // Compares addresses, not contents: a new rendering with equal text would fail. Holding
    // "first" keeps its buffer alive, so the address cannot be reused by another one.
    QVERIFY(f.store->displaysBody().constData() == first.constData());

    f.store->setActivity(kitchenMac, DisplayActivity::of(DisplayActivity::Kind::restarting));
    QVERIFY(f.store->displaysBody().contains(R"("status":"Restarting…")"));
    QVERIFY(f.publishAndCheck());
    const QByteArray released = f.store->displaysBody();
    QVERIFY(released.contains(R"("firmware":"1.3.0")"));
    // True even while the display is restarting: this field follows the versions, 1.2.0 against
    // 1.3.0, and not the activity.
    QVERIFY(released.contains(R"("update":true)"));
    QVERIFY(released.startsWith(R"({"check":"Touch display: 1.3.0 · OLED: nothing published yet")"));
}

QTEST_GUILESS_MAIN(DisplayUpdateTest)
#include "tst_displayupdate.moc"
