// The Qt Bluetooth backend against a mocked BlueZ on a private system bus:
// adapter states, discovery, connect, reads, the credentials written in
// pieces, status notifications, and the ways a setup can end.

#include "bluezmock.h"
#include "displaysetup.h"
#include "qtblecentral.h"
#include "memorysecretstore.h"
#include "systembluez.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using Phase = DisplaySetup::Phase;
using State = BleCentral::State;
// An upper limit in milliseconds. The waits end as soon as their condition holds, so a large value
// costs time only when a test fails.
constexpr int waitMs = 20000;

const QString feed = QStringLiteral("http://192.168.1.5:8765");

// A setup on the real backend, recording each phase it goes through.
struct Setup {
    MemorySecretStore secrets;
    // Does not own the backend: the factory below keeps this pointer and hands ownership to the
    // DisplaySetup.
    QtBleCentral *central = nullptr;
    std::unique_ptr<DisplaySetup> setup;
    QStringList phases;

    // The callbacks capture this, so a Setup has to stay where it was built.
    Setup()
    {
        DisplaySetup::Dependencies deps;
        deps.makeCentral = [this] {
            auto made = std::make_unique<QtBleCentral>();
            central = made.get();
            return made;
        };
        // Passwords go to a store in memory, where a test can count the saves and see that a
        // failed setup saved none.
        deps.savePassword = [this](const QString &password, const QString &network) {
            secrets.saveWiFiPassword(password, network);
        };
        deps.feedAddress = [] { return feed; };
        setup = std::make_unique<DisplaySetup>(deps);
        // Connected before start(), so that no phase is missed. An entry is the name of the phase
        // and, if there is one, its text after a blank, such as "Joining Home (channel 6)".
        QObject::connect(setup.get(), &DisplaySetup::phaseChanged, setup.get(), [this] {
            phases << QString::fromLatin1(QMetaEnum::fromType<Phase>().valueToKey(int(setup->phase())))
                    + (setup->phaseText().isEmpty() ? QString() : QLatin1Char(' ') + setup->phaseText());
        });
        setup->start();
    }

    // Gives a copy of the entry, so it stays valid when the list changes while events are handled.
    std::optional<NearbyDisplay> nearby(const QString &id) const
    {
        for (const NearbyDisplay &display : setup->nearby()) {
            if (display.id == id)
                return display;
        }
        return std::nullopt;
    }

    // Waits until the display is heard and connects to it.
    bool connectTo(const QString &id)
    {
        if (!QTest::qWaitFor([&] { return nearby(id).has_value(); }, waitMs))
            return false;
        // Only starts the connection. True therefore means that the display was heard, and the
        // caller still has to wait for the phase it expects.
        setup->connect(*nearby(id));
        return true;
    }
};
} // namespace

class QtBleCentralTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void followsTheAdapter();
    void setsUpADisplay();
    void bluetoothOffEmptiesTheList();
    void displayCannotJoin();
    void linkDropsMidWrite();
    void connectionRefused();

private:
    std::unique_ptr<SystemBluez> m_bluez;
    // Points into m_bluez and is valid only as long as that exists.
    BluezMock *m_mock = nullptr;
};

// Skipping here skips all tests of the class, so a machine that cannot run the mocked service
// reports the reason and no failures.
void QtBleCentralTest::initTestCase()
{
    m_bluez = std::make_unique<SystemBluez>();
    m_mock = m_bluez->mock();
    if (!m_mock)
        QSKIP(qPrintable(m_bluez->whyNot()));
}

void QtBleCentralTest::cleanupTestCase()
{
    m_mock = nullptr;
    m_bluez.reset();
}

// Has to stay the first test: slots run in the order of their declaration, and the later ones use
// the adapter that this one adds and leaves switched on.
void QtBleCentralTest::followsTheAdapter()
{
    QtBleCentral central;
    QTRY_COMPARE_WITH_TIMEOUT(central.state(), State::Unsupported, waitMs); // no adapter yet
    m_mock->addAdapter();
    QTRY_COMPARE_WITH_TIMEOUT(central.state(), State::PoweredOn, waitMs);
    // An adapter that is switched off is told apart from a missing one: PoweredOff here,
    // Unsupported once it is removed.
    m_mock->setPowered(false);
    QTRY_COMPARE_WITH_TIMEOUT(central.state(), State::PoweredOff, waitMs);
    m_mock->setPowered(true);
    QTRY_COMPARE_WITH_TIMEOUT(central.state(), State::PoweredOn, waitMs);
    m_mock->removeAdapter();
    QTRY_COMPARE_WITH_TIMEOUT(central.state(), State::Unsupported, waitMs);
    m_mock->addAdapter();
    QTRY_COMPARE_WITH_TIMEOUT(central.state(), State::PoweredOn, waitMs);
}

// The whole way of a setup that works: the display is found, connected, read, sent the credentials
// in two pieces, reported as joined and let go.
void QtBleCentralTest::setsUpADisplay()
{
    const QString id = QStringLiteral("AA:BB:CC:DD:A1:B2");
    m_mock->addDisplay(id, QStringLiteral("Lumasong A1B2"), -52, QStringLiteral("join"), 100);
    Setup s;
    QTRY_VERIFY_WITH_TIMEOUT(s.nearby(id).has_value(), waitMs);
    QCOMPARE(s.setup->rssi(id), std::optional<int>(-52));
    QCOMPARE(s.nearby(id)->name, QStringLiteral("Lumasong A1B2"));

    // Every advertisement counts, also a repeated one.
    m_mock->advertise(id, -40);
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->rssi(id), std::optional<int>(-40), waitMs);

    s.setup->connect(*s.nearby(id));
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->phase(), Phase::Form, waitMs);
    // The details are waited for one by one, as they are read over the link and need not be
    // complete when the form appears.
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->targetInfo(), QStringLiteral("Lumasong A1B2 · firmware 1.3.0"), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->networks().size(), 2, waitMs);
    QCOMPARE(s.setup->networks().at(0), (WiFiNetwork{QStringLiteral("Home"), -48, true}));
    QCOMPARE(s.setup->networks().at(1), (WiFiNetwork{QStringLiteral("Cafe"), -71, false}));

    const QString password = QStringLiteral("correct horse battery staple, long enough for two pieces");
    s.setup->send(QStringLiteral("Home"), password, feed);
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->phase(), Phase::Done, waitMs);
    // The full list in order, so a skipped, repeated or extra phase fails the test.
    QCOMPARE(s.phases, (QStringList{"Connecting", "Form", "Joining Home", "Joining Home (channel 6)",
                                    "Done kitchen.local (192.168.1.40)"}));

    // The display put the pieces together again: the link's MTU of 100 less
    // the write header makes pieces of 97 bytes.
    const QString message = QStringLiteral("{\"feed\":\"http://192.168.1.5:8765\",\"pass\":\"") + password
        + QStringLiteral("\",\"ssid\":\"Home\"}\n");
    QCOMPARE(m_mock->received(id), message);
    const QList<int> pieces = m_mock->pieces(id);
    // The message has 115 bytes with this password, so the pieces are 97 and 18. A password
    // shorter by 18 or more would fit in one piece and leave the splitting untested.
    QCOMPARE(pieces, (QList<int>{97, int(message.size()) - 97}));
    // Saved exactly once, together with the name of the network it belongs to.
    QCOMPARE(s.secrets.saves, (QList<QPair<QString, QString>>{{password, "Home"}}));

    // A second later the display is let go.
    QTRY_VERIFY_WITH_TIMEOUT(!m_mock->isConnected(id), waitMs);
    // Letting the display go is part of a finished setup and must not be reported as a lost
    // connection.
    QCOMPARE(s.setup->phase(), Phase::Done);
}

void QtBleCentralTest::bluetoothOffEmptiesTheList()
{
    const QString id = QStringLiteral("AA:BB:CC:DD:0F:F0");
    m_mock->addDisplay(id, QStringLiteral("Lumasong 0FF0"), -60, QStringLiteral("manual"));
    Setup s;
    QVERIFY(s.connectTo(id));
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->phase(), Phase::Form, waitMs);

    // Switched off: the connection is lost, whether or not BlueZ says so.
    m_mock->setPowered(false);
    QTRY_VERIFY_WITH_TIMEOUT(s.setup->bluetoothProblem().has_value(), waitMs);
    QCOMPARE(*s.setup->bluetoothProblem(),
             QStringLiteral("Bluetooth is off. Turn it on in the system settings or with \"bluetoothctl power on\" to "
                            "find new displays."));
    // Checked without waiting: by the time the problem is reported, the list is already empty.
    QVERIFY(s.setup->nearby().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->phase(), Phase::Pick, waitMs);
    QCOMPARE(s.setup->problem().value_or(QString()), QStringLiteral("Lost the Bluetooth connection to the display."));

    // On again: the problem clears and the display is found again.
    m_mock->setPowered(true);
    QTRY_VERIFY_WITH_TIMEOUT(s.nearby(id).has_value(), waitMs);
    QVERIFY(!s.setup->bluetoothProblem());
}

void QtBleCentralTest::displayCannotJoin()
{
    const QString id = QStringLiteral("AA:BB:CC:DD:FA:11");
    m_mock->addDisplay(id, QStringLiteral("Lumasong FA11"), -60, QStringLiteral("fail"));
    Setup s;
    QVERIFY(s.connectTo(id));
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->phase(), Phase::Form, waitMs);
    s.setup->send(QStringLiteral("Home"), QStringLiteral("wrong horse"), feed);
    // Waits for the problem and not for a phase, because the setup was already in Form before the
    // credentials were sent.
    QTRY_VERIFY_WITH_TIMEOUT(s.setup->problem().has_value(), waitMs);
    QCOMPARE(*s.setup->problem(),
             QStringLiteral("Wrong password. It is back in setup mode: check the password and try again."));
    QCOMPARE(s.setup->phase(), Phase::Form);
    QVERIFY(s.phases.contains(QStringLiteral("Joining Home (channel 6)")));
    // A password is saved only after the display has joined, so a wrong one is never kept.
    QVERIFY(s.secrets.saves.isEmpty());
    // The link stays open, so another password can be sent without connecting again.
    QVERIFY(m_mock->isConnected(id));

    // Going back lets the display go.
    s.setup->backToPick();
    QTRY_VERIFY_WITH_TIMEOUT(!m_mock->isConnected(id), waitMs);
}

// The link goes away while the credentials are being written. The setup has to return to the list
// with a problem and must not wait for a status that can no longer come.
void QtBleCentralTest::linkDropsMidWrite()
{
    const QString id = QStringLiteral("AA:BB:CC:DD:D7:09");
    m_mock->addDisplay(id, QStringLiteral("Lumasong D709"), -60, QStringLiteral("drop"), 23);
    Setup s;
    QVERIFY(s.connectTo(id));
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->phase(), Phase::Form, waitMs);
    s.setup->send(QStringLiteral("Home"), QStringLiteral("correct horse battery"), feed);
    QTRY_COMPARE_WITH_TIMEOUT(s.setup->phase(), Phase::Pick, waitMs);
    QCOMPARE(s.setup->problem().value_or(QString()),
             QStringLiteral("Lost the Bluetooth connection while the display was joining. If it does not show up "
                            "under Displays in a minute, try again."));
    QVERIFY(!s.setup->target());
    // Pieces of 20 bytes (MTU 23); the link went at the second.
    QCOMPARE(m_mock->pieces(id), (QList<int>{20, 20}));
    QVERIFY(s.secrets.saves.isEmpty());
}

void QtBleCentralTest::connectionRefused()
{
    const QString id = QStringLiteral("AA:BB:CC:DD:0E:EF");
    m_mock->addDisplay(id, QStringLiteral("Lumasong 0EEF"), -60, QStringLiteral("refuse"));
    Setup s;
    QVERIFY(s.connectTo(id));
    QTRY_VERIFY_WITH_TIMEOUT(s.setup->problem().has_value(), waitMs);
    // Only the start is fixed, as the reason after it comes from the Bluetooth side.
    QVERIFY2(s.setup->problem()->startsWith(QLatin1String("Could not connect: ")), qPrintable(*s.setup->problem()));
    QCOMPARE(s.setup->phase(), Phase::Pick);
}

QTEST_GUILESS_MAIN(QtBleCentralTest)
#include "tst_qtblecentral.moc"
