// The Roon session against the fake Core over a real WebSocket on 127.0.0.1.

#include "fakerooncore.h"
#include "manualclock.h"
#include "readonlyfolder.h"
#include "roonclient.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Compared letter for letter with the status text and with the track's error, so a change to the
// client's wording has to be made here too.
const QString waitingText = QStringLiteral("Enable \"Lumasong (Linux)\" in Roon > Settings > Extensions");

// Kitchen is listed before Den although the client reports names sorted, so the tests can tell
// sorting from arrival order. Only Kitchen plays and has an output with a volume. Den has neither
// now_playing nor outputs, which also exercises a zone with those fields absent.
QJsonArray twoZones()
{
    return QJsonArray{
        QJsonObject{{"zone_id", "z1"}, {"display_name", "Kitchen"}, {"state", "playing"},
                    {"now_playing", QJsonObject{{"three_line", QJsonObject{{"line1", "Song"}, {"line2", "Artist"}, {"line3", "Album"}}},
                                                {"length", 200}, {"seek_position", 5}, {"image_key", "k1"}}},
                    {"outputs", QJsonArray{QJsonObject{{"output_id", "o1"},
                                                       {"volume", QJsonObject{{"type", "number"}, {"min", 0}, {"max", 100}, {"value", 40}, {"step", 1}}}}}}},
        QJsonObject{{"zone_id", "z2"}, {"display_name", "Den"}, {"state", "paused"}},
    };
}

// A loopback port nothing listens on (it was free a moment ago).
quint16 unusedPort()
{
    // Port 0 lets the system pick a free port. The number is read before the probe is destroyed on
    // return, which closes the socket, so a connection to that port is then refused rather than
    // left waiting.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One client with its own settings file and data folder, recording what it announces.
struct Fixture {
    // Members are built in declaration order and destroyed in reverse. The folder therefore has to
    // come first: the paths below are made from it, and it is removed only after the settings
    // store and the client are gone.
    QTemporaryDir dir;
    // The settings live in a folder apart from the client's data folder "Lumasong", so a test can
    // make this one read-only without touching the other. It is created here, before the store is
    // opened on a file inside it.
    QString configDir = [this] {
        QDir().mkpath(dir.filePath("config"));
        return dir.filePath("config");
    }();
    QSettings store{configDir + "/Lumasong.conf", QSettings::IniFormat};
    // Works on the store above through a pointer, so the store must be declared first and outlive
    // it.
    Settings settings{&store};
    ManualClock clock;
    RoonClient client{settings, dir.filePath("Lumasong"), clock};
    // The status texts in order, with a repeat of the last one left out. A text that comes back
    // after another one is added again, so counting "Connecting to Roon Core…" tells how many
    // attempts were announced.
    QStringList statuses;
    // Counts each announcement, including those that leave the status text as it was, such as a
    // change in a zone.
    int changes = 0;

    Fixture()
    {
        client.setFeedAddress([] { return QStringLiteral("10.0.0.9:8765"); });
        client.setOnChange([this] {
            ++changes;
            if (statuses.isEmpty() || statuses.last() != client.statusText())
                statuses.append(client.statusText());
        });
    }
    // The second argument is the core named by the user. As it is not blank, the client connects
    // to it straight away, without a discovery pass.
    void startAt(const FakeRoonCore &core) { client.start(QString(), QStringLiteral("127.0.0.1:%1").arg(core.port())); }
    // What the file on disk holds, read past the cache that every QSettings of this process shares.
    QString fileText() const
    {
        // A file that cannot be opened reads as empty text, so a check that something is absent
        // from it also holds when the file was never written.
        QFile file(store.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace

// Each test makes its own fake Core and Fixture, so no state passes from one to the next. What
// depends on the network is awaited with the QTRY macros, which run the event loop until the
// condition holds or time runs out. A plain QCOMPARE or QVERIFY checks at once, and so also states
// that the value is already settled at that point.
class RoonSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualCore_data();
    void manualCore();
    void registersAndKeepsTheToken();
    void secondCoreKeepsThePairedId();
    void waitsForApproval();
    void approvalOutlivesTheOldName();
    void refusal();
    void infoWithoutCoreIdStaysConnecting();
    void tokenThatCannotBeSavedHoldsForTheRun();
    void answersTheCoresRequests_data();
    void answersTheCoresRequests();
    void pairMakesTheRegisteredCoreThePairedOne();
    void pairBeforeRegistration();
    void zonesAndControl();
    void commandAnswersLeaveNoHandlers_data();
    void commandAnswersLeaveNoHandlers();
    void discoveryAfterAManualCoreIsIgnored();
    void theCoreIsLostAndFoundAgain_data();
    void theCoreIsLostAndFoundAgain();
    void stopCancelsTheRetry();
    void importsTheOldPairingFile();
    void damagedPairingFileImportsNothing_data();
    void damagedPairingFileImportsNothing();
    void chooseCorePrefersThePairedCore();
    void emptyDiscoveryRetries();
    void malformedMessagesAreDropped();
};

// An empty host stands for "no core parsed", and the port of such a row is not compared. A missing
// or unreadable port falls back to 9330. Empty pieces are dropped before the host and port are
// taken, so "::host::9100" gives the pieces host and 9100.
void RoonSessionTest::manualCore_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addRow("host only") << "192.168.1.20" << "192.168.1.20" << 9330;
    QTest::addRow("host and port") << "192.168.1.20:9100" << "192.168.1.20" << 9100;
    QTest::addRow("port not a number") << "192.168.1.20:x" << "192.168.1.20" << 9330;
    QTest::addRow("blanks trimmed") << " \t192.168.1.20:9100 " << "192.168.1.20" << 9100;
    QTest::addRow("extra pieces ignored") << "host:9100:7" << "host" << 9100;
    QTest::addRow("empty pieces omitted") << "::host::9100" << "host" << 9100;
    QTest::addRow("only colons") << ":::" << "" << 0;
}

void RoonSessionTest::manualCore()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto parsed = RoonClient::parseManualCore(text);
    // Has to come before the comparisons below, which look at the parsed pair only when there is
    // one.
    QCOMPARE(parsed.has_value(), !host.isEmpty());
    if (parsed) {
        QCOMPARE(parsed->first, host);
        QCOMPARE(parsed->second, port);
    }
}

void RoonSessionTest::registersAndKeepsTheToken()
{
    FakeRoonCore core;
    core.zones = twoZones();
    QVERIFY(core.listen());
    Fixture f;
    QCOMPARE(f.client.statusText(), QStringLiteral("Off"));
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    // The whole list is compared, so a skipped, extra or reordered status fails even when the
    // final one is right.
    QCOMPARE(f.statuses, (QStringList{"Connecting to Roon Core…", waitingText, "Connected to Fake Core"}));
    QCOMPARE(f.client.coreName(), std::optional<QString>("Fake Core"));
    QVERIFY(!f.client.waitingForAuthorization());
    QCOMPARE(f.client.coreHTTP(), std::optional<QString>(QStringLiteral("http://127.0.0.1:%1").arg(core.port())));

    // info, register, subscribe_zones: numbered from 0 on this connection.
    QTRY_COMPARE(core.requests().size(), 3);
    const auto requests = core.requests();
    // Compared as raw bytes because the framing matters: a request without a body has no
    // Content-Length or Content-Type and ends with the empty line after its headers.
    QCOMPARE(requests.at(0).raw, QByteArray("MOO/1 REQUEST com.roonlabs.registry:1/info\nRequest-Id: 0\n\n"));
    QCOMPARE(requests.at(1).path, QStringLiteral("com.roonlabs.registry:1/register"));
    QCOMPARE(requests.at(1).requestId, QStringLiteral("1"));
    QCOMPARE(requests.at(2).path, QStringLiteral("com.roonlabs.transport:2/subscribe_zones"));
    QCOMPARE(requests.at(2).body, std::optional<QJsonObject>(QJsonObject{{"subscription_key", 0}}));

    const QJsonObject first = core.lastRegisterBody();
    // Nothing is stored yet for this Core, so the first registration must go out without a token.
    // The second session further down has to include it.
    QVERIFY(!first.contains("token"));
    QCOMPARE(first.value("extension_id").toString(), QStringLiteral("com.veldra.roon-nowplaying"));
    QCOMPARE(first.value("display_name").toString(), QStringLiteral("Lumasong (Linux)"));
    QCOMPARE(first.value("website").toString(), QStringLiteral("http://10.0.0.9:8765/display"));
    QCOMPARE(first.value("required_services").toArray(), QJsonArray{"com.roonlabs.transport:2"});
    QCOMPARE(first.value("provided_services").toArray(),
             (QJsonArray{"com.roonlabs.status:1", "com.roonlabs.pairing:1", "com.roonlabs.ping:1"}));

    // The file itself is read, since the settings object could report a token that has not reached
    // the disk yet.
    QVERIFY(f.fileText().contains("roonTokens="));
    QVERIFY(f.fileText().contains("roonPairedCoreId=fake-core-1"));
    // A second Settings object on the same store has to decode the token map from what the first
    // one saved.
    const Settings next(&f.store);
    QCOMPARE(next.roonTokens(), (std::optional<QMap<QString, QString>>({{"fake-core-1", "token-abc"}})));

    // The zones arrived and are announced.
    QTRY_COMPARE(f.client.zoneNames(), (QStringList{"Den", "Kitchen"}));

    // A new session carries the stored token.
    f.client.start(QString(), QStringLiteral("127.0.0.1:%1").arg(core.port()));
    // Checked without waiting: start() must itself reset the status and drop the old zones before
    // the new connection has answered anything.
    QCOMPARE(f.client.statusText(), QStringLiteral("Connecting to Roon Core…"));
    QVERIFY(f.client.zoneNames().isEmpty());
    QTRY_COMPARE(core.connections(), 2);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    QCOMPARE(core.lastRegisterBody().value("token").toString(), QStringLiteral("token-abc"));
}

// Tokens are kept per core id, so registering with a second Core adds an entry beside the first.
// The paired id is filled in by the first registration and left alone by later ones.
void RoonSessionTest::secondCoreKeepsThePairedId()
{
    FakeRoonCore one;
    FakeRoonCore two;
    two.coreId = "fake-core-2";
    two.displayName = "Second";
    two.token = "token-2";
    QVERIFY(one.listen() && two.listen());
    Fixture f;
    f.startAt(one);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    f.startAt(two);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Second"));
    QCOMPARE(f.settings.roonTokens(),
             (std::optional<QMap<QString, QString>>({{"fake-core-1", "token-abc"}, {"fake-core-2", "token-2"}})));
    QCOMPARE(f.settings.roonPairedCoreId(), std::optional<QString>("fake-core-1"));
}

void RoonSessionTest::waitsForApproval()
{
    FakeRoonCore core;
    // The fake Core leaves the register request unanswered, which holds the client in the state
    // between asking and being approved.
    core.registerMode = FakeRoonCore::RegisterMode::Ignore;
    core.zones = twoZones();
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), waitingText);
    QVERIFY(f.client.waitingForAuthorization());
    const Track t = f.client.track(std::nullopt);
    QCOMPARE(t.state, PlayState::notRunning);
    QCOMPARE(t.error, std::optional<QString>(waitingText));
    // control() returns an error text, and nullopt when the command was accepted. Before
    // registration even a plain "play" has to be turned down.
    QCOMPARE(f.client.control(std::nullopt, "play", std::nullopt), std::optional<QString>("Roon is not connected"));

    // The status can change before the request has reached the fake Core, so its arrival is
    // awaited before the approval is given.
    QTRY_COMPARE(core.requestsTo("com.roonlabs.registry:1/register").size(), 1);
    core.approve(); // the user enabled the extension
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    QVERIFY(!f.client.waitingForAuthorization());
    // Zones are subscribed to only after registration, so a title here shows that the session went
    // on by itself once approved.
    QTRY_COMPARE(f.client.track(std::nullopt).title, QStringLiteral("Song"));
}

// The Core approved this extension when it still called itself "Lumasong (Mac)"
// and handed out a token. The approval belongs to the extension_id, so the
// stored token still registers at once under the new name, with no new approval.
void RoonSessionTest::approvalOutlivesTheOldName()
{
    FakeRoonCore core;
    core.registerMode = FakeRoonCore::RegisterMode::Ignore; // anything new would wait for the user
    core.issuedTokens = {{"com.veldra.roon-nowplaying", "token-from-mac"}};
    core.zones = twoZones();
    QVERIFY(core.listen());
    Fixture f;
    // The token is filed under the id the fake Core reports in its info reply. Under another id
    // the client would not find it and would register without one.
    f.settings.setRoonTokens({{"fake-core-1", "token-from-mac"}});
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    QVERIFY(core.isRegistered()); // without the user approving anything anew
    const QJsonObject body = core.lastRegisterBody();
    QCOMPARE(body.value("display_name").toString(), QStringLiteral("Lumasong (Linux)"));
    QCOMPARE(body.value("extension_id").toString(), QStringLiteral("com.veldra.roon-nowplaying"));
    QCOMPARE(body.value("token").toString(), QStringLiteral("token-from-mac"));
    QCOMPARE(f.settings.roonTokens(), (std::optional<QMap<QString, QString>>({{"fake-core-1", "token-from-mac"}})));
    QTRY_COMPARE(f.client.track(std::nullopt).title, QStringLiteral("Song"));

    // A token the Core never issued to this extension is no approval.
    FakeRoonCore other;
    other.registerMode = FakeRoonCore::RegisterMode::Ignore;
    // The same token text is issued to a different extension_id here, so the client has to end up
    // waiting although it sends a token the Core knows.
    other.issuedTokens = {{"com.example.other", "token-from-mac"}};
    QVERIFY(other.listen());
    Fixture g;
    g.settings.setRoonTokens({{"fake-core-1", "token-from-mac"}});
    g.startAt(other);
    QTRY_COMPARE(g.client.statusText(), waitingText);
}

// A refusal ends the registration but not the connection: the socket stays open and no retry is
// scheduled. isConnected() therefore tells about the socket, not about being registered, and the
// Core's error name appears in both the status and the track's error.
void RoonSessionTest::refusal()
{
    FakeRoonCore core;
    core.registerMode = FakeRoonCore::RegisterMode::Refuse;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Roon Core refused the connection (NotAllowed)"));
    QVERIFY(f.client.isConnected());
    QVERIFY(!f.client.retryPending());
    QCOMPARE(f.client.track(std::nullopt).error, std::optional<QString>("Roon Core refused the connection (NotAllowed)"));
}

void RoonSessionTest::infoWithoutCoreIdStaysConnecting()
{
    FakeRoonCore core;
    // The core id is what the stored tokens are keyed by. Without it the client must not go on to
    // register, and stays at the connecting status.
    core.sendsInfoCoreId = false;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(core.requests().size(), 1);
    // The client reads its messages in order: once a later request is
    // answered, the info reply has been handled.
    core.sendRequest("com.roonlabs.ping:1/ping");
    QTRY_COMPARE(core.answers().size(), 1);
    QCOMPARE(f.client.statusText(), QStringLiteral("Connecting to Roon Core…"));
    // That a request is absent can only be checked after the ping above has been answered.
    // Earlier, the info reply might simply not have been handled yet.
    QVERIFY(core.requestsTo("com.roonlabs.registry:1/register").isEmpty());
}

void RoonSessionTest::tokenThatCannotBeSavedHoldsForTheRun()
{
    FakeRoonCore core;
    QVERIFY(core.listen());
    Fixture f;
    // The spy is set up before the session starts, so that a failed save during registration is
    // not missed.
    QSignalSpy failed(&f.settings, &Settings::saveFailed);
    // Taken after the Fixture has created the folder and before the session starts, so the token
    // is refused when the client first tries to save it.
    ReadOnlyFolder readOnly(f.configDir);
    // Folder permissions do not bind every user, root for one. Where the save would succeed after
    // all, the test is skipped, as it would prove nothing.
    if (!readOnly.isReadOnly())
        QSKIP(qPrintable(QStringLiteral("cannot make the settings folder read-only: ") + readOnly.failure()));
    f.startAt(core);
    const QString connected =
        QStringLiteral("Connected to Fake Core, but could not save the Roon token (settings file not writable)");
    QTRY_COMPARE(f.client.statusText(), connected);
    QVERIFY(failed.count() >= 1);
    QVERIFY(!f.fileText().contains("roonTokens"));

    // A new session in the same run still carries the token.
    f.startAt(core);
    // Both sessions end with the same status text, so the connection count is what shows that the
    // second one really took place.
    QTRY_COMPARE(core.connections(), 2);
    QTRY_COMPARE(f.client.statusText(), connected);
    QCOMPARE(core.lastRegisterBody().value("token").toString(), QStringLiteral("token-abc"));
}

void RoonSessionTest::answersTheCoresRequests_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("body"); // compact JSON, empty for none
    // The answers are compared byte for byte. QJsonObject keeps its keys sorted, which is why
    // "is_error" comes before "message" here.
    const QByteArray status = R"({"is_error":false,"message":"Feed: http://10.0.0.9:8765/now"})";
    const QByteArray pairing = R"({"paired_core_id":"fake-core-1"})";
    QTest::addRow("ping") << "com.roonlabs.ping:1/ping" << QByteArray("MOO/1 COMPLETE Success") << QByteArray();
    // A subscription is answered with CONTINUE, which keeps the request open for later updates,
    // while the matching get request carries the same body but is closed with COMPLETE.
    QTest::addRow("subscribe_status") << "com.roonlabs.status:1/subscribe_status"
                                      << QByteArray("MOO/1 CONTINUE Subscribed") << status;
    QTest::addRow("get_status") << "com.roonlabs.status:1/get_status" << QByteArray("MOO/1 COMPLETE Success") << status;
    QTest::addRow("subscribe_pairing") << "com.roonlabs.pairing:1/subscribe_pairing"
                                       << QByteArray("MOO/1 CONTINUE Subscribed") << pairing;
    QTest::addRow("get_pairing") << "com.roonlabs.pairing:1/get_pairing" << QByteArray("MOO/1 COMPLETE Success") << pairing;
    QTest::addRow("unsubscribe") << "com.roonlabs.status:1/unsubscribe_status"
                                 << QByteArray("MOO/1 COMPLETE Unsubscribed") << QByteArray();
    QTest::addRow("unknown") << "other:1/x" << QByteArray("MOO/1 COMPLETE InvalidRequest")
                             << QByteArray(R"({"error":"unknown request: other:1/x"})");
    QTest::addRow("names are exact") << "com.roonlabs.ping:1/PING" << QByteArray("MOO/1 COMPLETE InvalidRequest")
                                     << QByteArray(R"({"error":"unknown request: com.roonlabs.ping:1/PING"})");
}

void RoonSessionTest::answersTheCoresRequests()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, body);
    FakeRoonCore core;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    // The fake Core counts as registered before its reply has reached the client. Both sides are
    // awaited, because the pairing answers contain the core id only once the client has handled
    // that reply.
    QTRY_VERIFY(core.isRegistered());
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));

    const QString id = core.sendRequest(path);
    QTRY_COMPARE(core.answers().size(), 1);
    // Content-Length counts the bytes of the body: {"paired_core_id":"fake-core-1"} gives 32.
    // Without a body both content headers are left out and the message ends with the empty line
    // after Request-Id.
    QByteArray expected = firstLine + "\nRequest-Id: " + id.toUtf8() + "\n";
    if (!body.isEmpty())
        expected += "Content-Length: " + QByteArray::number(body.size()) + "\nContent-Type: application/json\n";
    expected += "\n" + body;
    QCOMPARE(core.answers().last().raw, expected);
}

// "pair" is not answered and makes the registered core the paired one.
void RoonSessionTest::pairMakesTheRegisteredCoreThePairedOne()
{
    FakeRoonCore core;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    // Registration has already stored fake-core-1, so another id is put in its place. Otherwise
    // the check below would pass even if "pair" did nothing.
    f.settings.setRoonPairedCoreId("someone-else");
    core.sendRequest("com.roonlabs.pairing:1/pair");
    // As "pair" gets no answer, there is nothing to wait for. Messages are handled in order, so
    // the answer to this ping shows that "pair" has been dealt with.
    core.sendRequest("com.roonlabs.ping:1/ping");
    QTRY_COMPARE(core.answers().size(), 1);
    QCOMPARE(f.settings.roonPairedCoreId(), std::optional<QString>("fake-core-1"));
    QVERIFY(f.fileText().contains("roonPairedCoreId=fake-core-1"));
}

void RoonSessionTest::pairBeforeRegistration()
{
    FakeRoonCore core;
    core.registerMode = FakeRoonCore::RegisterMode::Ignore;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), waitingText);
    core.sendRequest("com.roonlabs.pairing:1/pair");
    const QString ping = core.sendRequest("com.roonlabs.ping:1/ping");
    QTRY_COMPARE(core.answers().size(), 1);
    // The one answer carries the ping's id, which proves both that "pair" was passed over in
    // silence and that it has been handled by now.
    QCOMPARE(core.answers().first().requestId, ping);
    QVERIFY(!f.settings.roonPairedCoreId());
    // Before registration the pairing answer is empty.
    core.sendRequest("com.roonlabs.pairing:1/get_pairing");
    QTRY_COMPARE(core.answers().size(), 2);
    // A missing key reads as an empty string too, so this accepts an answer without the id as well
    // as one with an empty id.
    QCOMPARE(core.answers().last().body->value("paired_core_id").toString(), QString());
}

void RoonSessionTest::zonesAndControl()
{
    FakeRoonCore core;
    core.zones = twoZones();
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.track(std::nullopt).title, QStringLiteral("Song"));
    const Track t = f.client.track(std::nullopt);
    // No zone was named. Den comes first by name, but Kitchen is the one playing and is chosen.
    QCOMPARE(t.zone, QStringLiteral("Kitchen"));
    QCOMPARE(t.volume, std::optional<int>(40));
    QCOMPARE(t.artworkURL->toString(), QStringLiteral("http://127.0.0.1:%1/api/image/k1?scale=fit&width=640&height=640&format=image/jpeg").arg(core.port()));
    QCOMPARE(f.client.zoneList(), (QList<QPair<QString, QString>>{{"Den", "paused"}, {"Kitchen", "playing"}}));

    // A pushed change is announced at once.
    const int changes = f.changes;
    f.clock.advance(10);
    // Den starts to play while Kitchen still does, and the choice for an unnamed zone moves to
    // Den. Its text comes as two_line instead of three_line, so the title has to be found in
    // either form.
    core.pushChanged(QJsonObject{{"zones_changed", QJsonArray{QJsonObject{
        {"zone_id", "z2"}, {"display_name", "Den"}, {"state", "playing"},
        {"now_playing", QJsonObject{{"two_line", QJsonObject{{"line1", "Other"}, {"line2", "Band"}}}}}}}}});
    // Exactly one more announcement: a push that changes a zone must neither pass unnoticed nor be
    // announced twice.
    QTRY_COMPARE(f.changes, changes + 1);
    QCOMPARE(f.client.track(std::nullopt).title, QStringLiteral("Other"));
    core.pushChanged(QJsonObject{{"zones_seek_changed", QJsonArray{QJsonObject{{"zone_id", "z1"}, {"seek_position", 77}}}}});
    // The zone is asked for in lower case although it is called "Kitchen", so names must match
    // without regard to case. The seek message carries only the position, and the rest of the zone
    // has to stay.
    QTRY_COMPARE(f.client.track(QStringLiteral("kitchen")).position, 77.0);

    QCOMPARE(f.client.control(QStringLiteral("Kitchen"), "seekby", -10), std::nullopt);
    QCOMPARE(f.client.control(QStringLiteral("Kitchen"), "volume", 55), std::nullopt);
    QCOMPARE(f.client.control(std::nullopt, "prev", std::nullopt), std::nullopt);
    // A name that matches no zone is an error. It must not fall back to the zone that would be
    // chosen when none is named.
    QCOMPARE(f.client.control(QStringLiteral("Nowhere"), "play", std::nullopt), std::optional<QString>("No Roon zone to control"));
    // "prev" was the last command sent, so once it has arrived on this connection, the seek and
    // volume requests have arrived too. That is why change_volume can be read below without a wait
    // of its own.
    QTRY_COMPARE(core.requestsTo("com.roonlabs.transport:2/control").size(), 1);
    QTRY_COMPARE(core.requestsTo("com.roonlabs.transport:2/seek").size(), 1);
    QCOMPARE(core.requestsTo("com.roonlabs.transport:2/seek").first().body,
             std::optional<QJsonObject>(QJsonObject{{"zone_or_output_id", "z1"}, {"how", "relative"}, {"seconds", -10}}));
    // Volume goes to the output, o1, while seek and control address the zone.
    QCOMPARE(core.requestsTo("com.roonlabs.transport:2/change_volume").first().body,
             std::optional<QJsonObject>(QJsonObject{{"output_id", "o1"}, {"how", "absolute"}, {"value", 55}}));
    // The command named no zone, so it went to z2, the one that began to play last, and "prev" was
    // sent under the Core's word "previous".
    QCOMPARE(core.requestsTo("com.roonlabs.transport:2/control").first().body,
             std::optional<QJsonObject>(QJsonObject{{"zone_or_output_id", "z2"}, {"control", "previous"}}));
}

void RoonSessionTest::commandAnswersLeaveNoHandlers_data()
{
    QTest::addColumn<FakeRoonCore::TransportAnswer>("answer");
    QTest::addRow("completed") << FakeRoonCore::TransportAnswer::Complete;
    // For a subscription CONTINUE means that more will follow. For a command it has to release the
    // handler just as COMPLETE does.
    QTest::addRow("continued") << FakeRoonCore::TransportAnswer::Continue;
    QTest::addRow("never answered") << FakeRoonCore::TransportAnswer::None;
}

void RoonSessionTest::commandAnswersLeaveNoHandlers()
{
    QFETCH(FakeRoonCore::TransportAnswer, answer);
    FakeRoonCore core;
    core.zones = twoZones();
    core.transportAnswer = answer;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.zoneNames().size(), 2);
    const qsizetype settled = f.client.openRequests(); // the zone subscription

    constexpr int commands = 200;
    // Even rounds send "next" and odd ones "volume", which makes 100 requests on each of the two
    // paths.
    for (int i = 0; i < commands; ++i)
        QCOMPARE(f.client.control(QStringLiteral("Kitchen"), i % 2 ? "volume" : "next", 50), std::nullopt);
    QTRY_COMPARE(core.requestsTo("com.roonlabs.transport:2/control").size(), commands / 2);
    QTRY_COMPARE(core.requestsTo("com.roonlabs.transport:2/change_volume").size(), commands / 2);
    if (answer != FakeRoonCore::TransportAnswer::None) {
        QTRY_COMPARE(f.client.openRequests(), settled);
    } else {
        QCOMPARE(f.client.openRequests(), settled + commands);
        // Once their time is up, the next command takes the old handlers with it.
        f.clock.advance(RoonClient::commandAnswerSeconds + 1);
        QCOMPARE(f.client.control(QStringLiteral("Kitchen"), "play", std::nullopt), std::nullopt);
        // With one request open for the zones, 201 were open before this command and 2 are left
        // after it: the subscription, which must never expire, and the new "play".
        QCOMPARE(f.client.openRequests(), settled + 1);
    }
    // The zone subscription goes on working.
    core.pushChanged(QJsonObject{{"zones_removed", QJsonArray{"z2"}}});
    QTRY_COMPARE(f.client.zoneNames(), QStringList{"Kitchen"});
    // Stopping drops whatever is still open.
    f.client.stop();
    QCOMPARE(f.client.openRequests(), 0);
}

void RoonSessionTest::discoveryAfterAManualCoreIsIgnored()
{
    FakeRoonCore discovered;
    QVERIFY(discovered.listen());
    const quint16 closedPort = unusedPort();
    Fixture f;
    // The user named a core (one that does not answer) while a pass was still looking.
    f.client.start(QString(), QStringLiteral("127.0.0.1:%1").arg(closedPort));
    // Waits until the connection to the closed port has failed, so that the late result arrives
    // while no socket is open and a retry is pending. That is when it could most easily be taken
    // up by mistake.
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Lost the Roon Core, reconnecting…"));
    QVERIFY(!f.client.isConnected());
    // Called directly in place of a discovery pass that has just ended. The core it offers does
    // listen, so taking it up would show in the connection count.
    f.client.chooseCore({Sood::Core{"found", "127.0.0.1", discovered.port(), "Found"}}, std::nullopt);
    QVERIFY(!f.client.isConnected());
    QCOMPARE(f.client.statusText(), QStringLiteral("Lost the Roon Core, reconnecting…"));
    // Opening a core makes its socket at once: none was made for the discovered one.
    QCOMPARE(discovered.connections(), 0);
    f.client.stop();
}

// Three ways to lose the Core: it closes the connection, it goes away and
// comes back on its port, it falls silent without closing. Each time the
// session says so, forgets the zones, and finds the Core again.
void RoonSessionTest::theCoreIsLostAndFoundAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("connection closed") << "closed";
    QTest::addRow("core restarts") << "restarts";
    QTest::addRow("core falls silent") << "silent";
}

void RoonSessionTest::theCoreIsLostAndFoundAgain()
{
    QFETCH(QString, how);
    const QString lost = QStringLiteral("Lost the Roon Core, reconnecting…");
    // Held by pointer so that the restart case can destroy the Core, and with it the listening
    // port, and later create another one on the same port.
    auto core = std::make_unique<FakeRoonCore>();
    core->zones = twoZones();
    QVERIFY(core->listen());
    const quint16 port = core->port();
    // Built for every row, but only the silent case connects through it. The others go to the Core
    // directly.
    FakeRoonCore::Relay relay(port);
    Fixture f;
    if (how == "silent") {
        // Set before the session starts and kept short, so that several pings fit into the test
        // and a missing answer is noticed within the wait below.
        f.client.setPingInterval(200);
        f.client.start(QString(), QStringLiteral("127.0.0.1:%1").arg(relay.port()));
    } else {
        f.startAt(*core);
    }
    QTRY_COMPARE(f.client.zoneNames().size(), 2);

    if (how == "closed") {
        core->dropConnection();
    } else if (how == "restarts") {
        core.reset();
    } else {
        // Pings answered keep the session: three round trips, still connected.
        QTRY_VERIFY(relay.pongs() >= 3);
        QCOMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
        // The connection stays open but nothing passes any more. No close event will come, so only
        // the missing answers to the pings can reveal the loss.
        relay.freeze();
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.client.statusText(), lost, 3000);
    QVERIFY(f.client.zoneNames().isEmpty());
    QVERIFY(!f.client.coreName());
    QVERIFY(f.client.retryPending());
    // A lost connection is tried again after 3 seconds, sooner than the 5 seconds after a
    // discovery that found nothing.
    QCOMPARE(f.client.retryIntervalMs(), 3000);
    QCOMPARE(f.client.track(std::nullopt).error, std::optional<QString>(lost));

    if (how == "restarts") {
        // One reconnection fails while the Core is down.
        QTRY_VERIFY_WITH_TIMEOUT(f.statuses.count("Connecting to Roon Core…") >= 2, 6000);
        QTRY_COMPARE(f.client.statusText(), lost);
        core = std::make_unique<FakeRoonCore>();
        core->zones = twoZones();
        // It must be the old port: the client keeps trying the address it was given and does not
        // search for the Core.
        QVERIFY(core->listen(QHostAddress::LocalHost, port));
    } else if (how == "silent") {
        relay.thaw();
    }
    // Eight seconds cover two retry intervals of 3 seconds, in case one attempt has just failed
    // when the Core comes back.
    QTRY_COMPARE_WITH_TIMEOUT(f.client.statusText(), QStringLiteral("Connected to Fake Core"), 8000);
    QTRY_COMPARE(f.client.zoneNames().size(), 2);
    // Ids start again at 0 on the new connection.
    QCOMPARE(core->requestsTo("com.roonlabs.registry:1/info").last().requestId, QStringLiteral("0"));
    f.client.stop();
}

void RoonSessionTest::stopCancelsTheRetry()
{
    FakeRoonCore core;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    core.dropConnection();
    QTRY_VERIFY(f.client.retryPending());
    // Taken once the loss has been announced, so that any further change could only come from
    // stop().
    const int changes = f.changes;
    f.client.stop();
    QCOMPARE(f.changes, changes); // stop announces nothing
    QCOMPARE(f.client.statusText(), QStringLiteral("Off"));
    QVERIFY(!f.client.retryPending());
    // What the retry would have run does nothing after stop.
    f.client.connectToCore();
    QVERIFY(!f.client.isConnected());
    QCOMPARE(core.connections(), 1);
    // A pass that ends after stop changes nothing.
    f.client.chooseCore({Sood::Core{"x", "127.0.0.1", core.port(), "X"}}, std::nullopt);
    QCOMPARE(f.client.statusText(), QStringLiteral("Off"));
    QVERIFY(!f.client.isConnected());
}

void RoonSessionTest::importsTheOldPairingFile()
{
    FakeRoonCore core;
    QVERIFY(core.listen());
    Fixture f;
    // The old file is looked for below the client's data folder and has to be there before the
    // session starts, as the import must supply the token for the first registration.
    QDir().mkpath(f.dir.filePath("Lumasong/roon"));
    QFile file(f.dir.filePath("Lumasong/roon/config.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The paired id names a core other than the one connected to, so the test can tell an imported
    // id from one set by registering.
    file.write(R"({"roonstate":{"tokens":{"fake-core-1":"old-token","other":"t2"},"paired_core_id":"other"}})");
    file.close();
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    QCOMPARE(core.requestsTo("com.roonlabs.registry:1/register").first().body->value("token").toString(), QStringLiteral("old-token"));
    // The old token was used to register, and the one the Core handed out then replaced it. The
    // entry for "other" belongs to a core not contacted and is carried over unchanged.
    QCOMPARE(f.settings.roonTokens(),
             (std::optional<QMap<QString, QString>>({{"fake-core-1", "token-abc"}, {"other", "t2"}})));
    // The imported id counts as an existing pairing, so registering with fake-core-1 does not
    // replace it.
    QCOMPARE(f.settings.roonPairedCoreId(), std::optional<QString>("other"));
    QVERIFY(file.exists()); // read, never written or removed
}

void RoonSessionTest::damagedPairingFileImportsNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("not an object") << QByteArray("[]");
    // Valid JSON of the right shape with one value of the wrong type: a single bad token is enough
    // to reject the import.
    QTest::addRow("a token not text") << QByteArray(R"({"roonstate":{"tokens":{"a":1}}})");
    QTest::addRow("tokens not an object") << QByteArray(R"({"roonstate":{"tokens":[]}})");
    QTest::addRow("not JSON") << QByteArray("{not json");
}

void RoonSessionTest::damagedPairingFileImportsNothing()
{
    QFETCH(QByteArray, content);
    Fixture f;
    QDir().mkpath(f.dir.filePath("Lumasong/roon"));
    QFile file(f.dir.filePath("Lumasong/roon/config.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(f.client.importLegacyConfig().isEmpty());
    // The tokens must stay unset rather than become an empty map, and nothing may be written to
    // the file either.
    QVERIFY(!f.settings.roonTokens());
    QVERIFY(!f.fileText().contains("roonTokens"));
}

void RoonSessionTest::chooseCorePrefersThePairedCore()
{
    FakeRoonCore wanted;
    wanted.coreId = "b";
    // Differs from "Second", the name the discovery gives for the same core, so the status shows
    // that the name is taken from the Core's own reply.
    wanted.displayName = "Paired";
    QVERIFY(wanted.listen());
    const quint16 closedPort = unusedPort();
    Fixture f;
    f.settings.setRoonPairedCoreId("b");
    int passes = 0;
    // The paired core is placed second and the first entry points to a closed port, so simply
    // taking the first one found would end in a lost connection.
    f.client.setDiscoverer([&, port = wanted.port()](double seconds) {
        ++passes;
        Q_ASSERT(seconds == 2.0);
        return QList<Sood::Core>{{"a", "127.0.0.1", closedPort, "First"}, {"b", "127.0.0.1", port, "Second"}};
    });
    // A core text made only of blanks counts as not given, which is what sends the client to
    // discovery.
    f.client.start(QString(), QStringLiteral(" \t"));
    QCOMPARE(f.client.statusText(), QStringLiteral("Looking for a Roon Core…"));
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Paired"));
    // One pass must be enough: having connected, the client has no reason to search again.
    QCOMPARE(passes, 1);
    QCOMPARE(f.statuses.first(), QStringLiteral("Looking for a Roon Core…"));

    // A pass that ends while connected changes nothing.
    f.client.chooseCore({{"c", "127.0.0.1", closedPort, "C"}}, std::nullopt);
    QCOMPARE(f.client.statusText(), QStringLiteral("Connected to Paired"));
}

void RoonSessionTest::emptyDiscoveryRetries()
{
    Fixture f;
    int passes = 0;
    f.client.setDiscoverer([&](double) {
        ++passes;
        // A reply whose address forms no URL counts as no core.
        return QList<Sood::Core>{{"bad", "not a host", 9100, "Bad"}};
    });
    f.client.start(QString(), QString());
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("No Roon Core found on this network"));
    QVERIFY(f.client.retryPending());
    // An unsuccessful search is repeated after 5 seconds. The wait for the second pass below
    // allows 7, so it sees one real interval go by.
    QCOMPARE(f.client.retryIntervalMs(), 5000);
    QCOMPARE(f.client.track(std::nullopt).error, std::optional<QString>("No Roon Core found on this network"));
    QTRY_COMPARE_WITH_TIMEOUT(passes, 2, 7000);
    f.client.stop();
}

void RoonSessionTest::malformedMessagesAreDropped()
{
    FakeRoonCore core;
    core.zones = twoZones();
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.zoneNames().size(), 2);
    // Request-Id 2 belongs to the zone subscription, after info with 0 and register with 1, so
    // these messages reach a handler that is in use. They lack the empty line, give a length too
    // large for 64 bits, or carry an array where an object is expected. The others have an id
    // nobody waits for, a request without a path, or no content beyond line breaks, up to a full
    // mebibyte of them.
    for (const QByteArray &bad : {QByteArray(), QByteArray("MOO/1"), QByteArray("\n\n\n"), QByteArray("MOO/1 CONTINUE Changed\nRequest-Id: 2\n"),
                                  QByteArray("MOO/1 CONTINUE Changed\nRequest-Id: 2\nContent-Length: 99999999999999999999\nContent-Type: application/json\n\n{}"),
                                  QByteArray("MOO/1 CONTINUE Changed\nRequest-Id: 2\nContent-Length: 2\nContent-Type: application/json\n\n[]"),
                                  QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 77\n\n"), QByteArray("MOO/1 REQUEST\n\n"),
                                  QByteArray(1 << 20, '\n')})
        core.sendRaw(bad);
    // Sent after all the bad messages on the same connection, so its effect shows that they were
    // handled and that neither the session nor the subscription was harmed.
    core.pushChanged(QJsonObject{{"zones_removed", QJsonArray{"z2"}}});
    QTRY_COMPARE(f.client.zoneNames(), QStringList{"Kitchen"});
    QCOMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
}

// Provides an application object without a GUI. The sockets and timers need its event loop, but no
// display has to be present.
QTEST_GUILESS_MAIN(RoonSessionTest)
#include "tst_roonsession.moc"
