// The display registry: reading the header, keeping the list, and which
// displays count as online.

#include "displayheader.h"
#include "displayregistry.h"
#include "manualclock.h"

#include <QSignalSpy>
#include <QTest>

// Lets the optional header serve as a column type in header_data() and in QFETCH. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<DisplayHeader>)

namespace {
using Kind = DisplayActivity::Kind;
DisplayActivity activity(Kind kind, const QString &detail = {}) { return DisplayActivity::of(kind, detail); }
}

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
    void activityTexts_data();
    void activityTexts();
    void setActivityAndRemove();
    void restartingEndsAtTheDeadline_data();
    void restartingEndsAtTheDeadline();
    void madeUpDisplaysMakeRoomForARealOne();

private:
    // Keeps the order of the list, so one comparison checks both which displays are listed and how
    // they are sorted.
    static QStringList macs(const DisplayRegistry &registry)
    {
        QStringList list;
        for (const DisplayInfo &display : registry.displays())
            list.append(display.mac);
        return list;
    }
};

// The fields are name, version, MAC and board, separated by semicolons. The first three must be
// present, but only the MAC must hold text. A missing or empty board means the touch display,
// while a board name that is not known drops the whole header.
void DisplayRegistryTest::header_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<DisplayHeader>>("expected");
    const auto shown = [](QString name, QString version, QString mac, DisplayBoard board) {
        return std::optional<DisplayHeader>(DisplayHeader{name, version, mac, board});
    };
    // An empty optional: the row expects parse() to reject the value.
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
    // The header has its own spelling for boards. "oled" here and "waveshare" in the next row are
    // not accepted, and neither falls back to the touch display.
    QTest::newRow("short board name") << "Desk;0.9.1;11:22:33:44:55:66;oled" << ignored;
    QTest::newRow("board spelled as in JSON") << "Desk;0.9.1;11:22;waveshare" << ignored;
    QTest::newRow("two fields") << "Desk;0.9.1" << ignored;
    QTest::newRow("empty MAC") << ";;" << ignored;
    // Fields are trimmed before the MAC is tested, so a space and a tab count as empty.
    QTest::newRow("blank MAC") << "Desk;1; \t ;" << ignored;
    const QString longText(300, QLatin1Char('x'));
    // Each field of 300 characters is cut by itself to its first 64, and the header is still
    // accepted.
    QTest::newRow("long fields cut to 64 characters")
        << longText + ";" + longText + ";" + longText
        << shown(longText.left(64), longText.left(64), longText.left(64).toUpper(), DisplayBoard::waveshare);
    // After 63 letters this makes 65 units. A cut at 64 would leave half of the pair behind, so
    // the whole character goes and 63 letters remain.
    const QString clef = QStringLiteral("\U0001D11E"); // two UTF-16 units
    QTest::newRow("a cut never splits a character")
        << QString(63, QLatin1Char('n')) + clef + ";1;ab"
        << shown(QString(63, QLatin1Char('n')), "1", "AB", DisplayBoard::waveshare);
    QTest::newRow("empty") << "" << ignored;
}

void DisplayRegistryTest::header()
{
    QFETCH(QString, value);
    QFETCH(std::optional<DisplayHeader>, expected);
    const auto parsed = DisplayHeader::parse(value);
    // This has to come before the fields: QCOMPARE leaves the test on a mismatch, so parsed is
    // sure to hold a value wherever it is dereferenced below.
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
    // Counts one signal for the new entry, none for the repeated header and one for the new
    // address.
    QSignalSpy changed(&registry, &DisplayRegistry::displaysChanged);
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("192.168.1.20"));
    QCOMPARE(changed.size(), 1);
    const DisplayInfo first = registry.displays().at(0);
    QCOMPARE(first, (DisplayInfo{QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("Kitchen"), QStringLiteral("1.2.0"),
                                 QStringLiteral("192.168.1.20"), clock.now(), DisplayBoard::waveshare, {}}));

    // The same header later: the list stays as it was, but the display stays online.
    clock.advance(500);
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;AA:BB:CC:DD:EE:FF"), QStringLiteral("192.168.1.20"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(registry.displays().at(0), first);
    // The entry is now 1000 seconds old, beyond the 600 that count as online, but the repeated
    // header came only 500 seconds ago. It has to count as hearing from the display even though it
    // gave no signal.
    clock.advance(500);
    QCOMPARE(registry.onlineDisplays().size(), 1);

    // A new address is a change, made in place.
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("192.168.1.21"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(registry.displays().size(), 1);
    QCOMPARE(registry.displays().at(0).ip, QStringLiteral("192.168.1.21"));
    // A real change also brings the listed time up to date, here to 1000 seconds after the first
    // header.
    QCOMPARE(registry.displays().at(0).lastSeen, clock.now());
}

// Every row starts from version 1.2.0. Only an update that is under way, updating or restarting,
// turns into updated, and only when the version differs. Other activities stay as they are,
// including their detail, whatever version comes in.
void DisplayRegistryTest::newVersionEndsAnUpdate_data()
{
    QTest::addColumn<DisplayActivity>("before");
    QTest::addColumn<QString>("version");
    QTest::addColumn<DisplayActivity>("expected");
    QTest::newRow("restarting, new version") << activity(Kind::restarting) << "1.3.0" << activity(Kind::updated);
    QTest::newRow("updating, new version") << activity(Kind::updating) << "1.3.0" << activity(Kind::updated);
    QTest::newRow("restarting, same version") << activity(Kind::restarting) << "1.2.0" << activity(Kind::restarting);
    QTest::newRow("failed, new version")
        << activity(Kind::updateFailed, "x") << "1.3.0" << activity(Kind::updateFailed, "x");
    QTest::newRow("not confirmed, new version")
        << activity(Kind::notConfirmed, "1.2.0") << "1.3.0" << activity(Kind::notConfirmed, "1.2.0");
    QTest::newRow("nothing, new version") << DisplayActivity() << "1.3.0" << DisplayActivity();
}

void DisplayRegistryTest::newVersionEndsAnUpdate()
{
    QFETCH(DisplayActivity, before);
    QFETCH(QString, version);
    QFETCH(DisplayActivity, expected);
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;ab"), QStringLiteral("10.0.0.2"));
    // The header says "ab" but the registry knows the display as "AB", so the activity has to be
    // set under the upper-case form.
    registry.setActivity(QStringLiteral("AB"), before);
    // The clock has not moved since the activity was set, so the restart deadline plays no part in
    // these rows.
    registry.noteDisplay(QStringLiteral("Kitchen;") + version + QStringLiteral(";ab"), QStringLiteral("10.0.0.2"));
    QCOMPARE(registry.displays().at(0).activity, expected);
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
    // By name this reads Desk, Desk, Office, desk.
    QCOMPARE(macs(registry), (QStringList{"02", "04", "01", "03"}));
    // A later rename does not move an entry; the next insert sorts again.
    registry.noteDisplay(QStringLiteral("Zoo;1;02"), ip);
    QCOMPARE(macs(registry), (QStringList{"02", "04", "01", "03"}));
    registry.noteDisplay(QStringLiteral("Hall;1;05"), ip);
    // The sort now sees 02 under its later name: Desk 04, Hall 05, Office 01, Zoo 02, desk 03.
    QCOMPARE(macs(registry), (QStringList{"04", "05", "01", "02", "03"}));
}

void DisplayRegistryTest::unknownBoardIsIgnoredEvenForAKnownDisplay()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(QStringLiteral("Desk;0.9.1;11:22"), QStringLiteral("10.0.0.2"));
    const DisplayInfo before = registry.displays().at(0);
    // With the one second further down this makes 600 since the first header, just enough to be
    // offline. Had the ignored request at 599 counted, the display would still be online at the
    // end.
    clock.advance(599);
    // The version and the address are new as well, and neither may reach the entry: a header with
    // an unknown board is dropped as a whole.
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
    // A was heard from 599.999 seconds ago, one millisecond inside the window, and B 299.999
    // seconds ago.
    clock.advance(299.999);
    QCOMPARE(registry.onlineDisplays().size(), 2);
    // A is now at exactly 600 seconds and no longer counts, so the window does not include its
    // end. B is at 300 and stays.
    clock.advance(0.001);
    QCOMPARE(registry.onlineDisplays().size(), 1);
    QCOMPARE(registry.onlineDisplays().at(0).mac, QStringLiteral("02"));
    QVERIFY(!registry.isOnline(QStringLiteral("01")));
    // Still listed: entries never expire.
    QCOMPARE(registry.displays().size(), 2);
}

// What the user, the control socket and the feed read for each activity;
// the window and the commands take their decisions from the kind.
void DisplayRegistryTest::activityTexts_data()
{
    QTest::addColumn<DisplayActivity>("activity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("busy");
    QTest::newRow("idle") << DisplayActivity() << "" << false;
    // Updating and restarting are the only busy kinds; resetting further down is not one, although
    // its text also ends in an ellipsis.
    QTest::newRow("updating") << activity(Kind::updating) << "Updating\u2026" << true;
    QTest::newRow("restarting") << activity(Kind::restarting) << "Restarting\u2026" << true;
    QTest::newRow("updated") << activity(Kind::updated) << "Updated" << false;
    QTest::newRow("not confirmed") << activity(Kind::notConfirmed, "1.2.0")
                                   << "Update not confirmed: the display still reports 1.2.0" << false;
    QTest::newRow("update password") << activity(Kind::updatePassword)
                                     << "Has a web password: update it from its own page" << false;
    QTest::newRow("update failed") << activity(Kind::updateFailed, "flash write error") << "Failed: flash write error"
                                   << false;
    QTest::newRow("resetting") << activity(Kind::resetting) << "Resetting\u2026" << false;
    QTest::newRow("reset password")
        << activity(Kind::resetPassword)
        << "Has a web password: reset it from its own page, or remove it from the list" << false;
    QTest::newRow("not reachable") << activity(Kind::notReachable, "Connection refused")
                                   << "Not reachable: Connection refused. Remove it from the list only?" << false;
    // The detail is the bare status, and the text puts "HTTP" before it. The detail of a failed
    // update is shown just as it is.
    QTest::newRow("reset failed") << activity(Kind::resetFailed, "500") << "Reset failed: HTTP 500" << false;
}

void DisplayRegistryTest::activityTexts()
{
    QFETCH(DisplayActivity, activity);
    QFETCH(QString, text);
    QFETCH(bool, busy);
    QCOMPARE(activity.text(), text);
    QCOMPARE(activity.isBusy(), busy);
}

void DisplayRegistryTest::setActivityAndRemove()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(QStringLiteral("A;1;01"), QStringLiteral("10.0.0.2"));
    registry.noteDisplay(QStringLiteral("B;1;02"), QStringLiteral("10.0.0.3"));
    // Both spies start after the two inserts, so the signals of those are not in the counts below.
    QSignalSpy changed(&registry, &DisplayRegistry::displaysChanged);
    QSignalSpy removed(&registry, &DisplayRegistry::removed);

    registry.setActivity(QStringLiteral("02"), activity(Kind::resetting));
    // Setting an equal activity again changes nothing, and neither does setting one for a MAC that
    // is not listed. Of the three calls only the first gives a signal.
    registry.setActivity(QStringLiteral("02"), activity(Kind::resetting));
    registry.setActivity(QStringLiteral("99"), activity(Kind::resetting));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(registry.display(QStringLiteral("02"))->activity, activity(Kind::resetting));

    registry.remove(QStringLiteral("02"));
    QCOMPARE(macs(registry), QStringList{"01"});
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("02"));
    // The clock has not moved since the display was heard from, so without the removal it would
    // still be online.
    QVERIFY(!registry.isOnline(QStringLiteral("02")));
    // Back again, it is a new entry without the old activity.
    registry.noteDisplay(QStringLiteral("B;1;02"), QStringLiteral("10.0.0.3"));
    QCOMPARE(registry.display(QStringLiteral("02"))->activity, DisplayActivity());
}

// A display that took an image has a while to come back with another
// version; after that its update counts as not confirmed and it is free again.
void DisplayRegistryTest::restartingEndsAtTheDeadline_data()
{
    QTest::addColumn<double>("pollAfter"); // seconds after the image was taken; < 0: no poll
    QTest::addColumn<QString>("version");
    QTest::addColumn<DisplayActivity>("expected");
    // The rows are laid out around the registry's own constant, so they stay on the right side of
    // the deadline if it changes.
    const double deadline = DisplayRegistry::restartConfirmSeconds;
    QTest::newRow("never polls again") << -1.0 << "" << activity(Kind::notConfirmed, "1.2.0");
    // A poll with the old version is no sign of success and does not put the deadline off either.
    QTest::newRow("polls with the old version") << 60.0 << "1.2.0" << activity(Kind::notConfirmed, "1.2.0");
    // The poll itself turns the activity into updated, and the deadline passing afterwards must
    // not change that.
    QTest::newRow("comes back with a new version in time") << deadline - 1 << "1.3.0" << activity(Kind::updated);
    // The activity has already ended as not confirmed when the new version arrives, so it stays,
    // and its detail still names the old 1.2.0.
    QTest::newRow("comes back with a new version too late")
        << deadline + 1 << "1.3.0" << activity(Kind::notConfirmed, "1.2.0");
}

void DisplayRegistryTest::restartingEndsAtTheDeadline()
{
    QFETCH(double, pollAfter);
    QFETCH(QString, version);
    QFETCH(DisplayActivity, expected);
    ManualClock clock;
    DisplayRegistry registry(clock);
    const QString mac = QStringLiteral("AB");
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;ab"), QStringLiteral("10.0.0.2"));
    registry.setActivity(mac, activity(Kind::updating));
    // The deadline counts from restarting, not from the start of the upload. In the row that comes
    // back in time, the new version arrives 29 seconds later than the deadline would be if it were
    // counted from updating.
    clock.advance(30); // the upload takes a while
    registry.setActivity(mac, activity(Kind::restarting));
    if (pollAfter >= 0) {
        clock.advance(pollAfter);
        registry.noteDisplay(QStringLiteral("Kitchen;") + version + QStringLiteral(";ab"), QStringLiteral("10.0.0.2"));
    }
    // Well past the deadline in every row, whether or not a poll came before.
    clock.advance(DisplayRegistry::restartConfirmSeconds * 2);
    // No event loop has run since the clock moved, so the registry must give the ended activity as
    // soon as it is asked.
    QCOMPARE(registry.display(mac)->activity, expected);
    QVERIFY(!registry.display(mac)->activity.isBusy());
}

void DisplayRegistryTest::madeUpDisplaysMakeRoomForARealOne()
{
    ManualClock clock;
    DisplayRegistry registry(clock);
    registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:01"), QStringLiteral("10.0.0.2"));
    // Each round brings a MAC not seen before, one second apart, so twice as many displays arrive
    // as the list can hold.
    for (int i = 0; i < DisplayRegistry::maxDisplays * 2; ++i) {
        clock.advance(1);
        // The name is far beyond the field limit, which the loop over the names below checks.
        registry.noteDisplay(QStringLiteral("%1;1;fake-%2").arg(QString(8000, QLatin1Char('x'))).arg(i),
                             QStringLiteral("10.0.0.66"));
        // The display heard from longest ago is the one that makes room. Kitchen is heard from
        // again every ten rounds, so made-up displays that were heard from once become older than
        // it and go first.
        if (i % 10 == 0) // the real display keeps polling
            registry.noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:01"), QStringLiteral("10.0.0.2"));
    }
    // The list is exactly full, so the next new display can only get in if another one leaves.
    QCOMPARE(registry.displays().size(), DisplayRegistry::maxDisplays);
    QVERIFY(registry.display(QStringLiteral("AA:BB:CC:DD:EE:01")));
    for (const DisplayInfo &display : registry.displays())
        QVERIFY(display.name.size() <= DisplayHeader::maxFieldLength);

    // A real display that comes after the flood is listed; the one heard from
    // longest ago made room for it.
    clock.advance(1);
    registry.noteDisplay(QStringLiteral("Desk;0.9.1;aa:bb:cc:dd:ee:02;oled-ssd1322"), QStringLiteral("10.0.0.3"));
    QCOMPARE(registry.displays().size(), DisplayRegistry::maxDisplays);
    QVERIFY(registry.display(QStringLiteral("AA:BB:CC:DD:EE:02")));
    // Kitchen polled more recently than the oldest made-up entries, so it is not the one that made
    // room for Desk.
    QVERIFY(registry.display(QStringLiteral("AA:BB:CC:DD:EE:01")));
    QVERIFY(registry.isOnline(QStringLiteral("AA:BB:CC:DD:EE:02")));
}

QTEST_GUILESS_MAIN(DisplayRegistryTest)
#include "tst_displayregistry.moc"
