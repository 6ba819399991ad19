// The tray icon's dots: where each is, whether it is filled, its colour.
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
bool inked(const QImage &image, double x, double y) { return qAlpha(at(image, x, y)) > 200; }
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
    void paletteAndCache();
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
    const QImage image = TrayIconPainter::draw(symbol, TrayIconPainter::Panel::Light);
    QCOMPARE(image.size(), QSize(52, 36));
    for (int i : {0, 1, 2, 4}) {
        QVERIFY2(inked(image, centreX(i), restingCentre), qPrintable(QString::number(i)));
        QVERIFY(clear(image, centreX(i), liftedCentre));
    }
    QCOMPARE(clear(image, centreX(3), restingCentre), fourthLifted);
    QCOMPARE(inked(image, centreX(3), liftedCentre), fourthLifted && fourthFilled);
    QCOMPARE(inked(image, centreX(3), fourthLifted ? liftedCentre : restingCentre), fourthFilled);
    // Between the dots nothing is drawn.
    QVERIFY(clear(image, 5.3, restingCentre));
}

void TrayIconTest::pausedIsARing()
{
    const QImage image = TrayIconPainter::draw("paused", TrayIconPainter::Panel::Light);
    // The ring's left and right edges are inked, its middle is not.
    QVERIFY(qAlpha(at(image, 16.2, liftedCentre)) > 80);
    QVERIFY(qAlpha(at(image, 19.3, liftedCentre)) > 80);
    QVERIFY(clear(image, centreX(3), liftedCentre));
}

void TrayIconTest::playingGrowsTheDot()
{
    // Just outside a resting-size dot, inside the grown one.
    const QImage playing = TrayIconPainter::draw("playing", TrayIconPainter::Panel::Light);
    const QImage idle = TrayIconPainter::draw("idle", TrayIconPainter::Panel::Light);
    QVERIFY(qAlpha(at(playing, 15.75, liftedCentre)) > 80);
    QVERIFY(clear(idle, 0.75, restingCentre));
}

void TrayIconTest::paletteAndCache()
{
    const QImage light = TrayIconPainter::draw("idle", TrayIconPainter::Panel::Light);
    const QImage dark = TrayIconPainter::draw("idle", TrayIconPainter::Panel::Dark);
    QCOMPARE(qRed(at(light, centreX(0), restingCentre)), 0);
    QCOMPARE(qRed(at(dark, centreX(0), restingCentre)), 255);
    QCOMPARE(TrayIconPainter::panelFor(QColor(Qt::white)), TrayIconPainter::Panel::Light);
    QCOMPARE(TrayIconPainter::panelFor(QColor("#2a2a2a")), TrayIconPainter::Panel::Dark);

    TrayIconPainter painter;
    const qint64 first = painter.image("playing", TrayIconPainter::Panel::Dark).cacheKey();
    QCOMPARE(painter.image("playing", TrayIconPainter::Panel::Dark).cacheKey(), first);
    QVERIFY(painter.image("playing", TrayIconPainter::Panel::Light).cacheKey() != first);
    QCOMPARE(painter.icon("paused", TrayIconPainter::Panel::Light).cacheKey(),
             painter.icon("paused", TrayIconPainter::Panel::Light).cacheKey());
}

QTEST_MAIN(TrayIconTest)
#include "tst_trayicon.moc"
