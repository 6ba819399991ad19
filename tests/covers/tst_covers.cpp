// Covers before the store keeps them: the artwork id, the thumbnail made from
// any bytes, and a player's cover read from disk.

#include "artworkstore.h"
#include "coverfile.h"
#include "coverthumbnail.h"
#include "testpictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using namespace TestPictures;

// Each check but the last is table-driven: a _data function fills the rows, and Qt Test runs the
// function of the same name once per row. The last one has no table, since it chains
// CoverFile::read and CoverThumbnail::make over the same files.
class CoversTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void artworkId_data();
    void artworkId();
    void thumbnail_data();
    void thumbnail();
    void notAThumbnail_data();
    void notAThumbnail();
    void coverFile_data();
    void coverFile();
    void coverFileFromAPlayerIsDecodedFromItsContent();

private:
    QTemporaryDir m_dir;
};

void CoversTest::artworkId_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("id");
    QTest::addRow("empty") << "" << "cbf29ce484222325";
    QTest::addRow("one letter") << "a" << "af63dc4c8601ec8c";
    QTest::addRow("word") << "foobar" << "85944171f73967e8";
    QTest::addRow("roon key") << "roon:img1" << "4e6d638c56bfa595";
    // UTF-8 bytes, and no leading zero in the text.
    QTest::addRow("accent") << QStringLiteral("\u00e9") << "ac21707b7181e01";
    // Like the row above, fifteen digits where the others have sixteen; padding with a zero would
    // fail the exact text comparison.
    QTest::addRow("leading zero dropped") << "plex:/library/metadata/1/thumb" << "c8ba8899c8fa3f5";
}

void CoversTest::artworkId()
{
    QFETCH(QString, key);
    QFETCH(QString, id);
    QCOMPARE(ArtworkStore::artworkId(key), id);
}

void CoversTest::thumbnail_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");

    QTest::addRow("png 1200 square") << png(1200, 1200, Qt::red) << QSize(640, 640) << QColor(Qt::red);
    QTest::addRow("small, never upscaled") << png(300, 200, Qt::green) << QSize(300, 200) << QColor(Qt::green);
    QTest::addRow("exactly 640") << png(640, 480, Qt::green) << QSize(640, 480) << QColor(Qt::green);
    QTest::addRow("wide jpeg") << encode(filled(1280, 640, Qt::blue), "jpeg") << QSize(640, 320) << QColor(Qt::blue);
    QTest::addRow("tall jpeg") << encode(filled(500, 1000, Qt::red), "jpeg") << QSize(320, 640) << QColor(Qt::red);
    // In proportion the height would be 640 / 4000 = 0.16, which rounds to nothing; the side must
    // stay at one pixel.
    QTest::addRow("one pixel high") << png(4000, 1, Qt::red) << QSize(640, 1) << QColor(Qt::red);
    QTest::addRow("bmp") << encode(filled(64, 64, Qt::blue), "bmp") << QSize(64, 64) << QColor(Qt::blue);
    // The stored picture is 200 × 100; its EXIF block turns it upright.
    QTest::addRow("exif orientation applied") << jpegTurnedSideways(200, 100) << QSize(100, 200) << QColor(Qt::blue);
    // JPEG has no alpha channel, so a background has to be chosen. Qt::transparent is black with
    // zero alpha and would come out black if the alpha were merely dropped.
    QTest::addRow("transparent laid on white")
        << encode(filled(50, 50, Qt::transparent, QImage::Format_ARGB32), "png") << QSize(50, 50) << QColor(Qt::white);
}

void CoversTest::thumbnail()
{
    QFETCH(QByteArray, input);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    const std::optional<QByteArray> jpeg = CoverThumbnail::make(input);
    QVERIFY(jpeg);
    const Decoded out = decode(*jpeg);
    QCOMPARE(out.format, QByteArray("jpeg"));
    QCOMPARE(out.image.size(), size);
    // JPEG is lossy, so the colour is checked with near() instead of for equality; a failure
    // prints the colour found.
    QVERIFY2(near(middle(*jpeg), colour), qPrintable(middle(*jpeg).name()));
}

void CoversTest::notAThumbnail_data()
{
    QTest::addColumn<QByteArray>("input");
    const QByteArray good = png(100, 100);
    QTest::addRow("nothing") << QByteArray();
    QTest::addRow("text") << QByteArray("<html>404 Not Found</html>");
    QTest::addRow("cut short") << good.left(good.size() / 2);
    // At four bytes a pixel, this size would take 40 GB once decoded, and the next row 400 MB.
    QTest::addRow("declares 100000 x 100000") << pngDeclaring(100000, 100000);
    QTest::addRow("declares 10000 x 10000") << pngDeclaring(10000, 10000);
    QTest::addRow("declares 0 x 10") << pngDeclaring(0, 10);
    // A valid picture comes first, so it is the length, past the limit by the size of good, that
    // has to rule this out.
    QTest::addRow("over 16 MiB") << good + QByteArray(CoverThumbnail::maxInputBytes, '\0');
}

void CoversTest::notAThumbnail()
{
    QFETCH(QByteArray, input);
    QCOMPARE(CoverThumbnail::make(input), std::nullopt);
}

void CoversTest::coverFile_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("size"); // -1: nothing

    const QString dir = m_dir.path();
    // resize() gives the file its length without writing content, which is enough because
    // coverFile() compares only sizes.
    const auto write = [&](const QString &name, qint64 size) {
        QFile f(QDir(dir).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.resize(size);
        return f.fileName();
    };
    // The space and the # need escaping in an address: a raw # would start the fragment and cut
    // the name short.
    const QString spaced = write(QStringLiteral("cover art #1.jpg"), 300);
    const QString largest = write(QStringLiteral("largest"), CoverFile::maxBytes);
    const QString tooLarge = write(QStringLiteral("too-large"), CoverFile::maxBytes + 1);
    const QString empty = write(QStringLiteral("empty.png"), 0);
    const QString fifo = QDir(dir).filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a read that did not
    // rule it out first would hang the test.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString link = QDir(dir).filePath(QStringLiteral("link.jpg"));
    QVERIFY(QFile::link(spaced, link));

    QTest::addRow("percent-encoded name") << QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded) << 300;
    QTest::addRow("link to a file") << QUrl::fromLocalFile(link).toString() << 300;
    // The limit itself is still accepted, one byte more is not. The cast matches the int column,
    // as Qt Test checks the type of each value in a row.
    QTest::addRow("16 MiB") << QUrl::fromLocalFile(largest).toString() << int(CoverFile::maxBytes);
    QTest::addRow("over 16 MiB") << QUrl::fromLocalFile(tooLarge).toString() << -1;
    QTest::addRow("empty file") << QUrl::fromLocalFile(empty).toString() << -1;
    QTest::addRow("folder") << QUrl::fromLocalFile(dir).toString() << -1;
    QTest::addRow("fifo, no writer") << QUrl::fromLocalFile(fifo).toString() << -1;
    // Reading this device never reaches an end, so a loop until end of file would not finish.
    QTest::addRow("device") << "file:///dev/zero" << -1;
    QTest::addRow("missing") << QUrl::fromLocalFile(dir + QStringLiteral("/none.jpg")).toString() << -1;
    QTest::addRow("http") << "http://127.0.0.1:9/cover.jpg" << -1;
    // The file exists, but without the file: scheme the address gives nothing.
    QTest::addRow("bare path") << spaced << -1;
    QTest::addRow("empty") << "" << -1;
}

void CoversTest::coverFile()
{
    QFETCH(QString, address);
    QFETCH(int, size);
    const std::optional<QByteArray> data = CoverFile::read(address);
    if (size < 0)
        QCOMPARE(data, std::nullopt);
    else
        QCOMPARE(data ? data->size() : -1, size);
}

void CoversTest::coverFileFromAPlayerIsDecodedFromItsContent()
{
    // Players hand out covers as temporary files without an extension, or
    // with one that does not match the content.
    const QString path = m_dir.filePath(QStringLiteral("player-temp-XA81c"));
    const QString misnamed = m_dir.filePath(QStringLiteral("cover.jpg"));
    for (const QString &p : {path, misnamed}) {
        // f closes at the end of each pass, so the bytes are flushed before the second loop reads
        // them.
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(800, 400, Qt::green));
    }
    for (const QString &p : {path, misnamed}) {
        const auto data = CoverFile::read(QUrl::fromLocalFile(p).toString());
        QVERIFY(data);
        const auto jpeg = CoverThumbnail::make(*data);
        QVERIFY(jpeg);
        QCOMPARE(decode(*jpeg).image.size(), QSize(640, 320));
    }
}

QTEST_GUILESS_MAIN(CoversTest)
#include "tst_covers.moc"
