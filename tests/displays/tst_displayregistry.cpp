// The display registry: reading the header, keeping the list, and which
// displays count as online.

#include "manualclock.h"
#include "displayheader.h"
#include "displayregistry.h"
#include "displaystatus.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<DisplayHeader>)

class DisplayRegistryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void header_data();
    void header();
    void knownDisplayChangesOnlyOnRealChange();
    void newVersionEndsAnUpdate_data();
    void newVersionEndsAnUpdate();
    void sortedByNameOnInsertOnly();
    void unknownBoardIsIgnoredEvenForAKnownDisplay();
    void onlineMeansHeardWithinTenMinutes();
    void setStatusAndRemove();
    void keepsAtMostMaxDisplays();

private:
    static QStringList macs(const DisplayRegistry &registry)
    {
        QStringList list;
        for (const DisplayInfo &display : registry.displays())
            list.append(display.mac);
        return list;
    }
};

void DisplayRegistryTest::header_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<DisplayHeader>>("expected");
    const auto shown = [](QString name, QString version, QString mac, DisplayBoard board) {
        return std::optional<DisplayHeader>(DisplayHeader{name, version, mac, board});
    };
    const std::optional<DisplayHeader> ignored;
    QTest::newRow("touch display, MAC upper-cased")
        << "Kitchen;1.2.0;aa:bb:cc:dd:ee:ff" << shown("Kitchen", "1.2.0", "AA:BB:CC:DD:EE:FF", DisplayBoard::waveshare);
    QTest::newRow("blanks around fields, board in any case")
        << "Desk ; 0.9.1 ; 11:22:33:44:55:66 ; OLED-SSD1322" << shown("Desk", "0.9.1", "11:22:33:44:55:66", DisplayBoard::oled);
    QTest::newRow("tabs trimmed") << "\tDesk\t;0.9.1;ab\t" << shown("Desk", "0.9.1", "AB", DisplayBoard::waveshare);
    QTest::newRow("empty board field") << "Desk;0.9.1;11:22:33:44:55:66;" << shown("Desk", "0.9.1", "11:22:33:44:55:66", DisplayBoard::waveshare);
    QTest::newRow("fields after the board are ignored")
        << "Desk;1;ab;oled-ssd1322;extra" << shown("Desk", "1", "AB", DisplayBoard::oled);
    QTest::newRow("empty version recorded") << "Desk;;11:22" << shown("Desk", "", "11:22", DisplayBoard::waveshare);
    QTest::newRow("empty name recorded") << ";1.0;ab" << shown("", "1.0", "AB", DisplayBoard::waveshare);
    QTest::newRow("short board name") << "Desk;0.9.1;11:22:33:44:55:66;oled" << ignored;
    QTest::newRow("board spelled as in JSON") << "Desk;0.9.1;11:22;waveshare" << ignored;
    QTest::newRow("two fields") << "Desk;0.9.1" << ignored;
    QTest::newRow("empty MAC") << ";;" << ignored;
    QTest::newRow("blank MAC") << "Desk;1; \t ;" << ignored;
    QTest::newRow("empty") << "" << ignored;
}

void DisplayRegistryTest::header()
{
    QFETCH(QString, value);
    QFETCH(std::optional<DisplayHeader>, expected);
    const auto parsed = DisplayHeader::parse(value);
    QCOMPARE(parsed.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(parsed->name, expected->name);
        QCOMPARE(parsed->version, expected->version);
        QCOMPARE(parsed->mac, expected->mac);
        QCOMPARE(parsed->board, expected->board);
    }
}

void DisplayRegistryTest::knownDisplayChangesOnlyOnRealChange()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    QSignalSpy changed(&registry, &DisplayRegistry::displaysChanged);
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("192.168.1.20"));
    QCOMPARE(changed.size(), 1);
    const DisplayInfo first = registry.displays().at(0);
    QCOMPARE(first, (DisplayInfo{QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("Kitchen"), QStringLiteral("1.2.0"),
                                 QStringLiteral("192.168.1.20"), clock.now(), DisplayBoard::waveshare, QString()}));

    // The same header later: the list stays as it was, but the display stays online.
    clock.advance(500);
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;AA:BB:CC:DD:EE:FF"), QStringLiteral("192.168.1.20"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(registry.displays().at(0), first);
    clock.advance(500);
    QCOMPARE(registry.onlineDisplays().size(), 1);

    // A new address is a change, made in place.
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("192.168.1.21"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(registry.displays().size(), 1);
    QCOMPARE(registry.displays().at(0).ip, QStringLiteral("192.168.1.21"));
    QCOMPARE(registry.displays().at(0).lastSeen, clock.now());
}

void DisplayRegistryTest::newVersionEndsAnUpdate_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("restarting, new version") << DisplayStatus::restarting << "1.3.0" << DisplayStatus::updated;
    QTest::newRow("updating, new version") << DisplayStatus::updating << "1.3.0" << DisplayStatus::updated;
    QTest::newRow("restarting, same version") << DisplayStatus::restarting << "1.2.0" << DisplayStatus::restarting;
    QTest::newRow("failed, new version") << DisplayStatus::updateFailed("x") << "1.3.0" << DisplayStatus::updateFailed("x");
    QTest::newRow("no status, new version") << QString() << "1.3.0" << QString();
}

void DisplayRegistryTest::newVersionEndsAnUpdate()
{
    QFETCH(QString, status);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;ab"), QStringLiteral("10.0.0.2"));
    registry.setStatus(QStringLiteral("AB"), status);
    registry.noteDisplay(QStringLiteral("Kitchen;") + version + QStringLiteral(";ab"), QStringLiteral("10.0.0.2"));
    QCOMPARE(registry.displays().at(0).status, expected);
    QCOMPARE(registry.displays().at(0).version, version);
}

void DisplayRegistryTest::sortedByNameOnInsertOnly()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    const QString ip = QStringLiteral("10.0.0.2");
    registry.noteDisplay(QStringLiteral("Office;1;01"), ip);
    registry.noteDisplay(QStringLiteral("Desk;1;02"), ip);
    registry.noteDisplay(QStringLiteral("desk;1;03"), ip); // plain comparison: lower case after upper
    registry.noteDisplay(QStringLiteral("Desk;1;04"), ip); // equal names keep the order they came in
    QCOMPARE(macs(registry), (QStringList{"02", "04", "01", "03"}));
    // A later rename does not move an entry; the next insert sorts again.
    registry.noteDisplay(QStringLiteral("Zoo;1;02"), ip);
    QCOMPARE(macs(registry), (QStringList{"02", "04", "01", "03"}));
    registry.noteDisplay(QStringLiteral("Hall;1;05"), ip);
    QCOMPARE(macs(registry), (QStringList{"04", "05", "01", "02", "03"}));
}

void DisplayRegistryTest::unknownBoardIsIgnoredEvenForAKnownDisplay()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(QStringLiteral("Desk;0.9.1;11:22"), QStringLiteral("10.0.0.2"));
    const DisplayInfo before = registry.displays().at(0);
    clock.advance(599);
    registry.noteDisplay(QStringLiteral("Desk;0.9.2;11:22;oled"), QStringLiteral("10.0.0.3"));
    QCOMPARE(registry.displays().at(0), before);
    clock.advance(1); // the ignored request did not count as being heard from
    QVERIFY(registry.onlineDisplays().isEmpty());
}

void DisplayRegistryTest::onlineMeansHeardWithinTenMinutes()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(QStringLiteral("A;1;01"), QStringLiteral("10.0.0.2"));
    clock.advance(300);
    registry.noteDisplay(QStringLiteral("B;1;02"), QStringLiteral("10.0.0.3"));
    clock.advance(299.999);
    QCOMPARE(registry.onlineDisplays().size(), 2);
    clock.advance(0.001);
    QCOMPARE(registry.onlineDisplays().size(), 1);
    QCOMPARE(registry.onlineDisplays().at(0).mac, QStringLiteral("02"));
    QVERIFY(!registry.isOnline(QStringLiteral("01")));
    // Still listed: entries never expire.
    QCOMPARE(registry.displays().size(), 2);
}

void DisplayRegistryTest::setStatusAndRemove()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(QStringLiteral("A;1;01"), QStringLiteral("10.0.0.2"));
    registry.noteDisplay(QStringLiteral("B;1;02"), QStringLiteral("10.0.0.3"));
    QSignalSpy changed(&registry, &DisplayRegistry::displaysChanged);
    QSignalSpy removed(&registry, &DisplayRegistry::removed);

    registry.setStatus(QStringLiteral("02"), DisplayStatus::resetting);
    registry.setStatus(QStringLiteral("02"), DisplayStatus::resetting);
    registry.setStatus(QStringLiteral("99"), DisplayStatus::resetting);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(registry.display(QStringLiteral("02"))->status, DisplayStatus::resetting);

    registry.remove(QStringLiteral("02"));
    QCOMPARE(macs(registry), QStringList{"01"});
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("02"));
    QVERIFY(!registry.isOnline(QStringLiteral("02")));
    // Back again, it is a new entry without the old status.
    registry.noteDisplay(QStringLiteral("B;1;02"), QStringLiteral("10.0.0.3"));
    QCOMPARE(registry.display(QStringLiteral("02"))->status, QString());
}

void DisplayRegistryTest::keepsAtMostMaxDisplays()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    for (int i = 0; i < DisplayRegistry::maxDisplays; ++i)
        registry.noteDisplay(QStringLiteral("D;1;%1").arg(i), QStringLiteral("10.0.0.2"));
    registry.noteDisplay(QStringLiteral("New;1;extra"), QStringLiteral("10.0.0.3"));
    QCOMPARE(registry.displays().size(), DisplayRegistry::maxDisplays);
    QVERIFY(!registry.display(QStringLiteral("EXTRA")));
    QVERIFY(!registry.isOnline(QStringLiteral("EXTRA")));
    // Known displays keep updating.
    registry.noteDisplay(QStringLiteral("D;2;7"), QStringLiteral("10.0.0.4"));
    QCOMPARE(registry.display(QStringLiteral("7"))->version, QStringLiteral("2"));
    // Room made by a removal is taken by the next newcomer.
    registry.remove(QStringLiteral("7"));
    registry.noteDisplay(QStringLiteral("New;1;extra"), QStringLiteral("10.0.0.3"));
    QVERIFY(registry.display(QStringLiteral("EXTRA")));
}

QTEST_GUILESS_MAIN(DisplayRegistryTest)
#include "tst_displayregistry.moc"
