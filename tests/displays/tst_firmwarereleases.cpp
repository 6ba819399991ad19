// The release half of the firmware store against a fake website: what is
// kept, what is refused, and that nothing refused replaces a stored release.

#include "firmwarewebsite.h"
#include "manualclock.h"

#include <QTest>

using FirmwareFixtures::image;

// Runs FirmwareReleases through whole checks against a local web server, then compares the status
// texts, the releases held in memory and the files on disk. A test usually builds its own
// FirmwareWebsite, publishes a manifest and an image on it, and hands the site's network, clock
// and options to a FirmwareReleases object. Tests about a restart build a second object on the
// same folder, so what it knows can only come from disk. Qt Test runs a slot ending in _data first
// and then calls its partner once per row. The site is declared before the objects that use its
// network, so it outlives them.
class FirmwareReleasesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsCheckedReleases();
    void refusedAnswersKeepTheStoredRelease_data();
    void refusedAnswersKeepTheStoredRelease();
    void storedFileIsNotDownloadedAgain();
    void restartWithoutNetworkKnowsStoredReleases();
    void changedFileOnDiskIsNotLoaded();
    void oneCheckPerBoardAtATime();
    void failedSaveIsReported();
    void olderImagesGo();
    void manifestAddress_data();
    void manifestAddress();
};

// Two checks in a row on one object: the first finds only a touch release, the second adds an OLED
// release while the touch release stays as it was.
void FirmwareReleasesTest::keepsCheckedReleases()
{
    FirmwareWebsite site;
    const QByteArray touch = image(DisplayBoard::waveshare);
    const QByteArray manifest = site.publish(DisplayBoard::waveshare, QStringLiteral("1.4.2"), touch);
    FirmwareReleases releases(&site.network, site.clock, site.options());
    QCOMPARE(releases.checkStatus(), QStringLiteral("Not checked yet"));
    // The spy has to be in place before the check, or the first changes of the status would not be
    // counted.
    QSignalSpy status(&releases, &FirmwareReleases::checkStatusChanged);
    QVERIFY(site.check(releases));

    // An exact count, so both a missing notification and a needless extra one fail the test.
    QCOMPARE(status.size(), 3);
    // The OLED board has no manifest on the site yet. That is a normal state and not an error,
    // which is why lastCheckSucceeded() is still true below.
    QCOMPARE(releases.checkStatus(), QStringLiteral("Touch display: 1.4.2 \u00b7 OLED: nothing published yet"));
    QCOMPARE(releases.lastCheck(), site.clock.now());
    QVERIFY(releases.lastCheckSucceeded());
    const QString file = site.root() + QStringLiteral("/fw-1.4.2.bin");
    QCOMPARE(releases.release(DisplayBoard::waveshare),
             (FirmwareRelease{"1.4.2", "Notes for 1.4.2", file, FirmwareImage::digest(touch)}));
    QVERIFY(!releases.release(DisplayBoard::oled));
    QCOMPARE(site.contents(file), touch);
    // The manifest is stored byte for byte as the website sent it, not written anew from the
    // parsed values.
    QCOMPARE(site.contents(site.root() + QStringLiteral("/latest.json")), manifest);

    // The OLED board keeps its own folder; a digest in upper case is fine.
    const QByteArray oled = image(DisplayBoard::oled, 5000);
    // Built by hand and not through publish(), so that the digest can be given in upper case.
    QJsonObject first = FirmwareFixtures::release("0.3", "fw-0.3.bin", site.website.url("/o.bin"),
                                                  FirmwareImage::digest(oled).toUpper());
    site.website.answer(site.manifestPath(DisplayBoard::oled), 200, FirmwareFixtures::manifest(first));
    site.website.answer("/o.bin", 200, oled);
    QVERIFY(site.check(releases));
    QCOMPARE(releases.checkStatus(), QStringLiteral("Touch display: 1.4.2 \u00b7 OLED: 0.3"));
    // The OLED files live in a subfolder of the touch board's root. Both boards can so have files
    // of the same name, such as latest.json, without overwriting each other.
    QCOMPARE(releases.release(DisplayBoard::oled)->file, site.root() + QStringLiteral("/oled/fw-0.3.bin"));
    QCOMPARE(site.contents(site.root() + QStringLiteral("/oled/fw-0.3.bin")), oled);
}

// Each row describes one answer to the manifest request and one to the image request, with the
// status text the touch board must show afterwards. A row spoils one thing and leaves the rest
// good, so that the check it names is the one that refuses.
void FirmwareReleasesTest::refusedAnswersKeepTheStoredRelease_data()
{
    using Mode = FakeHttpPeer::Mode;
    QTest::addColumn<QByteArray>("manifest"); // "@IMAGE@" stands for the image's address
    QTest::addColumn<int>("manifestStatus");
    QTest::addColumn<int>("manifestMode");
    QTest::addColumn<QByteArray>("image");
    // Zero or more is a FakeHttpPeer mode. A negative number is an HTTP status with its sign
    // turned, so -404 makes the image request answer 404.
    QTest::addColumn<int>("imageMode");
    QTest::addColumn<QString>("expected");

    const QByteArray good = image(DisplayBoard::waveshare, 6000, 'n');
    // The manifest of this row is made from the same altered bytes, so the digest fits and only
    // the check of the first byte can refuse the image.
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    const QByteArray oledImage = image(DisplayBoard::oled, 6000, 'n');
    // Makes a manifest for version 1.5.0 that is good unless the caller passes a bad file name or
    // address. The address is a placeholder because the website, and with it the real address,
    // exists only once the test itself runs.
    const auto manifestFor = [](const QByteArray &bytes, const QString &file = QStringLiteral("fw-1.5.0.bin"),
                                const QString &url = QStringLiteral("@IMAGE@")) {
        return FirmwareFixtures::manifest(QStringLiteral("1.5.0"), file, url, bytes);
    };
    const int answer = int(Mode::Answer);
    // The only row that counts as a successful check: a 404 for the manifest means that nothing is
    // published, and the stored release still stays.
    QTest::newRow("manifest 404") << QByteArray() << 404 << answer << good << answer << "nothing published yet";
    QTest::newRow("manifest 500") << QByteArray("oops") << 500 << answer << good << answer << "website answered 500";
    // The text gives the HTTP status even when the body is the problem, so unusable content with
    // status 200 reads "website answered 200". The rows below with a bad manifest share this text.
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << answer << good << answer << "website answered 200";
    QTest::newRow("empty body") << QByteArray() << 200 << answer << good << answer << "website answered 200";
    QTest::newRow("no releases") << QByteArray(R"({"releases":[]})") << 200 << answer << good << answer
                                 << "website answered 200";
    // Joined to the store's folder, this name would lead two levels up. The test looks for
    // escape.bin in the temporary folder afterwards.
    QTest::newRow("hostile file name") << manifestFor(good, "../../escape.bin") << 200 << answer << good << answer
                                       << "website answered 200";
    // Saving an image under this name would overwrite the store's own manifest.
    QTest::newRow("file named like the manifest") << manifestFor(good, "latest.json") << 200 << answer << good
                                                  << answer << "website answered 200";
    QTest::newRow("image address not http") << manifestFor(good, "fw-1.5.0.bin", "file:///etc/passwd") << 200
                                            << answer << good << answer << "website answered 200";
    // Blanks after the closing brace are still valid JSON, so only the size limit can refuse this
    // manifest: 70000 blanks alone are more than the 65536 bytes allowed.
    QTest::newRow("manifest over 64 KiB") << manifestFor(good) + QByteArray(70000, ' ') << 200 << answer << good
                                          << answer << "website answered 200";
    // Here the size limit has to end the transfer, since the end of the body never comes.
    QTest::newRow("manifest without end") << QByteArray() << 200 << int(Mode::Endless) << good << answer
                                          << "website answered 200";
    QTest::newRow("manifest stalls") << manifestFor(good) << 200 << int(Mode::Stall) << good << answer
                                     << "website not reachable";
    QTest::newRow("manifest never answers") << manifestFor(good) << 200 << int(Mode::Silent) << good << answer
                                            << "website not reachable";
    // The manifest describes the OLED image but the website serves the touch image, so the digest
    // does not match the bytes that arrive.
    QTest::newRow("wrong digest") << manifestFor(oledImage) << 200 << answer << good << answer
                                  << "1.5.0 failed the check, not used";
    QTest::newRow("wrong first byte") << manifestFor(wrongMagic) << 200 << answer << wrongMagic << answer
                                      << "1.5.0 failed the check, not used";
    // Digest and bytes belong together here. The image is refused only because it was built for
    // the other board's chip.
    QTest::newRow("wrong chip") << manifestFor(oledImage) << 200 << answer << oledImage << answer
                                << "1.5.0 failed the check, not used";
    QTest::newRow("image 404") << manifestFor(good) << 200 << answer << QByteArray() << -404
                               << "could not download 1.5.0";
    QTest::newRow("image without end") << manifestFor(good) << 200 << answer << good << int(Mode::Endless)
                                       << "could not download 1.5.0";
    QTest::newRow("image stalls") << manifestFor(good) << 200 << answer << good << int(Mode::Stall)
                                  << "could not download 1.5.0";
}

// A first object stores 1.4.2, a second one loads it from disk and then meets the row's bad
// answer. Memory, file contents and the list of files must all be the same afterwards.
void FirmwareReleasesTest::refusedAnswersKeepTheStoredRelease()
{
    QFETCH(QByteArray, manifest);
    QFETCH(int, manifestStatus);
    QFETCH(int, manifestMode);
    QFETCH(QByteArray, image);
    QFETCH(int, imageMode);
    QFETCH(QString, expected);

    FirmwareWebsite site;
    // The full name is needed here: the fetched variable "image" hides the function of that name.
    const QByteArray stored = FirmwareFixtures::image(DisplayBoard::waveshare);
    const QByteArray storedManifest = site.publish(DisplayBoard::waveshare, QStringLiteral("1.4.2"), stored);
    std::optional<FirmwareRelease> before;
    {
        // Lives in a block of its own, so it is gone before the second object works on the same
        // folder.
        FirmwareReleases first(&site.network, site.clock, site.options());
        QVERIFY(site.check(first));
        before = first.release(DisplayBoard::waveshare);
        // Without this, two empty values would compare equal later and the test would prove
        // nothing.
        QVERIFY(before);
    }
    // Short deadlines where the website stalls: it must end within them.
    const bool stalls = manifestMode == int(FakeHttpPeer::Mode::Stall) || manifestMode == int(FakeHttpPeer::Mode::Silent)
        || imageMode == int(FakeHttpPeer::Mode::Stall);
    FirmwareReleases releases(&site.network, site.clock, stalls ? site.options(1500, 1500) : site.options());
    // Loaded before the check, so that the refused answer has a release in memory that it could
    // wrongly replace.
    releases.loadStored(DisplayBoard::waveshare);
    QCOMPARE(releases.release(DisplayBoard::waveshare), before);
    // Taken just before the check. A partial download or temporary file left behind would make the
    // list differ at the end.
    const QStringList filesBefore = QDir(site.root()).entryList(QDir::Files);

    const QByteArray imagePath = "/new/fw-1.5.0.bin";
    // The image's real address goes in for the placeholder. Rows without a placeholder pass
    // through unchanged.
    site.website.answer(site.manifestPath(DisplayBoard::waveshare), manifestStatus,
                        manifest.replace("@IMAGE@", site.website.url(QString::fromLatin1(imagePath)).toUtf8()));
    site.website.setMode(site.manifestPath(DisplayBoard::waveshare), FakeHttpPeer::Mode(manifestMode));
    // With -404 the image path answers 404. Other rows serve the image with status 200 and then
    // set how the transfer behaves.
    if (imageMode < 0) {
        site.website.answer(imagePath, -imageMode, "gone");
    } else {
        site.website.answer(imagePath, 200, image);
        site.website.setMode(imagePath, FakeHttpPeer::Mode(imageMode));
    }
    // True although the answer is refused: check() tells that the check came to its end, while
    // lastCheckSucceeded() tells how it went.
    QVERIFY(site.check(releases));

    QCOMPARE(releases.boardStatus(DisplayBoard::waveshare), expected);
    QCOMPARE(releases.lastCheckSucceeded(), expected == QLatin1String("nothing published yet"));
    QCOMPARE(releases.release(DisplayBoard::waveshare), before);
    QCOMPARE(site.contents(before->file), stored);
    QCOMPARE(site.contents(site.root() + QStringLiteral("/latest.json")), storedManifest);
    QCOMPARE(QDir(site.root()).entryList(QDir::Files), filesBefore);
    QVERIFY(!QFile::exists(site.dir.filePath(QStringLiteral("escape.bin"))));
}

// The image is put in the folder by hand, with no manifest beside it. A file whose bytes match the
// published digest must be taken as it is.
void FirmwareReleasesTest::storedFileIsNotDownloadedAgain()
{
    FirmwareWebsite site;
    const QByteArray touch = image(DisplayBoard::waveshare);
    site.publish(DisplayBoard::waveshare, QStringLiteral("1.4.2"), touch);
    // No store has written here yet, and QFile does not create missing folders.
    QDir().mkpath(site.root());
    QFile file(site.root() + QStringLiteral("/fw-1.4.2.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(touch);
    // Closing flushes the buffered bytes, so the check reads the complete file.
    file.close();

    FirmwareReleases releases(&site.network, site.clock, site.options());
    QVERIFY(site.check(releases));
    QCOMPARE(releases.boardStatus(DisplayBoard::waveshare), QStringLiteral("1.4.2"));
    QVERIFY(releases.release(DisplayBoard::waveshare));
    // The release is known, yet its image was never requested.
    QVERIFY(site.website.requestsTo("/files/waveshare/fw-1.4.2.bin").isEmpty());

    // A file of that name with other bytes is replaced by the download.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly emptied the file, so it now holds only these other bytes and no
    // longer fits the digest.
    file.write(image(DisplayBoard::waveshare, 100));
    file.close();
    // The same object already holds 1.4.2 in memory. It must look at the file again and not rely
    // on what it found the first time.
    QVERIFY(site.check(releases));
    // The count covers both checks: none from the first, one from the second.
    QCOMPARE(site.website.requestsTo("/files/waveshare/fw-1.4.2.bin").size(), 1);
    QCOMPARE(site.contents(file.fileName()), touch);
}

// One object stores a release for each board, then a second one starts on the same folder with an
// address that cannot be reached.
void FirmwareReleasesTest::restartWithoutNetworkKnowsStoredReleases()
{
    FirmwareWebsite site;
    site.publish(DisplayBoard::waveshare, QStringLiteral("1.4.2"), image(DisplayBoard::waveshare));
    site.publish(DisplayBoard::oled, QStringLiteral("0.3"), image(DisplayBoard::oled));
    std::optional<FirmwareRelease> touch;
    std::optional<FirmwareRelease> oled;
    {
        FirmwareReleases first(&site.network, site.clock, site.options());
        QVERIFY(site.check(first));
        touch = first.release(DisplayBoard::waveshare);
        oled = first.release(DisplayBoard::oled);
        QVERIFY(touch && oled);
    }

    FirmwareReleases::Options offline = site.options();
    // Nothing is expected to listen on port 1 of this machine, so the requests fail without
    // leaving it.
    offline.manifestSetting = [](DisplayBoard) { return QStringLiteral("http://127.0.0.1:1/latest.json"); };
    FirmwareReleases restarted(&site.network, site.clock, offline);
    // Created before start(), which begins a check itself, so that its end is not missed.
    QSignalSpy finished(&restarted, &FirmwareReleases::checkFinished);
    restarted.start();
    // No event loop has run since start(), so these values cannot come from the network. The
    // stored releases are there at once, while the check is still under way.
    QCOMPARE(restarted.release(DisplayBoard::waveshare), touch);
    QCOMPARE(restarted.release(DisplayBoard::oled), oled);
    QCOMPARE(restarted.checkStatus(), QStringLiteral("Checking\u2026"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(restarted.checkStatus(),
             QStringLiteral("Touch display: website not reachable \u00b7 OLED: website not reachable"));
    // A failed check changes the status only and does not take the stored release away.
    QCOMPARE(restarted.release(DisplayBoard::waveshare), touch);
    QVERIFY(!restarted.lastCheckSucceeded());
}

void FirmwareReleasesTest::changedFileOnDiskIsNotLoaded()
{
    FirmwareWebsite site;
    site.publish(DisplayBoard::waveshare, QStringLiteral("1.4.2"), image(DisplayBoard::waveshare));
    site.publish(DisplayBoard::oled, QStringLiteral("0.3"), image(DisplayBoard::oled));
    QString oledFile;
    {
        FirmwareReleases first(&site.network, site.clock, site.options());
        QVERIFY(site.check(first));
        oledFile = first.release(DisplayBoard::oled)->file;
    }
    QFile file(oledFile);
    // ReadWrite keeps the contents, where WriteOnly would empty the file. Only the seven bytes
    // from offset 100 change and the first byte stays as it was, so the digest has to reveal the
    // change.
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.seek(100);
    file.write("changed");
    file.close();

    FirmwareReleases restarted(&site.network, site.clock, site.options());
    restarted.loadStored(DisplayBoard::waveshare);
    restarted.loadStored(DisplayBoard::oled);
    // Each board is judged on its own: the damaged OLED image does not cost the touch board its
    // release.
    QVERIFY(restarted.release(DisplayBoard::waveshare));
    QVERIFY(!restarted.release(DisplayBoard::oled));
}

void FirmwareReleasesTest::oneCheckPerBoardAtATime()
{
    FirmwareWebsite site;
    site.publish(DisplayBoard::waveshare, QStringLiteral("1.4.2"), image(DisplayBoard::waveshare));
    // The manifest request gets no answer, which keeps the first check open while check() is
    // called again.
    site.website.setMode(site.manifestPath(DisplayBoard::waveshare), FakeHttpPeer::Mode::Silent);
    FirmwareReleases releases(&site.network, site.clock, site.options(3000));
    QSignalSpy finished(&releases, &FirmwareReleases::checkFinished);
    releases.check();
    releases.check(); // a second press of "Check Now" while the first is under way
    // One request for each of the two boards. Had the second call started a check of its own,
    // there would be four.
    QCOMPARE(site.network.asked.size(), 2);
    QVERIFY(releases.isChecking());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.size(), 1);
    // Looked at again after the end, to show that the second call was dropped and not queued for
    // later.
    QCOMPARE(site.network.asked.size(), 2);
    QCOMPARE(releases.boardStatus(DisplayBoard::waveshare), QStringLiteral("website not reachable"));

    // Once it has ended, the next check asks again.
    site.website.setMode(site.manifestPath(DisplayBoard::waveshare), FakeHttpPeer::Mode::Answer);
    QVERIFY(site.check(releases));
    QCOMPARE(releases.boardStatus(DisplayBoard::waveshare), QStringLiteral("1.4.2"));
}

// An image that cannot be saved must give a status with a reason, and neither a release in memory
// nor a manifest on disk.
void FirmwareReleasesTest::failedSaveIsReported()
{
    FirmwareWebsite site;
    site.publish(DisplayBoard::waveshare, QStringLiteral("1.4.2"), image(DisplayBoard::waveshare));
    // A folder where the file should go: no write can replace it.
    QVERIFY(QDir().mkpath(site.root() + QStringLiteral("/fw-1.4.2.bin")));
    FirmwareReleases releases(&site.network, site.clock, site.options());
    QVERIFY(site.check(releases));
    // Only the start is compared, as the reason after it comes from the system and can differ. The
    // next check makes sure that there is one.
    QVERIFY2(releases.boardStatus(DisplayBoard::waveshare).startsWith(QStringLiteral("could not save 1.4.2: ")),
             qPrintable(releases.boardStatus(DisplayBoard::waveshare)));
    QVERIFY(releases.boardStatus(DisplayBoard::waveshare).size() > QStringLiteral("could not save 1.4.2: ").size());
    QVERIFY(!releases.release(DisplayBoard::waveshare));
    // A manifest without its image would describe a release that the folder does not hold.
    QVERIFY(!QFile::exists(site.root() + QStringLiteral("/latest.json")));
}

// A new release replaces the older images of its board, except those that a
// known display still runs; the manifest is written first.
void FirmwareReleasesTest::olderImagesGo()
{
    FirmwareWebsite site;
    QStringList inUse;
    FirmwareReleases::Options options = site.options();
    // Captures the list by reference, so changes to inUse below reach the existing object. The
    // list is declared before that object and outlives it.
    options.versionsInUse = [&inUse](DisplayBoard board) {
        return board == DisplayBoard::waveshare ? inUse : QStringList();
    };
    FirmwareReleases releases(&site.network, site.clock, options);
    // Names are sorted within each folder, with the touch folder first. That is why fw-0.3.bin,
    // the OLED image, comes last in the expected lists.
    const auto images = [&site] {
        QStringList names = QDir(site.root()).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
        names += QDir(site.folder(DisplayBoard::oled)).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
        return names;
    };
    // The third character of the version goes into the image, "1" for version "1.1", so that each
    // version has its own bytes. A version therefore needs at least three characters.
    const auto publishAndCheck = [&](const QString &version) {
        site.publish(DisplayBoard::waveshare, version, image(DisplayBoard::waveshare, 3000, version.at(2).toLatin1()));
        return site.check(releases) && releases.boardStatus(DisplayBoard::waveshare) == version;
    };

    site.publish(DisplayBoard::oled, QStringLiteral("0.3"), image(DisplayBoard::oled));
    QVERIFY(publishAndCheck(QStringLiteral("1.0")));
    QVERIFY(publishAndCheck(QStringLiteral("1.1")));
    QCOMPARE(images(), (QStringList{"fw-1.1.bin", "fw-0.3.bin"}));

    inUse = QStringList{QStringLiteral("1.1")}; // a display on the list runs 1.1
    QVERIFY(publishAndCheck(QStringLiteral("1.2")));
    // 1.1 stays because a display runs it, and 1.2 is the new release. With nothing in use, the
    // next check removes both and leaves 1.3.
    QCOMPARE(images(), (QStringList{"fw-1.1.bin", "fw-1.2.bin", "fw-0.3.bin"}));

    inUse.clear();
    QVERIFY(publishAndCheck(QStringLiteral("1.3")));
    QCOMPARE(images(), (QStringList{"fw-1.3.bin", "fw-0.3.bin"}));

    // When the manifest cannot be written, the image it names stays.
    QVERIFY(QFile::remove(site.root() + QStringLiteral("/latest.json")));
    // A folder in the manifest's place makes writing it fail, while the image can still be saved
    // next to it.
    QVERIFY(QDir().mkpath(site.root() + QStringLiteral("/latest.json")));
    QVERIFY(publishAndCheck(QStringLiteral("1.4")));
    // 1.3 would have been removed after a normal check. It stays here because clean-up depends on
    // the new manifest being written.
    QCOMPARE(images(), (QStringList{"fw-1.3.bin", "fw-1.4.bin", "fw-0.3.bin"}));
    // The new release is used in this run even though its manifest could not be stored.
    QCOMPARE(releases.release(DisplayBoard::waveshare)->version, QStringLiteral("1.4"));
}

// An unusable setting falls back to the built-in addresses, which differ by board. A usable one is
// taken as it stands for whichever board it was given.
void FirmwareReleasesTest::manifestAddress_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("touch");
    QTest::addColumn<QString>("oled");
    const QString builtIn = QStringLiteral("https://lumasong.app/firmware/latest.json");
    const QString builtInOled = QStringLiteral("https://lumasong.app/firmware/oled/latest.json");
    QTest::newRow("unset") << "" << builtIn << builtInOled;
    // The blank in the host name makes the URL invalid. The next two rows are valid URLs but lack
    // an http scheme.
    QTest::newRow("not a URL") << "http://exa mple/x" << builtIn << builtInOled;
    QTest::newRow("relative") << "latest.json" << builtIn << builtInOled;
    QTest::newRow("not http") << "file:///tmp/latest.json" << builtIn << builtInOled;
    QTest::newRow("set") << "http://127.0.0.1:9/m.json" << "http://127.0.0.1:9/m.json" << "http://127.0.0.1:9/m.json";
}

// Only asks for the addresses and starts no check, so no request goes out, not even for the
// built-in ones.
void FirmwareReleasesTest::manifestAddress()
{
    QFETCH(QString, setting);
    QFETCH(QString, touch);
    QFETCH(QString, oled);
    QTemporaryDir dir;
    ManualClock clock;
    QNetworkAccessManager network;
    FirmwareReleases::Options options;
    options.root = dir.path();
    options.manifestSetting = [setting](DisplayBoard) { return setting; };
    FirmwareReleases releases(&network, clock, options);
    QCOMPARE(releases.manifestURL(DisplayBoard::waveshare).toString(), touch);
    QCOMPARE(releases.manifestURL(DisplayBoard::oled).toString(), oled);
}

// Runs with a QCoreApplication: the network code needs its event loop, but no window system is
// needed.
QTEST_GUILESS_MAIN(FirmwareReleasesTest)
#include "tst_firmwarereleases.moc"
