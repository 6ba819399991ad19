// "lumasong --setup-display" end to end: the binary in its own process against
// a mocked BlueZ on a private system bus, and without BlueZ.

#include "bluezmock.h"
#include "filesecretstore.h"
#include "lumasongprocess.h"
#include "privatebus.h"

#include <QTest>

namespace {
// Runs the real binary with --setup-display as a child process and compares its exit code and its
// two output streams with exact text. initTestCase starts one private system bus and a BlueZ mock
// with two displays on it, which the later cases share; withoutBluez and bluezRefusesThisUser
// bring buses of their own. Each run goes through runCommand, which points the child at a bus by
// environment variable and hands back a Result. Qt Test runs the slots in the order declared, and
// that matters: the last case adds a third display, which would break the exact list in
// listsTheDisplaysNearby if it came earlier.
constexpr int runMs = 90000;

// Compared whole with the trimmed standard error in the four rows of withoutBluez, so it carries
// no newline and has to follow any change of wording in the program.
const QString noBluez = QStringLiteral(
    "The Bluetooth service (BlueZ) is not running. Start it with \"sudo systemctl start bluetooth\" to find new "
    "displays.");

// A code of -1 means the process did not start, ran past runMs or crashed. The cases expect 0, 1
// or 2, so none of these can pass for a real answer.
struct Result {
    int code = -1;
    QString out;
    QString err;
    std::unique_ptr<LumasongProcess> app; // its folders, for a look afterwards
};

// The LumasongProcess supplies only settings, environment and folders here; its start() is not
// called, and the command runs in a separate QProcess. A port of 0 leaves the setting unwritten.
Result runCommand(const QStringList &args, const QByteArray &input, const QString &systemBus, int port = 0)
{
    Result result;
    result.app = std::make_unique<LumasongProcess>();
    if (port)
        result.app->setSetting(QStringLiteral("port"), port);
    QProcessEnvironment env = result.app->environment();
    // Without this the child would look for BlueZ on the machine's own system bus and could find
    // real displays.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus);
    // Qt Bluetooth takes the BlueZ version from this variable when it is set, so the result does
    // not hang on what is installed on the machine.
    env.insert(QStringLiteral("BLUETOOTH_FORCE_DBUS_LE_VERSION"), QStringLiteral("5.66"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LUMASONG_BINARY), QStringList{QStringLiteral("--setup-display")} + args);
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    // Closes standard input once the buffered bytes are written, so a command that reads to the
    // end of its input is not left waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(runMs)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // After a crash exitCode() has no meaning, so it is replaced by -1.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
} // namespace

class SetupDisplayE2ETest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void withoutBluez_data();
    void withoutBluez();
    void bluezRefusesThisUser();
    void listsTheDisplaysNearby();
    void setsUpADisplay();
    void reportsWhyADisplayCouldNotJoin();
    void commandLineMistakes_data();
    void commandLineMistakes();
    void peerTextIsPrintedWithoutControlCharacters();

private:
    // The mock is built on this bus, so the bus is declared first: members are destroyed in
    // reverse order and the mock goes before it. cleanupTestCase keeps the same order.
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<BluezMock> m_mock;
};

void SetupDisplayE2ETest::initTestCase()
{
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY(m_bus->isRunning());
    m_mock = std::make_unique<BluezMock>(*m_bus);
    // A skip in initTestCase makes Qt Test skip the remaining cases of the class as well.
    if (!m_mock->isRunning())
        QSKIP(qPrintable(m_mock->whyNot()));
    m_mock->addAdapter();
    // Name, address and signal come back in the expected texts: -52 is printed as "-52 dBm". The
    // last word picks how the mock answers a setup, here by joining.
    m_mock->addDisplay(QStringLiteral("AA:BB:CC:DD:A1:B2"), QStringLiteral("Lumasong A1B2"), -52, QStringLiteral("join"));
    m_mock->addDisplay(QStringLiteral("AA:BB:CC:DD:FA:11"), QStringLiteral("Lumasong FA11"), -67, QStringLiteral("fail"),
                       185);
}

void SetupDisplayE2ETest::cleanupTestCase()
{
    m_mock.reset();
    m_bus.reset();
}

// Crosses two kinds of missing BlueZ with two commands. The 600 seconds are longer than runMs: a
// run that listened to the end would be killed after 90 seconds and give -1 instead of 1.
void SetupDisplayE2ETest::withoutBluez_data()
{
    QTest::addColumn<bool>("emptyBus");
    QTest::addColumn<QStringList>("args");

    // Listening for ten minutes would show: the answer comes at once.
    const QStringList list{QStringLiteral("--scan-seconds"), QStringLiteral("600")};
    const QStringList setup{QStringLiteral("Lumasong A1B2"), QStringLiteral("--ssid"), QStringLiteral("Home"),
                            QStringLiteral("--scan-seconds"), QStringLiteral("600")};
    QTest::addRow("no system bus, listing") << false << list;
    QTest::addRow("no system bus, setting up") << false << setup;
    QTest::addRow("a bus without BlueZ, listing") << true << list;
    QTest::addRow("a bus without BlueZ, setting up") << true << setup;
}

void SetupDisplayE2ETest::withoutBluez()
{
    QFETCH(bool, emptyBus);
    QFETCH(QStringList, args);

    PrivateBus empty;
    QVERIFY(empty.isRunning());
    const QString address = emptyBus ? empty.address() : QStringLiteral("unix:path=/nonexistent/lumasong-test-bus");
    const Result result = runCommand(args, "correct horse battery\n", address);
    QCOMPARE(result.code, 1);
    QCOMPARE(result.err.trimmed(), noBluez);
    // Nothing on standard output means that not even a "Connecting to" line came before the error.
    QVERIFY(result.out.isEmpty());
}

void SetupDisplayE2ETest::bluezRefusesThisUser()
{
    // A bus whose policy keeps this user from talking to BlueZ, as on
    // systems that admit only the bluetooth group.
    PrivateBus strict(true, QStringLiteral("    <deny send_destination=\"org.bluez\"/>\n"));
    QVERIFY(strict.isRunning());
    BluezMock mock(strict);
    // A failure rather than a skip: initTestCase has already shown that the mock can run here.
    QVERIFY2(mock.isRunning(), qPrintable(mock.whyNot()));
    const Result result = runCommand({QStringLiteral("--scan-seconds"), QStringLiteral("600")}, {}, strict.address());
    QCOMPARE(result.code, 1);
    QCOMPARE(result.err.trimmed(), QStringLiteral("Lumasong may not use Bluetooth. Add your user to the \"bluetooth\" "
                                                  "group (sudo usermod -aG bluetooth $USER) and log in again."));
}

void SetupDisplayE2ETest::listsTheDisplaysNearby()
{
    const Result result = runCommand({QStringLiteral("--scan-seconds"), QStringLiteral("2")}, {}, m_bus->address());
    // The comparison below is of the whole output, one tab-separated line for each display, so it
    // holds only while the shared mock has just the two from initTestCase.
    QCOMPARE(result.code, 0);
    QCOMPARE(result.out, QStringLiteral("Lumasong A1B2\tAA:BB:CC:DD:A1:B2\t-52 dBm\n"
                                        "Lumasong FA11\tAA:BB:CC:DD:FA:11\t-67 dBm\n"));
}

void SetupDisplayE2ETest::setsUpADisplay()
{
    const QString id = QStringLiteral("AA:BB:CC:DD:A1:B2");
    // The spaces around the network name are deliberate: the output, the data sent and the saved
    // password all have to use "Home".
    const Result result = runCommand({QStringLiteral("Lumasong A1B2"), QStringLiteral("--ssid"), QStringLiteral(" Home ")},
                                     "correct horse battery\n", m_bus->address(), 9876);
    QCOMPARE(result.code, 0);
    QCOMPARE(result.out, QStringLiteral("Connecting to Lumasong A1B2 (AA:BB:CC:DD:A1:B2)…\n"
                                        "Connected. Sending the settings for Home…\n"
                                        "The display is joining Home…\n"
                                        "The display is joining Home (channel 6)…\n"
                                        "Lumasong A1B2 (AA:BB:CC:DD:A1:B2) is on your network: kitchen.local "
                                        "(192.168.1.40)\n"));
    // The password came from standard input; the feed is this machine's on the configured port.
    const QString received = m_mock->received(id);
    // Only the end of the message is fixed text. The feed address before it depends on the
    // machine, so the next check matches it by pattern and pins just the port, 9876.
    QVERIFY2(received.contains(QLatin1String("\"pass\":\"correct horse battery\",\"ssid\":\"Home\"}\n")),
             qPrintable(received));
    QVERIFY2(received.contains(QRegularExpression(QStringLiteral("\"feed\":\"http://[^\"]+:9876\""))), qPrintable(received));
    // Saved once the display had joined, in the store the app uses (here the
    // file, as the test has no keyring).
    FileSecretStore secrets(result.app->dataDir() + QStringLiteral("/secrets.json"));
    QCOMPARE(secrets.loadWiFiPassword(QStringLiteral("Home")), std::optional<QString>(QStringLiteral("correct horse battery")));
    // The display was let go before the command ended.
    QVERIFY(!m_mock->isConnected(id));
}

void SetupDisplayE2ETest::reportsWhyADisplayCouldNotJoin()
{
    const QString id = QStringLiteral("AA:BB:CC:DD:FA:11");
    // The display is named by its address in lower case, while the output shows it in upper case,
    // so the lookup has to ignore case.
    const Result result = runCommand({QStringLiteral("aa:bb:cc:dd:fa:11"), QStringLiteral("--ssid"), QStringLiteral("Home"),
                                      QStringLiteral("--feed"), QStringLiteral("http://10.0.0.2:8765")},
                                     "wrong horse\n", m_bus->address());
    QCOMPARE(result.code, 1);
    QCOMPARE(result.err, QStringLiteral("Wrong password. It is back in setup mode: check the password and try again.\n"));
    QVERIFY(result.out.startsWith(QStringLiteral("Connecting to Lumasong FA11 (AA:BB:CC:DD:FA:11)…\n")));
    // With --feed given no part depends on the machine, so the whole message can be compared. It
    // is 67 bytes with its newline, well below the 180 of one piece.
    QCOMPARE(m_mock->received(id),
             QStringLiteral("{\"feed\":\"http://10.0.0.2:8765\",\"pass\":\"wrong horse\",\"ssid\":\"Home\"}") + QLatin1Char('\n'));
    // One piece: the link's MTU of 185 allows 182, and pieces stop at 180.
    QCOMPARE(m_mock->pieces(id), QList<int>{int(m_mock->received(id).toUtf8().size())});
    FileSecretStore secrets(result.app->dataDir() + QStringLiteral("/secrets.json"));
    // The counterpart of setsUpADisplay: a password the display could not join with must not be
    // stored.
    QCOMPARE(secrets.loadWiFiPassword(QStringLiteral("Home")), std::nullopt);
    QVERIFY(!m_mock->isConnected(id));
}

// Code 2 stands for arguments or input refused, 1 for a valid command that failed. A bare literal
// streamed into a row becomes a QString, so the input column needs an explicit QByteArray.
void SetupDisplayE2ETest::commandLineMistakes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::addRow("network without a display") << QStringList{"--ssid", "Home"} << QByteArray() << 2
                                               << "lumasong: Set up a display with: lumasong --setup-display <name or "
                                                  "address> --ssid <network>\nTry 'lumasong --help'.";
    QTest::addRow("display without a network") << QStringList{"Lumasong A1B2"} << QByteArray() << 2
                                               << "lumasong: Set up a display with: lumasong --setup-display <name or "
                                                  "address> --ssid <network>\nTry 'lumasong --help'.";
    QTest::addRow("two displays") << QStringList{"A", "B", "--ssid", "Home"} << QByteArray() << 2
                                  << "lumasong: Name one display (its name or address) after --setup-display.\n"
                                     "Try 'lumasong --help'.";
    // "short" has 5 characters without its newline, under the minimum of 8.
    QTest::addRow("password too short") << QStringList{"Lumasong A1B2", "--ssid", "Home"} << QByteArray("short\n") << 2
                                        << "A WiFi password has at least 8 characters; give none for an open network.";
    // The arguments are valid here, so the command does scan; one second keeps the row quick.
    QTest::addRow("no such display") << QStringList{"Nowhere", "--ssid", "Home", "--scan-seconds", "1"}
                                     << QByteArray("correct horse battery\n") << 1
                                     << "No display in setup mode called Nowhere was found nearby.";
}

void SetupDisplayE2ETest::commandLineMistakes()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QString, message);

    const Result result = runCommand(args, input, m_bus->address());
    QCOMPARE(result.code, code);
    QCOMPARE(result.err.trimmed(), message);
}

// A display may call itself, and report, anything: what it wrote reaches the
// terminal without the escape sequences that would retitle or clear it.
void SetupDisplayE2ETest::peerTextIsPrintedWithoutControlCharacters()
{
    const QString id = QStringLiteral("AA:BB:CC:DD:BA:D0");
    m_mock->addDisplay(id, QStringLiteral("Lumasong \x1b]0;pwned\x07\x1b[2JBAD0"), -40, QStringLiteral("hostile"), 185);
    // Other_Control covers escape and bell, and also delete and the range 0x80 to 0x9F. Newline
    // and tab are let through because the command prints them itself.
    const auto controls = [](const QString &text) {
        for (const QChar c : text) {
            if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
                return true;
        }
        return false;
    };

    const Result list = runCommand({QStringLiteral("--scan-seconds"), QStringLiteral("2")}, {}, m_bus->address());
    QCOMPARE(list.code, 0);
    // Looks for the address, since the name is printed in a changed form that this test does not
    // pin down.
    QVERIFY2(list.out.contains(id), qPrintable(list.out));
    QVERIFY2(!controls(list.out) && !controls(list.err), qPrintable(list.out + list.err));

    const Result setup = runCommand({id, QStringLiteral("--ssid"), QStringLiteral("Home")}, "correct horse battery\n",
                                    m_bus->address());
    QVERIFY2(setup.out.contains(QStringLiteral("is on your network: kitchen")), qPrintable(setup.out + setup.err));
    QVERIFY2(setup.out.contains(QStringLiteral("(channel 6)")), qPrintable(setup.out));
    QVERIFY2(!controls(setup.out) && !controls(setup.err), qPrintable(setup.out + setup.err));
    // Checked last, so that a failed setup is first reported by the checks above, which show the
    // output.
    QCOMPARE(setup.code, 0);
}

QTEST_GUILESS_MAIN(SetupDisplayE2ETest)
#include "tst_setupdisplay_e2e.moc"
