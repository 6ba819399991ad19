// The tray icon's dots: where each is, whether it is filled, and that it
// stands out on a black and on a white tray.
#include "iconcontrast.h"
#include "trayiconpainter.h"

#include <QTest>

namespace {
// A point given in the icon's points, from the bottom left as the dots are laid out.
QRgb at(const QImage &image, double x, double yFromBottom)
{
    const int px = int(x * TrayIconPainter::pixelsPerPoint);
    const int py = int((TrayIconPainter::heightPoints - yFromBottom) * TrayIconPainter::pixelsPerPoint);
    return image.pixel(px, py);
}
// The dot's light fill (not only its dark rim) is there.
bool inked(const QImage &image, double x, double y)
{
    const QRgb pixel = at(image, x, y);
    return qAlpha(pixel) > 200 && qRed(pixel) > 160;
}
bool clear(const QImage &image, double x, double y) { return qAlpha(at(image, x, y)) < 30; }
// Dot i's centre resting, and lifted.
double centreX(int i) { return 1 + 5 * i + 1.8; }
constexpr double restingCentre = 4.5 + 1.8;
constexpr double liftedCentre = 11.5 + 1.8;
}

class TrayIconTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dots_data();
    void dots();
    void pausedIsARing();
    void playingGrowsTheDot();
    void contrastOnAnyTray_data();
    void contrastOnAnyTray();
    void cache();
};

void TrayIconTest::dots_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("fourthLifted");
    QTest::addColumn<bool>("fourthFilled");
    QTest::addRow("idle") << "idle" << false << true;
    QTest::addRow("playing") << "playing" << true << true;
    QTest::addRow("paused") << "paused" << true << false;
}

void TrayIconTest::dots()
{
    QFETCH(QString, symbol);
    QFETCH(bool, fourthLifted);
    QFETCH(bool, fourthFilled);
    const QImage image = TrayIconPainter::draw(symbol);
    QCOMPARE(image.size(), QSize(52, 36));
    for (int i : {0, 1, 2, 4}) {
        QVERIFY2(inked(image, centreX(i), restingCentre), qPrintable(QString::number(i)));
        QVERIFY(clear(image, centreX(i), liftedCentre));
    }
    QCOMPARE(clear(image, centreX(3), restingCentre), fourthLifted);
    QCOMPARE(inked(image, centreX(3), liftedCentre), fourthLifted && fourthFilled);
    QCOMPARE(inked(image, centreX(3), fourthLifted ? liftedCentre : restingCentre), fourthFilled);
    // The dots stay apart.
    QVERIFY(!inked(image, 5.3, restingCentre));
}

void TrayIconTest::pausedIsARing()
{
    const QImage image = TrayIconPainter::draw("paused");
    // The ring's left and right edges are inked, its middle is not.
    QVERIFY(qAlpha(at(image, 16.2, liftedCentre)) > 80);
    QVERIFY(qAlpha(at(image, 19.3, liftedCentre)) > 80);
    QVERIFY(clear(image, centreX(3), liftedCentre));
}

void TrayIconTest::playingGrowsTheDot()
{
    // Just outside a resting-size dot, inside the grown one.
    const QImage playing = TrayIconPainter::draw("playing");
    const QImage idle = TrayIconPainter::draw("idle");
    QVERIFY(qAlpha(at(playing, 15.75, liftedCentre)) > 80);
    QVERIFY(!inked(idle, 0.75, restingCentre));
}

void TrayIconTest::contrastOnAnyTray_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QColor>("tray");
    QTest::addColumn<int>("height");
    for (const char *symbol : {"idle", "playing", "paused"}) {
        for (const auto &[name, tray] : {std::pair{"black", QColor(Qt::black)}, std::pair{"white", QColor(Qt::white)}}) {
            // As drawn, and as trays of 22 and 16 pixels scale it down.
            for (int height : {36, 22, 16})
                QTest::addRow("%s on %s at %d px", symbol, name, height) << QString(symbol) << tray << height;
        }
    }
}

void TrayIconTest::contrastOnAnyTray()
{
    QFETCH(QString, symbol);
    QFETCH(QColor, tray);
    QFETCH(int, height);
    QImage icon = TrayIconPainter::draw(symbol);
    if (icon.height() != height)
        icon = icon.scaledToHeight(height, Qt::SmoothTransformation);
    const QList<double> contrasts = IconContrast::columnContrasts(icon, tray);
    for (int dot = 0; dot < 5; ++dot)
        QVERIFY2(contrasts[dot] >= 3.0, qPrintable(QStringLiteral("dot %1: %2:1").arg(dot).arg(contrasts[dot])));
}

void TrayIconTest::cache()
{
    TrayIconPainter painter;
    const qint64 first = painter.image("playing").cacheKey();
    QCOMPARE(painter.image("playing").cacheKey(), first);
    QVERIFY(painter.image("paused").cacheKey() != first);
    QCOMPARE(painter.icon("paused").cacheKey(), painter.icon("paused").cacheKey());
}

QTEST_MAIN(TrayIconTest)
#include "tst_trayicon.moc"
