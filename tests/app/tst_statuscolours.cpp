// The warning, failure, success and busy colours the windows take from the
// view model, measured against light and dark backgrounds.
#include "statuscolours.h"

#include <QTest>

// Checks StatusColours at three levels: the contrast formula against known pairs, the contrast
// each status colour reaches on a range of backgrounds, and the hue that must survive the
// adjustment. Each test method runs once per row of its matching _data method, and the two share
// values through columns fetched by name and type. The rows are independent, since every run
// builds its own StatusColours.
class StatusColoursTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readableOnEveryBackground_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addRow("Fusion light window") << QColor(0xef, 0xef, 0xef);
        QTest::addRow("white field") << QColor(Qt::white);
        QTest::addRow("dark window") << QColor(0x2b, 0x2b, 0x2b);
        QTest::addRow("dark field") << QColor(0x1e, 0x1e, 0x1e);
        QTest::addRow("black") << QColor(Qt::black);
        QTest::addRow("blue-grey dark theme") << QColor(0x31, 0x36, 0x3b);
        QTest::addRow("mid grey") << QColor(0x80, 0x80, 0x80);
        // A default QColor is invalid, so this row covers a caller that has no background to give.
        QTest::addRow("no palette yet") << QColor();
    }
    void readableOnEveryBackground()
    {
        QFETCH(QColor, background);
        // The invalid colour itself still goes to StatusColours below; only the measurement swaps
        // in white, so the row demands colours readable on white.
        const QColor bg = background.isValid() ? background : QColor(Qt::white);
        const StatusColours colours;
        const QList<std::tuple<const char *, QColor, double>> cases{
            {"warning", colours.warning(background), StatusColours::textContrast},
            {"failure", colours.failure(background), StatusColours::textContrast},
            {"success", colours.success(background), StatusColours::textContrast},
            {"busy", colours.busy(background), StatusColours::graphicsContrast},
        };
        for (const auto &[name, colour, wanted] : cases) {
            const double ratio = StatusColours::contrast(colour, bg);
            // The first colour below its minimum ends this row, so later ones go unmeasured; the
            // message names the colour and background.
            QVERIFY2(ratio >= wanted, qPrintable(QStringLiteral("%1 %2 on %3: %4:1")
                                                     .arg(QLatin1String(name), colour.name(), bg.name())
                                                     .arg(ratio, 0, 'f', 2)));
        }
        // The colours still tell apart: a warning is not a failure.
        QVERIFY(colours.warning(background) != colours.failure(background));
        QVERIFY(colours.failure(background) != colours.success(background));
    }

    // Only lightness moves: an orange warning stays orange where it can.
    void keepsTheHue_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addRow("light") << QColor(0xef, 0xef, 0xef);
        QTest::addRow("dark") << QColor(0x2b, 0x2b, 0x2b);
    }
    void keepsTheHue()
    {
        QFETCH(QColor, background);
        const StatusColours colours;
        const auto hueOf = [](const QColor &c) { return c.toHsl().hslHue(); };
        // Both are hues in degrees: 0xd9822b gives 60 * (130 - 43) / (217 - 43) = 30, so 27 to 33
        // passes. A grey result has hue -1 and fails. The plain difference ignores the wrap at
        // 360, which does not matter this far from red.
        QVERIFY(qAbs(hueOf(colours.warning(background)) - hueOf(QColor(0xd9, 0x82, 0x2b))) <= 3);
        QVERIFY(qAbs(hueOf(colours.success(background)) - hueOf(QColor(0x2e, 0x9d, 0x4f))) <= 3);
    }

    void contrastOfKnownPairs_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::addRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::addRow("same colour") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 1.0;
        QTest::addRow("old orange on light grey") << QColor(0xd9, 0x82, 0x2b) << QColor(0xef, 0xef, 0xef) << 2.5;
        QTest::addRow("old dark orange on dark grey") << QColor(0xbf, 0x75, 0x2b) << QColor(0x2b, 0x2b, 0x2b) << 3.9;
    }
    void contrastOfKnownPairs()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY(qAbs(StatusColours::contrast(a, b) - ratio) < 0.1);
        // Swapping the colours must not change the ratio.
        QVERIFY(qAbs(StatusColours::contrast(b, a) - ratio) < 0.1);
    }
};

// QColor needs no GUI application, so this runs without a display.
QTEST_GUILESS_MAIN(StatusColoursTest)
#include "tst_statuscolours.moc"
