// The pure rules of the firmware store and the display requests: versions,
// image checks, manifests, addresses, the upload body and error reasons.

#include "displayrequests.h"
#include "firmwarefixtures.h"
#include "firmwaremanifest.h"
#include "firmwarestore.h"

#include <QRegularExpression>
#include <QTest>

// The tests in this file are tables: a slot ending in _data fills rows, and its partner passes
// each row to a rule that needs no network or stored file. This line lets a DisplayBoard travel in
// a QVariant, which the board column of imageChecks() needs.
Q_DECLARE_METATYPE(DisplayBoard)

class FirmwareRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compareVersions_data();
    void compareVersions();
    void imageChecks_data();
    void imageChecks();
    void manifest_data();
    void manifest();
    void displayUrl_data();
    void displayUrl();
    void uploadBodyByteForByte();
    void reason_data();
    void reason();
};

// A version is split at the dots and compared piece by piece as numbers. Missing pieces and pieces
// that are not numbers count as 0, so "1.2b" becomes 1.0 and equals it.
void FirmwareRulesTest::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing piece is 0") << "1.2" << "1.2.0" << 0;
    QTest::newRow("numeric, not text") << "1.9" << "1.10" << -1;
    QTest::newRow("newer") << "2.0" << "1.99.99" << 1;
    QTest::newRow("non-number piece is 0") << "1.2b" << "1.0" << 0;
    QTest::newRow("empty pieces dropped") << "1..2" << "1.2" << 0;
    // A sign is part of the number: -1 is less than 0, so "1.-1" is older than "1.0".
    QTest::newRow("sign allowed") << "1.-1" << "1.0" << -1;
    QTest::newRow("plus sign") << "1.+2" << "1.2" << 0;
    QTest::newRow("lone sign is 0") << "1.-" << "1" << 0;
    // The second piece does not fit in 64 bits and counts as 0, so it neither wraps around nor
    // makes the version newer.
    QTest::newRow("too large to hold is 0") << "1.99999999999999999999" << "1.0" << 0;
    // The largest signed 64-bit number and its neighbour. Comparing them as floating point would
    // lose the difference of 1.
    QTest::newRow("largest that fits") << "9223372036854775807" << "9223372036854775806" << 1;
    QTest::newRow("blank inside is no number") << "1. 2" << "1.0" << 0;
    QTest::newRow("empty") << "" << "0.0.0" << 0;
}

void FirmwareRulesTest::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(FirmwareStore::compareVersions(a, b), expected);
    // Swapping the two versions must turn the sign, so each row also tests the opposite order. An
    // expected 0 stays 0.
    QCOMPARE(FirmwareStore::compareVersions(b, a), -expected);
}

void FirmwareRulesTest::imageChecks_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<DisplayBoard>("board");
    QTest::addColumn<bool>("passes");
    const QByteArray touch = FirmwareFixtures::image(DisplayBoard::waveshare);
    const QByteArray oled = FirmwareFixtures::image(DisplayBoard::oled);
    // The digest for this row is taken after the change, so it matches and only the first byte
    // speaks against the image.
    QByteArray wrongMagic = touch;
    wrongMagic[0] = char(0xE8);
    QTest::newRow("touch image") << touch << FirmwareImage::digest(touch) << DisplayBoard::waveshare << true;
    QTest::newRow("digest in upper case") << oled << FirmwareImage::digest(oled).toUpper() << DisplayBoard::oled << true;
    QTest::newRow("other digest") << touch << FirmwareImage::digest(oled) << DisplayBoard::waveshare << false;
    QTest::newRow("first byte") << wrongMagic << FirmwareImage::digest(wrongMagic) << DisplayBoard::waveshare << false;
    // The digest fits the bytes, so the refusal has to come from the chip the image was built for.
    QTest::newRow("touch chip for the OLED") << touch << FirmwareImage::digest(touch) << DisplayBoard::oled << false;
    // This is the correct digest of no bytes at all. An empty image is refused even when its
    // digest matches.
    QTest::newRow("empty") << QByteArray() << FirmwareImage::digest({}) << DisplayBoard::waveshare << false;
}

void FirmwareRulesTest::imageChecks()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, sha256);
    QFETCH(DisplayBoard, board);
    QFETCH(bool, passes);
    QCOMPARE(FirmwareImage::passes(image, sha256, board), passes);
}

void FirmwareRulesTest::manifest_data()
{
    using FirmwareFixtures::release;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("file"); // "" when unusable
    const QString url = QStringLiteral("https://example.invalid/fw/a.bin");
    const QString sha = QString(64, QLatin1Char('a'));
    // Starts from a usable manifest and changes a single key, so a refusal can only come from that
    // key. An undefined value removes the key instead of setting it.
    const auto with = [&](const QString &key, const QJsonValue &value) {
        QJsonObject first = release(QStringLiteral("1.4.2"), QStringLiteral("a.bin"), url, sha);
        if (value.isUndefined())
            first.remove(key);
        else
            first.insert(key, value);
        return FirmwareFixtures::manifest(first);
    };
    QTest::newRow("usable") << with("file", QStringLiteral("fw-1.4.2.bin")) << "fw-1.4.2.bin";
    QTest::newRow("notes optional") << with("notes", QJsonValue::Undefined) << "a.bin";
    // Notes are only shown to people, so a wrong type there does not make the release unusable.
    QTest::newRow("notes not text") << with("notes", 3) << "a.bin";
    QTest::newRow("http url") << with("url", QStringLiteral("http://127.0.0.1:8/a.bin")) << "a.bin";
    QTest::newRow("not JSON") << QByteArray("<html>") << "";
    QTest::newRow("not an object") << QByteArray("[1]") << "";
    QTest::newRow("releases missing") << QByteArray(R"({"release":[]})") << "";
    QTest::newRow("releases empty") << QByteArray(R"({"releases":[]})") << "";
    QTest::newRow("releases not array") << QByteArray(R"({"releases":{}})") << "";
    QTest::newRow("element not object") << QByteArray(R"({"releases":["1.0"]})") << "";
    // Each of these keys is required and has to be text, which gives two rows per key.
    for (const char *key : {"version", "file", "url", "sha256"}) {
        QTest::addRow("%s missing", key) << with(key, QJsonValue::Undefined) << "";
        QTest::addRow("%s not text", key) << with(key, 1) << "";
    }
    QTest::newRow("url relative") << with("url", QStringLiteral("/fw/a.bin")) << "";
    QTest::newRow("url file scheme") << with("url", QStringLiteral("file:///etc/passwd")) << "";
    QTest::newRow("url ftp") << with("url", QStringLiteral("ftp://example.invalid/a.bin")) << "";
    QTest::newRow("url invalid") << with("url", QStringLiteral("http://exa mple/a.bin")) << "";
    // Covers path parts with both kinds of slash, dot names, hidden files, quotes and control
    // characters, and the names the store uses itself, latest.json and the oled folder, in either
    // case. A double quote would also end the file name early in the header that uploadBody()
    // writes. QStringLiteral keeps the zero character, at which a plain literal would be cut off.
    const QStringList hostile{"", ".", "..", "../a.bin", "a/b.bin", "/etc/passwd", "a\\b.bin", "..\\a.bin",
                              "x..y", ".hidden", "latest.json", "LATEST.json", "oled", "OLED", "a\"b.bin",
                              "a'b.bin", "a\nb.bin", QStringLiteral("a\u0000b")};
    // The names are percent-encoded for the row titles, so that line breaks and zero characters
    // stay readable in the test output.
    for (const QString &name : hostile)
        QTest::addRow("file %s", qPrintable(name.toUtf8().toPercentEncoding())) << with("file", name) << "";
    // The notes alone fill the limit and the rest of the JSON goes past it. Notes as text are
    // otherwise fine, so only the size can refuse this.
    QTest::newRow("over 64 KiB") << with("notes", QString(FirmwareManifest::maxBytes, QLatin1Char('n'))) << "";
}

void FirmwareRulesTest::manifest()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, file);
    const auto parsed = FirmwareManifest::parse(bytes);
    // A refused manifest gives no value, which is compared as an empty name. That works because an
    // empty file name is itself refused.
    QCOMPARE(parsed ? parsed->file : QString(), file);
    if (parsed) {
        QCOMPARE(parsed->version, QStringLiteral("1.4.2"));
        QVERIFY(parsed->url.isValid());
    }
}

void FirmwareRulesTest::displayUrl_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QString>("expected"); // "" when invalid
    // The default port 80 is left out of the address, while another port, as in the row with 8080,
    // is written.
    QTest::newRow("IPv4") << "192.168.1.20" << quint16(80) << "http://192.168.1.20/update";
    QTest::newRow("IPv6 in brackets") << "fd00::1" << quint16(80) << "http://[fd00::1]/update";
    QTest::newRow("other port") << "::1" << quint16(8080) << "http://[::1]:8080/update";
    QTest::newRow("no address") << "not an address" << quint16(80) << "";
    QTest::newRow("path smuggled") << "10.0.0.1/x?" << quint16(80) << "";
}

void FirmwareRulesTest::displayUrl()
{
    QFETCH(QString, ip);
    QFETCH(quint16, port);
    QFETCH(QString, expected);
    const QUrl url = DisplayRequests::url(ip, QStringLiteral("/update"), port);
    if (expected.isEmpty())
        QVERIFY2(!url.isValid(), qPrintable(url.toString()));
    else
        QCOMPARE(url.toString(), expected);
}

void FirmwareRulesTest::uploadBodyByteForByte()
{
    const QByteArray boundary = DisplayRequests::newBoundary();
    // The boundary is a fixed prefix and a UUID in upper-case hex, in groups of 8, 4, 4, 4 and 12
    // digits. The next check shows that each call makes a new one.
    QVERIFY(QRegularExpression(QStringLiteral("^lumasong-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(QString::fromLatin1(boundary))
                .hasMatch());
    QVERIFY(DisplayRequests::newBoundary() != boundary);
    // The length is given because the second byte is zero and would end the text early. The bytes
    // also hold a line break and two dashes, like the start of a boundary, and must go through
    // unchanged.
    const QByteArray image("\xE9\x00\r\n--x", 7);
    // Uses a fixed boundary so that the whole body can be compared. The line break before the
    // closing boundary belongs to the boundary and not to the image.
    QCOMPARE(DisplayRequests::uploadBody("lumasong-B", QStringLiteral("fw-1.4.2.bin"), image),
             QByteArray("--lumasong-B\r\n"
                        "Content-Disposition: form-data; name=\"fw\"; filename=\"fw-1.4.2.bin\"\r\n"
                        "Content-Type: application/octet-stream\r\n"
                        "\r\n")
                 + image + QByteArray("\r\n--lumasong-B--\r\n"));
}

// Turns the body of an error answer into one line that can be shown. An empty result means that
// the display gave no usable reason.
void FirmwareRulesTest::reason_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray("flash write error") << "flash write error";
    QTest::newRow("first line only") << QByteArray("flash write error\r\nat 0x1000\n") << "flash write error";
    // Only the control characters themselves go. The "[31m" after the escape character is ordinary
    // text and stays.
    QTest::newRow("control characters removed") << QByteArray("bad\x1b[31m red\x07") << "bad[31m red";
    // The first line decides even when it is blank; the text after it is not used instead.
    QTest::newRow("blank first line") << QByteArray("\nsecond") << "";
    QTest::newRow("not UTF-8") << QByteArray("bad \xff\xfe") << "";
    QTest::newRow("empty") << QByteArray() << "";
    // A character cut by the 4 KiB limit is dropped; the text before it stays.
    QTest::newRow("cut at the limit") << QByteArray(4095, 'a') + "\xc3\xa9" << QString(4095, QLatin1Char('a'));
    QTest::newRow("long line cut") << QByteArray(10000, 'b') << QString(4096, QLatin1Char('b'));
}

void FirmwareRulesTest::reason()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(DisplayRequests::reason(body), expected);
}

QTEST_GUILESS_MAIN(FirmwareRulesTest)
#include "tst_firmwarerules.moc"
