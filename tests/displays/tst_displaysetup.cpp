// The setup's phases, timers and texts, driven through a scripted central on
// a manual clock.

#include "secrettext.h"
#include "setuprig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
using State = BleCentral::State;
using Phase = DisplaySetup::Phase;

using SetupRigIds::kitchenId;
using SetupRigIds::deskId;

// Used for a loss while connecting or in the form; a loss while joining has a longer text of its
// own.
const QString lostText = QStringLiteral("Lost the Bluetooth connection to the display.");
// Starts with a space because it is appended to the display's own message, as in "Wrong password."
// followed by this.
const QString backInSetup = QStringLiteral(" It is back in setup mode: check the password and try again.");

// Where a table row starts; bring() leads a fresh rig there. FormAfterFailure is the form with the
// problem of a failed join still showing, which lets rows check whether an event clears or keeps
// it.
enum class From { Pick, Connecting, Form, FormAfterFailure, Joining, Done };
// The single thing that happens in a table row, carried out by apply(). Only AnswerAlmostDue and
// AnswerDue read the row's answerSeconds.
enum class Event {
    Connect,
    CharacteristicsFound,
    AnswerAlmostDue,
    AnswerDue,
    ConnectFailed,
    ConnectFailedSilently,
    ServiceMissing,
    ServiceDiscoveryFailed,
    CharacteristicsMissing,
    Send,
    StatusConnecting,
    StatusConnectingPlain,
    StatusConnected,
    StatusConnectedNoName,
    StatusFailed,
    StatusFailedPlain,
    WriteError,
    ConnectionLost,
    BackToPick,
};

void bring(SetupRig &rig, From from)
{
    switch (from) {
    case From::Pick:
        // Being heard is enough for this start, and it is needed: connect() ignores a display that
        // is not in the nearby list.
        rig.hear(kitchenId, QStringLiteral("Lumasong A1B2"));
        break;
    case From::Connecting:
        rig.toConnecting();
        break;
    case From::Form:
        rig.toForm();
        break;
    case From::FormAfterFailure:
        rig.toFormAfterFailure();
        break;
    case From::Joining:
        rig.toJoining();
        break;
    case From::Done:
        rig.toDone();
        break;
    }
}

// Plays either the user, by calling the setup, or the Bluetooth side, by emitting the central's
// signals. Nothing waits in real time, since time-outs come from moving the manual clock.
void apply(SetupRig &rig, Event event, double answerSeconds)
{
    FakeBleCentral &central = *rig.central;
    switch (event) {
    case Event::Connect:
        rig.setup->connect({kitchenId, QStringLiteral("Lumasong A1B2")});
        break;
    case Event::CharacteristicsFound:
        // The three answers must come in this order, because each one prompts the next request:
        // connected asks for services, services for characteristics. Credentials and status are
        // enough to reach the form; info and networks are optional.
        Q_EMIT central.connected(kitchenId);
        Q_EMIT central.servicesDiscovered(kitchenId, {DisplaySetup::serviceUuid}, {});
        Q_EMIT central.characteristicsDiscovered(kitchenId, DisplaySetup::serviceUuid,
                                                 {DisplaySetup::credentialsUuid, DisplaySetup::statusUuid}, {});
        break;
    case Event::AnswerAlmostDue:
        // Just short of the limit: for 15.0 the clock moves 14.9 s. Together with AnswerDue this
        // pins the time-out from both sides.
        rig.clock.advance(answerSeconds - 0.1);
        break;
    case Event::AnswerDue:
        rig.clock.advance(answerSeconds);
        break;
    case Event::ConnectFailed:
        Q_EMIT central.connectFailed(kitchenId, QStringLiteral("Connection timed out"));
        break;
    case Event::ConnectFailedSilently:
        // An empty reason, for which the setup has to supply its own words.
        Q_EMIT central.connectFailed(kitchenId, {});
        break;
    case Event::ServiceMissing:
        Q_EMIT central.connected(kitchenId);
        // Discovery succeeds here but finds only some other service, unlike the next case, where
        // it fails with an error. Both are expected to end in the same text.
        Q_EMIT central.servicesDiscovered(kitchenId, {QUuid(QStringLiteral("0000180f-0000-1000-8000-00805f9b34fb"))}, {});
        break;
    case Event::ServiceDiscoveryFailed:
        Q_EMIT central.connected(kitchenId);
        Q_EMIT central.servicesDiscovered(kitchenId, {}, QStringLiteral("Unknown Error"));
        break;
    case Event::CharacteristicsMissing:
        Q_EMIT central.connected(kitchenId);
        Q_EMIT central.servicesDiscovered(kitchenId, {DisplaySetup::serviceUuid}, {});
        // Info and credentials are there but status is not. The display's answers arrive through
        // status, so setup cannot go on without it.
        Q_EMIT central.characteristicsDiscovered(kitchenId, DisplaySetup::serviceUuid,
                                                 {DisplaySetup::infoUuid, DisplaySetup::credentialsUuid}, {});
        break;
    case Event::Send:
        rig.setup->send(QStringLiteral("Home"), QStringLiteral("correct horse"), QStringLiteral("http://h:1"));
        break;
    case Event::StatusConnecting:
        // The j delimiter is needed because the message contains a closing bracket followed by a
        // quote, which would end a plain raw string early.
        rig.status(R"j({"state":"connecting","msg":"Joining Home (channel 6)"})j");
        break;
    case Event::StatusConnectingPlain:
        rig.status(R"({"state":"connecting","msg":""})");
        break;
    case Event::StatusConnected:
        rig.status(R"({"state":"connected","name":"kitchen","ip":"192.168.1.40"})");
        break;
    case Event::StatusConnectedNoName:
        rig.status(R"({"state":"connected","ip":"192.168.1.40"})");
        break;
    case Event::StatusFailed:
        rig.status(R"({"state":"failed","msg":"Wrong password."})");
        break;
    case Event::StatusFailedPlain:
        rig.status(R"({"state":"failed"})");
        break;
    case Event::WriteError:
        // The last argument is the error; a text there marks the write as refused.
        Q_EMIT central.valueWritten(kitchenId, DisplaySetup::credentialsUuid, QStringLiteral("the display did not accept the data"));
        break;
    case Event::ConnectionLost:
        Q_EMIT central.disconnected(kitchenId, {});
        break;
    case Event::BackToPick:
        rig.setup->backToPick();
        break;
    }
}
} // namespace

// A function ending in _data supplies the rows for the test of the same name. Each test that needs
// a rig builds its own, so no phase, clock or recorded call carries over between tests or rows.
class DisplaySetupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phaseTable_data();
    void phaseTable();
    void bluetoothStates_data();
    void bluetoothStates();
    void nearbyListAndPrune();
    void recentlyResetAndDismissed();
    void connectAsksForTheSetupCharacteristics();
    void networksAndInfo_data();
    void networksAndInfo();
    void credentialsGoOutInPieces_data();
    void credentialsGoOutInPieces();
    void credentialsAreWrittenAsQtWritesJson_data();
    void credentialsAreWrittenAsQtWritesJson();
    void keptSecretsAreCopiesOfTheirOwn();
    void scanningStatusRereadsNetworks();
    void passwordSavedOnlyWhenJoined_data();
    void passwordSavedOnlyWhenJoined();
    void delayedDisconnectLeavesANewConnectionAlone();
    void lostConnectionStopsTheAnswerTimer();
};

// Each row names a start, one event and the state expected right after it: phase, phase text,
// problem and whether the central is scanning. The values must follow the order of the columns,
// and phaseTable() fetches them by column name and type.
void DisplaySetupTest::phaseTable_data()
{
    QTest::addColumn<From>("from");
    QTest::addColumn<Event>("event");
    QTest::addColumn<double>("answerSeconds");
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem"); // "" for none
    QTest::addColumn<bool>("scanning");

    // The display's message and the hint together form one problem text.
    const QString failedProblem = QStringLiteral("Wrong password.") + backInSetup;
    const QString silentConnect = QStringLiteral("The display did not answer over Bluetooth. Is it still in setup mode?");
    const QString silentJoin = QStringLiteral("No answer from the display. Check that it shows the setup screen and try again.");
    const QString lostJoining = QStringLiteral(
        "Lost the Bluetooth connection while the display was joining. If it does not show up under Displays in a "
        "minute, try again.");

    // Connecting stops the scan, hence false in the last column here and in the rows that stay on
    // a connection.
    QTest::addRow("connect from pick") << From::Pick << Event::Connect << 0.0 << Phase::Connecting << "" << "" << false;
    QTest::addRow("connect clears the problem")
        << From::FormAfterFailure << Event::Connect << 0.0 << Phase::Connecting << "" << "" << false;
    QTest::addRow("connect again when done") << From::Done << Event::Connect << 0.0 << Phase::Connecting << "" << "" << false;
    QTest::addRow("characteristics found") << From::Connecting << Event::CharacteristicsFound << 0.0 << Phase::Form << ""
                                           << "" << false;
    // The clock moves 14.9 s, so the attempt still stands; the next row moves it the full 15 s and
    // the setup gives up, returns to pick and scans again.
    QTest::addRow("connecting, 0.1 s before the answer time-out")
        << From::Connecting << Event::AnswerAlmostDue << 15.0 << Phase::Connecting << "" << "" << false;
    QTest::addRow("connecting, answer time-out")
        << From::Connecting << Event::AnswerDue << 15.0 << Phase::Pick << "" << silentConnect << true;
    QTest::addRow("connection failed") << From::Connecting << Event::ConnectFailed << 0.0 << Phase::Pick << ""
                                       << "Could not connect: Connection timed out" << true;
    // Without a reason from the central, "unknown error" takes its place after the same opening
    // words.
    QTest::addRow("connection failed without a reason") << From::Connecting << Event::ConnectFailedSilently << 0.0
                                                        << Phase::Pick << "" << "Could not connect: unknown error" << true;
    QTest::addRow("setup service missing") << From::Connecting << Event::ServiceMissing << 0.0 << Phase::Pick << ""
                                           << "This does not look like a Lumasong display." << true;
    QTest::addRow("service discovery failed") << From::Connecting << Event::ServiceDiscoveryFailed << 0.0 << Phase::Pick
                                              << "" << "This does not look like a Lumasong display." << true;
    QTest::addRow("status characteristic missing")
        << From::Connecting << Event::CharacteristicsMissing << 0.0 << Phase::Pick << ""
        << "This display's firmware does not offer Bluetooth setup." << true;
    // Reaching the form must stop the connect timer. If it did not, 15 s spent typing a password
    // would throw the user back to pick.
    QTest::addRow("no answer time-out once in the form")
        << From::Form << Event::AnswerDue << 15.0 << Phase::Form << "" << "" << false;
    // Until the display sends a message of its own, the phase text while joining is the name of
    // the network.
    QTest::addRow("send") << From::Form << Event::Send << 0.0 << Phase::Joining << "Home" << "" << false;
    QTest::addRow("send clears the problem") << From::FormAfterFailure << Event::Send << 0.0 << Phase::Joining << "Home"
                                             << "" << false;
    QTest::addRow("send without a connection") << From::Pick << Event::Send << 0.0 << Phase::Pick << ""
                                               << "Not connected to the display any more." << true;
    // Send does not read the 15.0. The attempt is given up at once, since there is no known
    // characteristic to write to yet.
    QTest::addRow("send before the characteristics are known")
        << From::Connecting << Event::Send << 15.0 << Phase::Pick << "" << "Not connected to the display any more." << true;
    // AnswerDue merely moves the clock here. One second after joining, the connection is released
    // and scanning resumes, while phase and address stay on show.
    QTest::addRow("done: let go and scanning a second later")
        << From::Done << Event::AnswerDue << 1.0 << Phase::Done << "kitchen.local (192.168.1.40)" << "" << true;
    QTest::addRow("status connecting with a message") << From::Joining << Event::StatusConnecting << 0.0 << Phase::Joining
                                                      << "Joining Home (channel 6)" << "" << false;
    // An empty message does not blank the text; the network name remains.
    QTest::addRow("status connecting without a message")
        << From::Joining << Event::StatusConnectingPlain << 0.0 << Phase::Joining << "Home" << "" << false;
    // No send comes before this: a display that reports "connecting" by itself moves the form to
    // joining. Only connect and send clear an earlier problem, a status does not.
    QTest::addRow("status connecting keeps the problem") << From::FormAfterFailure << Event::StatusConnecting << 0.0
                                                         << Phase::Joining << "Joining Home (channel 6)" << failedProblem
                                                         << false;
    // The name "kitchen" becomes "kitchen.local" with the address in brackets; without a name, as
    // in the next row, the bare address is shown.
    QTest::addRow("status connected") << From::Joining << Event::StatusConnected << 0.0 << Phase::Done
                                      << "kitchen.local (192.168.1.40)" << "" << false;
    QTest::addRow("status connected without a name") << From::Joining << Event::StatusConnectedNoName << 0.0
                                                     << Phase::Done << "192.168.1.40" << "" << false;
    QTest::addRow("status connected keeps the problem") << From::FormAfterFailure << Event::StatusConnected << 0.0
                                                        << Phase::Done << "kitchen.local (192.168.1.40)" << failedProblem
                                                        << false;
    QTest::addRow("status failed") << From::Joining << Event::StatusFailed << 0.0 << Phase::Form << "" << failedProblem
                                   << false;
    // With no message from the display a general sentence stands in, followed by the same hint.
    QTest::addRow("status failed without a message")
        << From::Joining << Event::StatusFailedPlain << 0.0 << Phase::Form << ""
        << QStringLiteral("The display could not join the network.") + backInSetup << false;
    // A failure counts only while joining. In the form it may belong to an attempt that is already
    // over, so neither phase nor problem changes.
    QTest::addRow("status failed outside joining") << From::Form << Event::StatusFailed << 0.0 << Phase::Form << "" << ""
                                                   << false;
    // A refused write returns to the form and not to pick, because the connection is still up and
    // the user can send again. Scanning therefore stays off.
    QTest::addRow("write error") << From::Joining << Event::WriteError << 0.0 << Phase::Form << ""
                                 << "Could not send the settings: the display did not accept the data" << false;
    QTest::addRow("write error outside joining") << From::Form << Event::WriteError << 0.0 << Phase::Form << "" << ""
                                                 << false;
    // Joining has a longer limit than connecting: after 44.9 s it still waits, after 45 s it gives
    // up.
    QTest::addRow("joining, 0.1 s before the answer time-out")
        << From::Joining << Event::AnswerAlmostDue << 45.0 << Phase::Joining << "Home" << "" << false;
    QTest::addRow("joining, answer time-out") << From::Joining << Event::AnswerDue << 45.0 << Phase::Pick << ""
                                              << silentJoin << true;
    // The text differs from the plain loss because the display may have joined although the
    // connection went away.
    QTest::addRow("connection lost while joining") << From::Joining << Event::ConnectionLost << 0.0 << Phase::Pick << ""
                                                   << lostJoining << true;
    QTest::addRow("connection lost while connecting") << From::Connecting << Event::ConnectionLost << 0.0 << Phase::Pick
                                                      << "" << lostText << true;
    QTest::addRow("connection lost in the form") << From::Form << Event::ConnectionLost << 0.0 << Phase::Pick << ""
                                                 << lostText << true;
    // Once joined, losing the connection is no problem: the phase stays and scanning resumes
    // without waiting for the one-second release.
    QTest::addRow("connection lost when done") << From::Done << Event::ConnectionLost << 0.0 << Phase::Done
                                               << "kitchen.local (192.168.1.40)" << "" << true;
    // The problem survives the way back, so the user can still read why the attempt failed.
    QTest::addRow("back to pick keeps the problem") << From::FormAfterFailure << Event::BackToPick << 0.0 << Phase::Pick
                                                    << "" << failedProblem << true;
    QTest::addRow("back to pick while joining") << From::Joining << Event::BackToPick << 0.0 << Phase::Pick << "" << ""
                                                << true;
}

void DisplaySetupTest::phaseTable()
{
    QFETCH(From, from);
    QFETCH(Event, event);
    QFETCH(double, answerSeconds);
    QFETCH(Phase, phase);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QFETCH(bool, scanning);

    SetupRig rig;
    bring(rig, from);
    apply(rig, event, answerSeconds);
    QCOMPARE(rig.setup->phase(), phase);
    QCOMPARE(rig.setup->phaseText(), text);
    // value_or() makes "no problem" and an empty problem look alike, so the next line also checks
    // that an empty column really means no value.
    QCOMPARE(rig.setup->problem().value_or(QString()), problem);
    QCOMPARE(rig.setup->problem().has_value(), !problem.isEmpty());
    QCOMPARE(rig.central->isScanning(), scanning);
    // Back in pick, nothing is connected, no display is the target and no
    // answer timer is left to change the problem later.
    if (phase == Phase::Pick) {
        QVERIFY(!rig.setup->target());
        // Each connect must be matched by a cancel, after a failed connect or a time-out too, or
        // the central would hold on to the display. The one exception is a display that dropped
        // the connection itself: one connect, no cancel.
        const int droppedByTheDisplay = event == Event::ConnectionLost ? 1 : 0;
        QCOMPARE(rig.central->count(QStringLiteral("cancel ") + kitchenId),
                 rig.central->count(QStringLiteral("connect ") + kitchenId) - droppedByTheDisplay);
        // 60 s is more than both time-outs, 15 s and 45 s, so a timer left running would go off
        // here and replace the problem.
        rig.clock.advance(60);
        QCOMPARE(rig.setup->problem().value_or(QString()), problem);
    }
}

// Covers each state a row names on its way from powered on and back. Four have a text of their own
// that tells the user what is wrong.
void DisplaySetupTest::bluetoothStates_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("problem"); // "" for none; "unchanged" keeps the one before

    QTest::addRow("no adapter") << State::Unsupported << "This computer has no Bluetooth LE adapter.";
    QTest::addRow("not allowed") << State::Unauthorized
                                 << "Lumasong may not use Bluetooth. Add your user to the \"bluetooth\" group "
                                    "(sudo usermod -aG bluetooth $USER) and log in again.";
    QTest::addRow("off") << State::PoweredOff
                         << "Bluetooth is off. Turn it on in the system settings or with \"bluetoothctl power on\" "
                            "to find new displays.";
    QTest::addRow("no BlueZ") << State::NoService
                              << "The Bluetooth service (BlueZ) is not running. Start it with \"sudo systemctl start "
                                 "bluetooth\" to find new displays.";
    // These two states say nothing definite about the adapter, so they neither raise a problem nor
    // clear one.
    QTest::addRow("unknown") << State::Unknown << "unchanged";
    QTest::addRow("resetting") << State::Resetting << "unchanged";
}

void DisplaySetupTest::bluetoothStates()
{
    QFETCH(State, state);
    QFETCH(QString, problem);

    SetupRig rig;
    rig.hear(kitchenId, QStringLiteral("Lumasong A1B2"));
    QCOMPARE(rig.setup->nearby().size(), 1);

    rig.central->setState(state);
    // Leaving the powered-on state empties the list, whichever state follows, since what was heard
    // before may no longer be there.
    QVERIFY(rig.setup->nearby().isEmpty());
    if (problem == QLatin1String("unchanged")) {
        // Checked from both sides: with no problem before, none appears; after PoweredOff has set
        // one, the same state leaves it as it is.
        QVERIFY(!rig.setup->bluetoothProblem());
        rig.central->setState(State::PoweredOff);
        const std::optional<QString> off = rig.setup->bluetoothProblem();
        QVERIFY(off);
        rig.central->setState(state);
        QCOMPARE(rig.setup->bluetoothProblem(), off);
    } else {
        QCOMPARE(rig.setup->bluetoothProblem().value_or(QString()), problem);
    }

    // Back on: the problem clears and scanning starts again.
    rig.central->calls.clear();
    // The record was just cleared, so the comparison below also proves that powering on starts
    // exactly one scan and calls nothing else.
    rig.central->setState(State::PoweredOn);
    QVERIFY(!rig.setup->bluetoothProblem());
    QCOMPARE(rig.central->calls, QStringList{QStringLiteral("scan")});
    QCOMPARE(rig.central->scannedFor, DisplaySetup::serviceUuid);
}

// Follows three displays on one clock. The kitchen falls silent and is dropped, the desk keeps
// advertising, and the third falls silent too but is held in the list for as long as it is the
// target.
void DisplaySetupTest::nearbyListAndPrune()
{
    SetupRig rig;
    const QString thirdId = QStringLiteral("55:66:77:88:99:00");
    rig.hear(kitchenId, QStringLiteral("Zed"), -70);
    rig.hear(deskId, QStringLiteral("Alpha"));
    rig.hear(thirdId, QString()); // no name at all
    // Reads the names in the setup's own order, so the comparisons check order as well as content.
    auto names = [&] {
        QStringList list;
        for (const NearbyDisplay &display : rig.setup->nearby())
            list << display.name;
        return list;
    };
    // They were heard as Zed, Alpha and one without a name; the list is sorted by name, and the
    // nameless one goes by "Lumasong display".
    QCOMPARE(names(), (QStringList{"Alpha", "Lumasong display", "Zed"}));
    QCOMPARE(rig.setup->rssi(kitchenId), std::optional<int>(-70));

    // A new name replaces the old one in place.
    rig.hear(kitchenId, QStringLiteral("Aardvark"), -55);
    // "Aardvark" would sort first but keeps the place "Zed" had: a new name does not re-sort the
    // list.
    QCOMPARE(names(), (QStringList{"Alpha", "Lumasong display", "Aardvark"}));
    QCOMPARE(rig.setup->rssi(kitchenId), std::optional<int>(-55));

    // The desk keeps advertising; the others go quiet. Pruning runs every
    // 4 s and drops what is more than 12 s old.
    // The third becomes the target, which stays however quiet it is.
    rig.setup->connect({thirdId, QStringLiteral("Lumasong display")});
    // Taken on to the form because the clock is about to move 16 s; while merely connecting, the
    // 15 s time-out would give up the target halfway.
    Q_EMIT rig.central->connected(thirdId);
    Q_EMIT rig.central->servicesDiscovered(thirdId, {DisplaySetup::serviceUuid}, {});
    Q_EMIT rig.central->characteristicsDiscovered(thirdId, DisplaySetup::serviceUuid,
                                                  {DisplaySetup::credentialsUuid, DisplaySetup::statusUuid}, {});
    QCOMPARE(rig.setup->phase(), Phase::Form);
    // Prunes run at 4, 8 and 12 s. The kitchen was last heard at 0, so at 12 s it is exactly 12 s
    // old and stays.
    for (int tick = 0; tick < 3; ++tick) {
        rig.clock.advance(4.0);
        rig.hear(deskId, QStringLiteral("Alpha"));
    }
    QCOMPARE(names(), (QStringList{"Alpha", "Lumasong display", "Aardvark"})); // 12 s: not more than 12
    // At 16 s the kitchen is past the limit and goes. The desk was heard 4 s ago, and the equally
    // old third display is protected as the target.
    rig.clock.advance(4.0);
    QCOMPARE(names(), (QStringList{"Alpha", "Lumasong display"}));
    // Dropping a display from the list also tells the central to forget it, so both sides agree on
    // which ones are known.
    QCOMPARE(rig.central->forgotten, QStringList{kitchenId});

    // A pruned display can no longer be connected; once heard again it can.
    rig.setup->backToPick();
    rig.central->calls.clear();
    // Whoever calls may still hold an entry that has been pruned meanwhile. Such a connect is
    // ignored: no call to the central, no change of phase.
    rig.setup->connect({kitchenId, QStringLiteral("Aardvark")});
    QCOMPARE(rig.setup->phase(), Phase::Pick);
    QVERIFY(rig.central->calls.isEmpty());
    rig.hear(kitchenId, QStringLiteral("Aardvark"));
    rig.setup->connect({kitchenId, QStringLiteral("Aardvark")});
    QCOMPARE(rig.setup->phase(), Phase::Connecting);

    // With the target gone, the quiet third display goes too.
    rig.setup->backToPick();
    // The third display was last heard 20 s ago by now, and nothing exempts it any longer, so this
    // prune removes it.
    rig.clock.advance(4.0);
    QVERIFY(!rig.setup->rssi(thirdId));
    QVERIFY(rig.central->forgotten.contains(thirdId));
}

// Three reasons keep a display from being offered: a reset noted within the last ten minutes, a
// dismissal, or a finished setup. They hide it from visibleNearby() while nearby() goes on listing
// it.
void DisplaySetupTest::recentlyResetAndDismissed()
{
    SetupRig rig;
    rig.hear(kitchenId, QStringLiteral("Lumasong A1B2"));
    rig.hear(deskId, QStringLiteral("Lumasong C3D4"));
    auto visible = [&] {
        QStringList list;
        for (const NearbyDisplay &display : rig.setup->visibleNearby())
            list << display.name;
        return list;
    };
    // Moves time on in steps of at most 2 s and hears both displays after each, so neither reaches
    // the 12 s at which it would be pruned. The last step is cut to fit: 299 s are 149 steps of 2
    // s and one of 1 s.
    auto keepHearing = [&](double seconds) {
        for (double done = 0; done < seconds; done += 2.0) {
            rig.clock.advance(qMin(2.0, seconds - done));
            rig.hear(kitchenId, QStringLiteral("Lumasong A1B2"));
            rig.hear(deskId, QStringLiteral("Lumasong C3D4"));
        }
    };

    // The last two bytes of the address, a1:b2, match the ending A1B2 of the advertised name,
    // whatever the case.
    rig.setup->noteReset(QStringLiteral("aa:bb:cc:dd:a1:b2"));
    rig.setup->noteReset(QStringLiteral("c3:d"));  // too short: ignored
    QCOMPARE(visible(), QStringList{"Lumasong C3D4"});
    keepHearing(300);
    // Noted 300 s after the first, so the two periods end at 600 s and 900 s. That shows each
    // reset keeps its own time.
    rig.setup->noteReset(QStringLiteral("11:22:33:44:C3:D4"));
    QCOMPARE(visible(), QStringList{});
    // Stands at 599 s, one second before the first period ends.
    keepHearing(299);
    QCOMPARE(visible(), QStringList{});
    keepHearing(1); // ten minutes after the first reset
    QCOMPARE(visible(), QStringList{"Lumasong A1B2"});
    keepHearing(300); // and after the second
    QCOMPARE(visible(), (QStringList{"Lumasong A1B2", "Lumasong C3D4"}));

    // Dismissed displays stay in the list but are not offered.
    rig.setup->dismiss(deskId);
    QCOMPARE(visible(), QStringList{"Lumasong A1B2"});
    QCOMPARE(rig.setup->nearby().size(), 2);

    // A display that was set up is not offered again.
    rig.toDone();
    // Empty for two reasons: the kitchen was just set up and the desk was dismissed above.
    QCOMPARE(visible(), QStringList{});
}

void DisplaySetupTest::connectAsksForTheSetupCharacteristics()
{
    SetupRig rig;
    // Removes the calls made while the rig was built, so the list below begins with the connect
    // itself.
    rig.central->calls.clear();
    rig.toForm();
    const QString id = kitchenId;
    // The order matters: the scan stops before the connect, and notifications for status (0005)
    // are on before info (0002) and networks (0003) are read, so a status sent early is not
    // missed.
    QCOMPARE(rig.central->calls, (QStringList{
        "stopScan", "connect " + id, "services " + id, "characteristics " + id, "notify " + id + " 0005 on",
        "read " + id + " 0002", "read " + id + " 0003"}));
    QCOMPARE(rig.setup->target(), std::optional<NearbyDisplay>(NearbyDisplay{kitchenId, QStringLiteral("Lumasong A1B2")}));

    // Without the info characteristic, only the networks are read.
    SetupRig bare;
    bare.toConnecting();
    bare.central->calls.clear();
    Q_EMIT bare.central->connected(kitchenId);
    Q_EMIT bare.central->servicesDiscovered(kitchenId, {DisplaySetup::serviceUuid}, {});
    Q_EMIT bare.central->characteristicsDiscovered(kitchenId, DisplaySetup::serviceUuid,
                                                   {DisplaySetup::credentialsUuid, DisplaySetup::statusUuid}, {});
    QCOMPARE(bare.setup->phase(), Phase::Form);
    // This display offers credentials and status only, and a read goes out just for a
    // characteristic that was found.
    QCOMPARE(bare.central->calls, (QStringList{"services " + id, "characteristics " + id, "notify " + id + " 0005 on"}));

    // Answers from another peripheral are not ours.
    SetupRig other;
    other.toConnecting();
    // The kitchen is the target. A failure or loss reported for the desk must not end the
    // kitchen's attempt.
    Q_EMIT other.central->connectFailed(deskId, QStringLiteral("nope"));
    Q_EMIT other.central->disconnected(deskId, {});
    QCOMPARE(other.setup->phase(), Phase::Connecting);
    QVERIFY(!other.setup->problem());
}

void DisplaySetupTest::networksAndInfo_data()
{
    // The prefix picks the characteristic and is cut off before the value is delivered. Rows with
    // several values show what a later answer does to an earlier one.
    QTest::addColumn<QByteArrayList>("values"); // "2:" info, "3:" networks, in order
    QTest::addColumn<QStringList>("networks");  // ssid/rssi/locked
    QTest::addColumn<QString>("info");

    QTest::addRow("networks") << QByteArrayList{R"(3:[{"s":"Home","r":-40,"l":1},{"s":"Cafe","r":-80,"l":0}])"}
                              << QStringList{"Home/-40/1", "Cafe/-80/0"} << "";
    // A signal that is no number counts as missing and becomes -100. The lock may be 1 or true,
    // and a network that says nothing about it is taken as locked, so that a password is asked
    // for.
    QTest::addRow("missing lock is locked, missing signal is -100")
        << QByteArrayList{R"(3:[{"s":"Home"},{"s":"Attic","r":"strong","l":true}])"}
        << QStringList{"Home/-100/1", "Attic/-100/1"} << "";
    // A fraction is not rounded: -40.5 becomes -100 and a lock of 0.5 becomes locked, the same as
    // if both were missing.
    QTest::addRow("fractions are not integers") << QByteArrayList{R"(3:[{"s":"Home","r":-40.5,"l":0.5}])"}
                                                << QStringList{"Home/-100/1"} << "";
    // Of five entries only the last has a usable name; the others are an empty name, no name, a
    // number as name and a plain string.
    QTest::addRow("empty or missing names are skipped")
        << QByteArrayList{R"(3:[{"s":"","r":-40},{"r":-50},{"s":7},"text",{"s":"Home","r":-60,"l":0}])"}
        << QStringList{"Home/-60/0"} << "";
    // The display may answer with an empty list, for instance before it has results; that does not
    // wipe networks already shown. With nothing shown before, the list simply stays empty.
    QTest::addRow("an empty answer keeps the list")
        << QByteArrayList{R"(3:[{"s":"Home","r":-40,"l":1}])", "3:[]"} << QStringList{"Home/-40/1"} << "";
    QTest::addRow("an empty answer first is empty") << QByteArrayList{"3:[]"} << QStringList{} << "";
    QTest::addRow("a new list replaces the old one")
        << QByteArrayList{R"(3:[{"s":"Home"}])", R"(3:[{"s":"Cafe","l":0}])"} << QStringList{"Cafe/-100/0"} << "";
    QTest::addRow("not JSON, not an array") << QByteArrayList{"3:[{\"s\":", R"(3:{"s":"Home"})", "3:"} << QStringList{}
                                            << "";
    QTest::addRow("info with name and firmware") << QByteArrayList{R"(2:{"name":"Kitchen","fw":"1.3.0"})"}
                                                 << QStringList{} << "Kitchen · firmware 1.3.0";
    QTest::addRow("info with firmware only") << QByteArrayList{R"(2:{"fw":"1.3.0"})"} << QStringList{}
                                             << "firmware 1.3.0";
    // Valid JSON with unusable fields replaces the info, here by nothing. Compare the last row,
    // where text that is not JSON at all leaves "Kitchen" in place.
    QTest::addRow("info with wrong types") << QByteArrayList{R"(2:{"name":"Kitchen"})", R"(2:{"name":3,"fw":1})"}
                                           << QStringList{} << "";
    QTest::addRow("info that is not JSON is ignored") << QByteArrayList{R"(2:{"name":"Kitchen"})", "2:nonsense"}
                                                      << QStringList{} << "Kitchen";
}

void DisplaySetupTest::networksAndInfo()
{
    QFETCH(QByteArrayList, values);
    QFETCH(QStringList, networks);
    QFETCH(QString, info);

    // The rig is led to the form first, because values count only for the display that is
    // connected.
    SetupRig rig;
    rig.toForm();
    for (const QByteArray &value : values)
        rig.value(value.startsWith("2:") ? DisplaySetup::infoUuid : DisplaySetup::networksUuid, value.mid(2));
    QStringList got;
    // Written as ssid/rssi/lock, so a row can state a whole network in one string, such as
    // "Home/-40/1".
    for (const WiFiNetwork &network : rig.setup->networks())
        got << QStringLiteral("%1/%2/%3").arg(network.ssid).arg(network.rssi).arg(network.locked ? 1 : 0);
    QCOMPARE(got, networks);
    QCOMPARE(rig.setup->targetInfo(), info);
}

void DisplaySetupTest::credentialsGoOutInPieces_data()
{
    QTest::addColumn<int>("writeLength");
    QTest::addColumn<int>("piece");

    // The piece is the length the central reports, held between 20 and 180 bytes: 512 becomes 180,
    // 12 and 0 become 20, and 97 stays 97.
    QTest::addRow("long link: 180") << 512 << 180;
    QTest::addRow("short link: 20") << 12 << 20;
    QTest::addRow("unknown: 20") << 0 << 20;
    QTest::addRow("in between: as given") << 97 << 97;
}

void DisplaySetupTest::credentialsGoOutInPieces()
{
    QFETCH(int, writeLength);
    QFETCH(int, piece);

    SetupRig rig;
    rig.toForm();
    // Set after the form is reached and before sending, so the length in force at the time of the
    // send is what counts.
    rig.central->writeLength = writeLength;
    rig.central->calls.clear();
    // Long enough for several pieces, with characters JSON must escape.
    const QString password = QStringLiteral("p\"ss\\wörd ") + QString(150, QLatin1Char('x'));
    rig.setup->send(QStringLiteral("Home \"5G\""), password, QStringLiteral("http://192.168.1.5:8765"));

    // The keys come in alphabetical order, as Qt's JSON writer puts them. The message is 229
    // bytes, newline included, so it leaves as 180 + 49, as 97 + 97 + 35, or as eleven pieces of
    // 20 and one of 9.
    const QByteArray expected = "{\"feed\":\"http://192.168.1.5:8765\",\"pass\":\"p\\\"ss\\\\w\xC3\xB6rd "
        + QByteArray(150, 'x') + "\",\"ssid\":\"Home \\\"5G\\\"\"}\n";
    QByteArray joined;
    for (qsizetype i = 0; i < rig.central->written.size(); ++i) {
        const QByteArray &part = rig.central->written.at(i);
        // Each piece but the last must be full. The last may be shorter and carries the newline
        // that ends the message, which is how a receiver can tell that it has everything.
        if (i + 1 < rig.central->written.size())
            QCOMPARE(part.size(), piece);
        else
            QVERIFY(part.size() <= piece && part.endsWith('\n'));
        joined += part;
    }
    QCOMPARE(joined, expected);
    // Ties the recorded data to the calls: one write to the credentials characteristic (0004) per
    // piece.
    QCOMPARE(rig.central->count("write " + kitchenId + " 0004"), int(rig.central->written.size()));
}

// The credentials are composed by hand (a QJsonObject would keep the password
// unwiped); the display still gets the bytes Qt's JSON writer would give.
void DisplaySetupTest::credentialsAreWrittenAsQtWritesJson_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("password");
    QTest::addRow("plain") << "Home" << "correct horse";
    QTest::addRow("quotes and backslashes") << "Home \"5G\"" << "a\\b\"c/d";
    QTest::addRow("control characters") << "Tab\there" << QString::fromUtf16(u"\b\f\n\r\x01\x1f\x7f end");
    // The key symbol lies beyond 16 bits, so QString holds it as two code units that must come out
    // as one UTF-8 sequence.
    QTest::addRow("non-ASCII") << "Café WLAN" << QString::fromUtf16(u"pässwörd € 日本 \U0001F511");
    // Halves of a pair without their partner are not valid text and cannot be converted to UTF-8
    // as they stand; the composed message must treat them just as Qt does.
    QTest::addRow("lone surrogates") << "x" << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
    QTest::addRow("empty") << "Open" << "";
}

void DisplaySetupTest::credentialsAreWrittenAsQtWritesJson()
{
    QFETCH(QString, network);
    QFETCH(QString, password);
    const QString feed = QStringLiteral("http://[fd00::1]:8765");
    // The expected bytes come from Qt itself, not from a literal. The order given here does not
    // matter, because QJsonObject sorts its keys.
    const QJsonObject object{{"ssid", network}, {"pass", password}, {"feed", feed}};
    QCOMPARE(DisplaySetup::credentialsMessage(network, password, feed),
             QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

// A secret kept for later is a copy in a buffer of its own, so wiping it
// overwrites that buffer; a shared buffer is left to its other holders.
void DisplaySetupTest::keptSecretsAreCopiesOfTheirOwn()
{
    // Built at run time to get a counted buffer on the heap; a QStringLiteral would point to
    // static data and could not show sharing.
    const QString typed = QString::fromUtf8("correct horse battery");
    QString kept = SecretText::copy(typed);
    QCOMPARE(kept, typed);
    // constData() compares the buffers without changing them, whereas a non-const data() could
    // detach the string and make the check meaningless.
    QVERIFY(kept.constData() != typed.constData());
    QVERIFY(kept.isDetached());

    SecretText::wipe(kept);
    QVERIFY(kept.isEmpty());
    QCOMPARE(typed, QString::fromUtf8("correct horse battery"));

    // A shared buffer is not copied to be wiped, and the other holder keeps its text.
    QString shared = typed;
    SecretText::wipe(shared);
    QVERIFY(shared.isEmpty());
    QCOMPARE(typed, QString::fromUtf8("correct horse battery"));
}

void DisplaySetupTest::scanningStatusRereadsNetworks()
{
    SetupRig rig;
    rig.toForm();
    rig.central->calls.clear();
    rig.status(R"({"state":"scanning"})");
    QVERIFY(rig.setup->scanningNetworks());
    // While the display is still scanning there is nothing new to fetch; the read follows only
    // once it reports "ready".
    QVERIFY(rig.central->calls.isEmpty());
    rig.status(R"({"state":"ready"})");
    QVERIFY(!rig.setup->scanningNetworks());
    QCOMPARE(rig.central->calls, QStringList{"read " + kitchenId + " 0003"});
    // Unknown states and malformed statuses change nothing.
    rig.status(R"({"state":"rebooting"})");
    // A state that is no number-free word and a status that is no object are skipped, even though
    // the array contains "connected".
    rig.status(R"({"state":7})");
    rig.status(R"(["connected"])");
    QCOMPARE(rig.setup->phase(), Phase::Form);
}

void DisplaySetupTest::passwordSavedOnlyWhenJoined_data()
{
    QTest::addColumn<QString>("network");
    // A step is "send", "writeError", "back", "wait45" or "status:" followed by the JSON the
    // display sends.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("saves"); // "password@network"

    const QString joined = QStringLiteral(R"(status:{"state":"connected","ip":"192.168.1.40"})");
    QTest::addRow("joined") << "Home" << QStringList{"send", R"(status:{"state":"connecting"})", joined}
                            << QStringList{"correct horse@Home"};
    QTest::addRow("sending saves nothing") << "Home" << QStringList{"send", R"(status:{"state":"connecting"})"}
                                           << QStringList{};
    // A failure discards the password held since the send, so a late "connected" finds nothing to
    // save. The same holds for a refused write, going back and the time-out in the rows below.
    QTest::addRow("failed, then a late connected") << "Home"
                                                   << QStringList{"send", R"(status:{"state":"failed"})", joined}
                                                   << QStringList{};
    QTest::addRow("write error, then a late connected")
        << "Home" << QStringList{"send", "writeError", joined} << QStringList{};
    QTest::addRow("went back, then a late connected") << "Home" << QStringList{"send", "back", joined} << QStringList{};
    QTest::addRow("answer time-out, then a late connected")
        << "Home" << QStringList{"send", "wait45", joined} << QStringList{};
    // The first "connected" uses up the held password, which leaves none for the second.
    QTest::addRow("joined twice saves once") << "Home" << QStringList{"send", joined, joined}
                                             << QStringList{"correct horse@Home"};
    QTest::addRow("no network name") << "" << QStringList{"send", joined} << QStringList{};
    // A new send holds the password again after the failure had dropped it.
    QTest::addRow("failed, sent again, joined")
        << "Home" << QStringList{"send", R"(status:{"state":"failed"})", "send", joined}
        << QStringList{"correct horse@Home"};
}

void DisplaySetupTest::passwordSavedOnlyWhenJoined()
{
    QFETCH(QString, network);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, saves);

    SetupRig rig;
    rig.toForm();
    for (const QString &step : steps) {
        // A step that matches no branch is skipped silently, so a new kind of step needs a branch
        // of its own here.
        if (step == QLatin1String("send"))
            rig.setup->send(network, QStringLiteral("correct horse"), QStringLiteral("http://h:1"));
        else if (step == QLatin1String("writeError"))
            Q_EMIT rig.central->valueWritten(kitchenId, DisplaySetup::credentialsUuid, QStringLiteral("refused"));
        else if (step == QLatin1String("back"))
            rig.setup->backToPick();
        else if (step == QLatin1String("wait45"))
            rig.clock.advance(45);
        else if (step.startsWith(QLatin1String("status:")))
            rig.status(step.mid(7).toUtf8()); // the peripheral may still be connected or not
    }
    QStringList got;
    for (const auto &saved : std::as_const(rig.secrets.saves))
        got << saved.first + QLatin1Char('@') + saved.second;
    QCOMPARE(got, saves);
}

// After joining, the release waits one second. The three rigs check that it happens when
// undisturbed, and that it does not hit a connection begun within that second, be it to another
// display or to the same one.
void DisplaySetupTest::delayedDisconnectLeavesANewConnectionAlone()
{
    // Undisturbed, the display is let go one second after it joined.
    SetupRig rig;
    rig.toDone();
    rig.central->calls.clear();
    rig.clock.advance(0.9);
    QVERIFY(rig.central->calls.isEmpty());
    rig.clock.advance(0.1);
    // The connection is released before scanning resumes. The target is kept, since the finished
    // page still shows it.
    QCOMPARE(rig.central->calls, (QStringList{"cancel " + kitchenId, "scan"}));
    QCOMPARE(rig.setup->phase(), Phase::Done);
    QVERIFY(rig.setup->target());

    // "Set Up Another" and a new display picked within that second.
    SetupRig quick;
    quick.toDone();
    quick.clock.advance(0.3);
    quick.setup->backToPick();
    quick.hear(deskId, QStringLiteral("Lumasong C3D4"));
    quick.setup->connect({deskId, QStringLiteral("Lumasong C3D4")});
    quick.central->calls.clear();
    // Now 1.2 s after joining, past the moment the old release was due. No call may appear, or it
    // would have cut or disturbed the new attempt.
    quick.clock.advance(0.9);
    QVERIFY(quick.central->calls.isEmpty());
    QCOMPARE(quick.setup->phase(), Phase::Connecting);
    // Its own answer timer still runs.
    quick.clock.advance(15.0);
    QCOMPARE(quick.setup->phase(), Phase::Pick);
    QCOMPARE(quick.setup->problem().value_or(QString()),
             QStringLiteral("The display did not answer over Bluetooth. Is it still in setup mode?"));

    // The same display connected again within the second.
    SetupRig same;
    same.toDone();
    same.setup->backToPick();
    // The id is the same as before, so comparing ids alone could not tell the old connection from
    // the new one; the pending release itself has to go.
    same.setup->connect({kitchenId, QStringLiteral("Lumasong A1B2")});
    same.central->calls.clear();
    same.clock.advance(1.0);
    QVERIFY(same.central->calls.isEmpty());
    QCOMPARE(same.setup->phase(), Phase::Connecting);
}

void DisplaySetupTest::lostConnectionStopsTheAnswerTimer()
{
    SetupRig rig;
    rig.toJoining();
    Q_EMIT rig.central->disconnected(kitchenId, QStringLiteral("Remote user terminated connection"));
    const std::optional<QString> lost = rig.setup->problem();
    QVERIFY(lost && lost->startsWith(QLatin1String("Lost the Bluetooth connection while the display was joining.")));
    // The join limit of 45 s passes here. A timer still running would replace the message about
    // the loss with the one about no answer.
    rig.clock.advance(60);
    QCOMPARE(rig.setup->problem(), lost);
    QCOMPARE(rig.setup->phase(), Phase::Pick);
}

QTEST_GUILESS_MAIN(DisplaySetupTest)
#include "tst_displaysetup.moc"
