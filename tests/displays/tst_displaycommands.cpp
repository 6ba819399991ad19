// The display actions a shell reaches over the control socket, run against
// a store with a fake website and a fake display on loopback.

#include "displaycommands.h"
#include "firmwarestore.h"
#include "firmwarewebsite.h"

#include <QTest>

using FirmwareFixtures::image;

namespace {

struct Outcome {
    QStringList lines;
    // Stays at -1 until the end callback sets it. The wait in run() stops at 0 or above, so a
    // negative exit code would look like a command that is still running.
    int code = -1;
};

// Adds a fake display, a store and its commands to the fake website. The order of the members
// matters: the commands are built on the store, so they are declared last and destroyed first, and
// the website, network and clock of the base outlive both.
struct CommandFixture : FirmwareWebsite {
    FakeHttpPeer display;
    std::unique_ptr<FirmwareStore> store;
    std::unique_ptr<DisplayCommands> commands;

    CommandFixture()
    {
        display.listen();
        FirmwareStore::Options options;
        // The local variable hides the inherited options() method, so the call needs this-> to
        // reach it.
        options.releases = this->options();
        options.displayPort = display.port();
        store = std::make_unique<FirmwareStore>(&network, clock, options);
        commands = std::make_unique<DisplayCommands>(*store);
    }

    // Runs a command and waits for its end.
    Outcome run(const QJsonObject &request)
    {
        Outcome outcome;
        // Declared after the outcome, so it is destroyed first. The callbacks write to the outcome
        // by reference, and a command stops calling them once its context is gone, which
        // aGoneAskerIsNotAnswered() checks.
        QObject context;
        commands->run(request, &context, [&](const QString &line) { outcome.lines.append(line); },
                      [&](int code) { outcome.code = code; });
        // A command that never ends shows as the code -1.
        if (!QTest::qWaitFor([&] { return outcome.code >= 0; }, 20000))
            outcome.lines.append(QStringLiteral("(no end)"));
        return outcome;
    }
    // The MAC is part of the request even when it is empty, as it is for commands that concern no
    // single display.
    Outcome run(const QString &command, const QString &mac = {})
    {
        return run(QJsonObject{{QStringLiteral("command"), command}, {QStringLiteral("mac"), mac}});
    }
};

} // namespace

class DisplayCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsDisplays();
    void updateFollowsTheDisplay();
    void updateRefusals();
    void updateAll();
    void resetAndRemove();
    void checkFirmware();
    void aGoneAskerIsNotAnswered();
};

void DisplayCommandsTest::listsDisplays()
{
    CommandFixture f;
    Outcome empty = f.run(QStringLiteral("list-displays"));
    QCOMPARE(empty.lines, QStringList{"No display has asked for the feed yet."});
    QCOMPARE(empty.code, 0);

    f.publish(DisplayBoard::waveshare, QStringLiteral("1.3.0"), image(DisplayBoard::waveshare));
    // Publishing comes first, because the check fetches what the fake website offers at that
    // moment.
    QVERIFY(f.check(f.store->releases()));
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("192.168.1.20"));
    // Kitchen was heard from at 0 and Desk at 600 seconds. A display counts as online for less
    // than 600 seconds, so Kitchen is offline in the lists below and Desk is not.
    f.clock.advance(600);
    f.store->noteDisplay(QStringLiteral("Desk;0.9.1;11:22;oled-ssd1322"), QStringLiteral("fd00::5"));
    f.store->setActivity(QStringLiteral("11:22"), DisplayActivity::of(DisplayActivity::Kind::resetPassword));

    const Outcome text = f.run(QStringLiteral("list-displays"));
    QCOMPARE(text.code, 0);
    // Desk comes first by name. Only the touch display has a release, so Kitchen with 1.2.0 is
    // offered 1.3.0 while Desk is offered nothing and ends with the text of its activity.
    QCOMPARE(text.lines,
             (QStringList{"11:22  Desk \u00b7 OLED \u00b7 v0.9.1 \u00b7 fd00::5 \u00b7 " + QStringLiteral("Has a web password: reset it from its own page, or remove it from the list"),
                          "AA:BB:CC:DD:EE:FF  Kitchen \u00b7 Touch display \u00b7 v1.2.0 \u00b7 192.168.1.20 \u00b7 "
                          "1.3.0 available \u00b7 offline"}));

    const Outcome json = f.run(QJsonObject{{QStringLiteral("command"), QStringLiteral("list-displays")},
                                           {QStringLiteral("json"), true}});
    QCOMPARE(json.lines.size(), 1);
    const QJsonObject all = QJsonDocument::fromJson(json.lines.at(0).toUtf8()).object();
    QCOMPARE(all.value(QStringLiteral("firmware")).toString(), QStringLiteral("1.3.0"));
    // The key has to be there with a null value: for a missing key value() gives undefined, and
    // isNull() is false for that.
    QVERIFY(all.value(QStringLiteral("firmware_oled")).isNull());
    // Index 1 is Kitchen, in the same order as the text lines.
    const QJsonObject kitchen = all.value(QStringLiteral("displays")).toArray().at(1).toObject();
    QCOMPARE(kitchen.value(QStringLiteral("update")).toBool(), true);
    QCOMPARE(kitchen.value(QStringLiteral("online")).toBool(), false);
    QCOMPARE(kitchen.value(QStringLiteral("board")).toString(), QStringLiteral("waveshare"));
}

void DisplayCommandsTest::updateFollowsTheDisplay()
{
    CommandFixture f;
    f.publish(DisplayBoard::waveshare, QStringLiteral("1.3.0"), image(DisplayBoard::waveshare));
    QVERIFY(f.check(f.store->releases()));
    // The upload goes to the address noted here and the port from the store's options, so loopback
    // leads it to the fake display.
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("127.0.0.1"));

    // The body of the error answer becomes the reason shown after "Failed:".
    f.display.answer("/update", 500, "flash write error");
    const Outcome failed = f.run(QStringLiteral("update-display"), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    QCOMPARE(failed.lines, (QStringList{"Updating\u2026", "Failed: flash write error"}));
    QCOMPARE(failed.code, 1);

    // A failed update does not keep the display busy, so the same command can run again at once.
    // The MAC is in lower case above and in upper case here, and both find the display. The
    // command ends with 0 once the display has taken the image; it does not wait for the new
    // version to be reported.
    f.display.answer("/update", 200);
    const Outcome done = f.run(QStringLiteral("update-display"), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    QCOMPARE(done.lines, (QStringList{"Updating\u2026", "Restarting\u2026"}));
    QCOMPARE(done.code, 0);
}

// The refusals share one fixture whose state builds up, so their order matters: the case without
// firmware has to come before publish(), and the busy case before the clock moves past the
// deadline.
void DisplayCommandsTest::updateRefusals()
{
    CommandFixture f;
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb:cc:dd:ee:ff"), QStringLiteral("127.0.0.1"));
    const QString mac = QStringLiteral("AA:BB:CC:DD:EE:FF");

    // No firmware has been downloaded at this point either, yet the answer is about the MAC
    // address: the display is looked up first.
    Outcome outcome = f.run(QStringLiteral("update-display"), QStringLiteral("12:34"));
    QCOMPARE(outcome.lines, QStringList{"No display with the MAC address 12:34 is known."});
    QCOMPARE(outcome.code, 1);

    outcome = f.run(QStringLiteral("update-display"), mac);
    QCOMPARE(outcome.lines, QStringList{"No Touch display firmware has been downloaded yet."});
    QCOMPARE(outcome.code, 1);

    f.publish(DisplayBoard::waveshare, QStringLiteral("1.2.0"), image(DisplayBoard::waveshare));
    QVERIFY(f.check(f.store->releases()));
    outcome = f.run(QStringLiteral("update-display"), mac);
    QCOMPARE(outcome.lines,
             QStringList{"Kitchen (AA:BB:CC:DD:EE:FF) already runs 1.2.0; the newest Touch display firmware is 1.2.0."});
    // Having nothing to do counts as success, unlike the refusals that end with 1.
    QCOMPARE(outcome.code, 0);

    // The display still runs the newest version, but the answer is that it is busy, so that test
    // comes before the comparison of versions.
    f.store->setActivity(mac, DisplayActivity::of(DisplayActivity::Kind::restarting));
    outcome = f.run(QStringLiteral("update-display"), mac);
    QCOMPARE(outcome.lines, QStringList{"Kitchen (AA:BB:CC:DD:EE:FF) is busy: Restarting\u2026"});
    QCOMPARE(outcome.code, 1);
    // None of the refusals so far may have sent a request to the display.
    QVERIFY(f.display.requests().isEmpty());

    // A display that never comes back with a new version is free again after the deadline.
    f.clock.advance(DisplayRegistry::restartConfirmSeconds);
    outcome = f.run(QStringLiteral("update-display"), mac);
    QCOMPARE(outcome.lines,
             QStringList{"Kitchen (AA:BB:CC:DD:EE:FF) already runs 1.2.0; the newest Touch display firmware is 1.2.0."});
    QCOMPARE(outcome.code, 0);
    QCOMPARE(f.run(QStringLiteral("list-displays")).lines,
             QStringList{"AA:BB:CC:DD:EE:FF  Kitchen \u00b7 Touch display \u00b7 v1.2.0 \u00b7 127.0.0.1 \u00b7 "
                         "Update not confirmed: the display still reports 1.2.0"});
}

void DisplayCommandsTest::updateAll()
{
    CommandFixture f;
    Outcome outcome = f.run(QStringLiteral("update-display"), QStringLiteral("all"));
    // An empty list is handled like a list in which every display is up to date, and ends with 0.
    QCOMPARE(outcome.lines, QStringList{"No display needs an update."});
    QCOMPARE(outcome.code, 0);

    f.publish(DisplayBoard::waveshare, QStringLiteral("1.3.0"), image(DisplayBoard::waveshare));
    QVERIFY(f.check(f.store->releases()));
    f.display.answer("/update", 200);
    // With 1.3.0 published, Kitchen at 1.2.0 is behind and gets the update. Hall already reports
    // 1.3.0, so it is skipped without a line of its own.
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb"), QStringLiteral("127.0.0.1"));
    f.store->noteDisplay(QStringLiteral("Hall;1.3.0;cc:dd"), QStringLiteral("127.0.0.1"));
    // The word is accepted in any case. Lines of an update for all displays begin with the name
    // and MAC, which a single update leaves out.
    outcome = f.run(QStringLiteral("update-display"), QStringLiteral("ALL"));
    QCOMPARE(outcome.lines, (QStringList{"Kitchen (AA:BB): Updating\u2026", "Kitchen (AA:BB): Restarting\u2026"}));
    QCOMPARE(outcome.code, 0);
}

void DisplayCommandsTest::resetAndRemove()
{
    CommandFixture f;
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb"), QStringLiteral("127.0.0.1"));
    f.store->noteDisplay(QStringLiteral("Hall;1.2.0;cc:dd"), QStringLiteral("127.0.0.1"));

    // A 401 is read as a web password on the display. The command ends with 1 and the entry stays
    // in the list, so the next reset still finds it.
    f.display.answer("/factory", 401);
    Outcome outcome = f.run(QStringLiteral("reset-display"), QStringLiteral("aa:bb"));
    QCOMPARE(outcome.lines, (QStringList{"Resetting\u2026", QStringLiteral("Has a web password: reset it from its own page, or remove it from the list")}));
    QCOMPARE(outcome.code, 1);

    f.display.answer("/factory", 200);
    outcome = f.run(QStringLiteral("reset-display"), QStringLiteral("aa:bb"));
    QCOMPARE(outcome.lines, (QStringList{"Resetting\u2026", "Reset to factory settings and removed from the list."}));
    QCOMPARE(outcome.code, 0);
    // The entry goes once the display has accepted the reset. The lookup uses upper case because
    // the registry stores MAC addresses that way.
    QVERIFY(!f.store->display(QStringLiteral("AA:BB")));

    outcome = f.run(QStringLiteral("remove-display"), QStringLiteral("cc:dd"));
    QCOMPARE(outcome.lines, QStringList{"Removed Hall (CC:DD) from the list."});
    QCOMPARE(outcome.code, 0);
    // The entry is already gone, so removing it a second time fails.
    outcome = f.run(QStringLiteral("remove-display"), QStringLiteral("cc:dd"));
    QCOMPARE(outcome.code, 1);
    QVERIFY(f.store->displays().isEmpty());
}

void DisplayCommandsTest::checkFirmware()
{
    CommandFixture f;
    f.publish(DisplayBoard::waveshare, QStringLiteral("1.3.0"), image(DisplayBoard::waveshare));
    // Nothing published for the OLED is no failure.
    Outcome outcome = f.run(QStringLiteral("check-firmware"));
    QCOMPARE(outcome.lines, (QStringList{"Checking\u2026", "Touch display: 1.3.0 \u00b7 OLED: nothing published yet"}));
    QCOMPARE(outcome.code, 0);

    // Only the OLED's manifest fails now. The touch display keeps its 1.3.0 in the summary, but
    // one failing board is enough for the code 1.
    f.website.answer(f.manifestPath(DisplayBoard::oled), 500);
    outcome = f.run(QStringLiteral("check-firmware"));
    QCOMPARE(outcome.lines.last(), QStringLiteral("Touch display: 1.3.0 \u00b7 OLED: website answered 500"));
    QCOMPARE(outcome.code, 1);
}

void DisplayCommandsTest::aGoneAskerIsNotAnswered()
{
    CommandFixture f;
    f.publish(DisplayBoard::waveshare, QStringLiteral("1.3.0"), image(DisplayBoard::waveshare));
    QVERIFY(f.check(f.store->releases()));
    f.store->noteDisplay(QStringLiteral("Kitchen;1.2.0;aa:bb"), QStringLiteral("127.0.0.1"));
    f.display.answer("/update", 200);
    QStringList lines;
    int calls = 0;
    // Stands for whoever asked. It is on the heap so that the test can destroy it while the upload
    // is still under way.
    auto context = std::make_unique<QObject>();
    f.commands->run(QJsonObject{{QStringLiteral("command"), QStringLiteral("update-display")},
                                {QStringLiteral("mac"), QStringLiteral("aa:bb")}},
                    context.get(), [&](const QString &line) { lines.append(line); }, [&](int) { ++calls; });
    // The first line arrives before run() returns: no event loop has turned since the call.
    QCOMPARE(lines, QStringList{"Updating\u2026"});
    context.reset();
    // The update goes on without whoever asked for it.
    QTRY_COMPARE_WITH_TIMEOUT(f.store->display(QStringLiteral("AA:BB"))->activity.text(), QStringLiteral("Restarting\u2026"), 20000);
    // By now the second line and the end would have been reported to a living context, as
    // updateFollowsTheDisplay() shows. Both counts staying put means that the callbacks were
    // dropped with it.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(calls, 0);
}

// The sockets and waits need an event loop but no window, so a core application is enough.
QTEST_GUILESS_MAIN(DisplayCommandsTest)
#include "tst_displaycommands.moc"
