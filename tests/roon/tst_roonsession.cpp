// The Roon session against the fake Core over a real WebSocket on 127.0.0.1.

#include "fakerooncore.h"
#include "roonclient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString waitingText = QStringLiteral("Enable \"Lumasong (Mac)\" in Roon > Settings > Extensions");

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
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One client with its own settings file and data folder, recording what it announces.
struct Fixture {
    QTemporaryDir dir;
    QSettings settings{dir.filePath("Lumasong.conf"), QSettings::IniFormat};
    ManualClock clock;
    RoonClient client{&settings, dir.filePath("Lumasong"), clock};
    QStringList statuses;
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
    void startAt(const FakeRoonCore &core) { client.start(QString(), QStringLiteral("127.0.0.1:%1").arg(core.port())); }
};

} // namespace

class RoonSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualCore_data();
    void manualCore();
    void registersAndKeepsTheToken();
    void secondCoreKeepsThePairedId();
    void waitsForApproval();
    void refusal();
    void infoWithoutCoreIdStaysConnecting();
    void answersTheCoresRequests();
    void pairBeforeRegistration();
    void zonesAndControl();
    void commandAnswersLeaveNoHandlers_data();
    void commandAnswersLeaveNoHandlers();
    void discoveryAfterAManualCoreIsIgnored();
    void lossAndReconnect();
    void coreRestartsOnTheSamePort();
    void silentCoreIsLostByPing();
    void stopCancelsTheRetry();
    void importsTheOldPairingFile();
    void chooseCorePrefersThePairedCore();
    void emptyDiscoveryRetries();
    void malformedMessagesAreDropped();
};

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
    QCOMPARE(f.statuses, (QStringList{"Connecting to Roon Core…", waitingText, "Connected to Fake Core"}));
    QCOMPARE(f.client.coreName(), std::optional<QString>("Fake Core"));
    QVERIFY(!f.client.waitingForAuthorization());
    QCOMPARE(f.client.coreHTTP(), std::optional<QString>(QStringLiteral("http://127.0.0.1:%1").arg(core.port())));

    // info, register, subscribe_zones: numbered from 0 on this connection.
    QTRY_COMPARE(core.requests().size(), 3);
    const auto requests = core.requests();
    QCOMPARE(requests.at(0).raw, QByteArray("MOO/1 REQUEST com.roonlabs.registry:1/info\nRequest-Id: 0\n\n"));
    QCOMPARE(requests.at(1).path, QStringLiteral("com.roonlabs.registry:1/register"));
    QCOMPARE(requests.at(1).requestId, QStringLiteral("1"));
    QCOMPARE(requests.at(2).path, QStringLiteral("com.roonlabs.transport:2/subscribe_zones"));
    QCOMPARE(requests.at(2).body, std::optional<QJsonObject>(QJsonObject{{"subscription_key", 0}}));

    const QJsonObject first = core.lastRegisterBody();
    QVERIFY(!first.contains("token"));
    QCOMPARE(first.value("extension_id").toString(), QStringLiteral("com.veldra.roon-nowplaying"));
    QCOMPARE(first.value("display_name").toString(), QStringLiteral("Lumasong (Mac)"));
    QCOMPARE(first.value("website").toString(), QStringLiteral("http://10.0.0.9:8765/display"));
    QCOMPARE(first.value("required_services").toArray(), QJsonArray{"com.roonlabs.transport:2"});
    QCOMPARE(first.value("provided_services").toArray(),
             (QJsonArray{"com.roonlabs.status:1", "com.roonlabs.pairing:1", "com.roonlabs.ping:1"}));

    QSettings stored(f.settings.fileName(), QSettings::IniFormat);
    QCOMPARE(stored.value("roonTokens").toMap(), (QVariantMap{{"fake-core-1", "token-abc"}}));
    QCOMPARE(stored.value("roonPairedCoreId").toString(), QStringLiteral("fake-core-1"));

    // The zones arrived and are announced.
    QTRY_COMPARE(f.client.zoneNames(), (QStringList{"Den", "Kitchen"}));

    // A new session carries the stored token.
    f.client.start(QString(), QStringLiteral("127.0.0.1:%1").arg(core.port()));
    QCOMPARE(f.client.statusText(), QStringLiteral("Connecting to Roon Core…"));
    QVERIFY(f.client.zoneNames().isEmpty());
    QTRY_COMPARE(core.connections(), 2);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    QCOMPARE(core.lastRegisterBody().value("token").toString(), QStringLiteral("token-abc"));
}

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
    QCOMPARE(f.settings.value("roonTokens").toMap(), (QVariantMap{{"fake-core-1", "token-abc"}, {"fake-core-2", "token-2"}}));
    QCOMPARE(f.settings.value("roonPairedCoreId").toString(), QStringLiteral("fake-core-1"));
}

void RoonSessionTest::waitsForApproval()
{
    FakeRoonCore core;
    core.registerMode = FakeRoonCore::RegisterMode::Ignore;
    core.zones = twoZones();
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), waitingText);
    QVERIFY(f.client.waitingForAuthorization());
    const Track t = f.client.track(std::nullopt);
    QCOMPARE(t.state, QStringLiteral("not_running"));
    QCOMPARE(t.error, std::optional<QString>(QStringLiteral("Enable \"Lumasong (Mac)\" in Roon > Settings > Extensions")));
    QCOMPARE(f.client.control(std::nullopt, "play", std::nullopt), std::optional<QString>("Roon is not connected"));

    QTRY_COMPARE(core.requestsTo("com.roonlabs.registry:1/register").size(), 1);
    core.approve(); // the user enabled the extension
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    QVERIFY(!f.client.waitingForAuthorization());
    QTRY_COMPARE(f.client.track(std::nullopt).title, QStringLiteral("Song"));
}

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
    core.sendsInfoCoreId = false;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(core.requests().size(), 1);
    QTest::qWait(100);
    QCOMPARE(f.client.statusText(), QStringLiteral("Connecting to Roon Core…"));
    QVERIFY(core.requestsTo("com.roonlabs.registry:1/register").isEmpty());
}

void RoonSessionTest::answersTheCoresRequests()
{
    FakeRoonCore core;
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_VERIFY(core.isRegistered());
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));

    struct Case {
        QString path;
        QByteArray firstLine;
        QByteArray body; // compact JSON, empty for none
    };
    const QByteArray status = R"({"is_error":false,"message":"Feed: http://10.0.0.9:8765/now"})";
    const QByteArray pairing = R"({"paired_core_id":"fake-core-1"})";
    const QList<Case> cases{
        {"com.roonlabs.ping:1/ping", "MOO/1 COMPLETE Success", {}},
        {"com.roonlabs.status:1/subscribe_status", "MOO/1 CONTINUE Subscribed", status},
        {"com.roonlabs.status:1/get_status", "MOO/1 COMPLETE Success", status},
        {"com.roonlabs.pairing:1/subscribe_pairing", "MOO/1 CONTINUE Subscribed", pairing},
        {"com.roonlabs.pairing:1/get_pairing", "MOO/1 COMPLETE Success", pairing},
        {"com.roonlabs.status:1/unsubscribe_status", "MOO/1 COMPLETE Unsubscribed", {}},
        {"other:1/x", "MOO/1 COMPLETE InvalidRequest", R"({"error":"unknown request: other:1/x"})"},
        {"com.roonlabs.ping:1/PING", "MOO/1 COMPLETE InvalidRequest", R"({"error":"unknown request: com.roonlabs.ping:1/PING"})"},
    };
    for (const Case &c : cases) {
        const qsizetype before = core.answers().size();
        const QString id = core.sendRequest(c.path);
        QTRY_COMPARE(core.answers().size(), before + 1);
        QByteArray expected = c.firstLine + "\nRequest-Id: " + id.toUtf8() + "\n";
        if (!c.body.isEmpty())
            expected += "Content-Length: " + QByteArray::number(c.body.size()) + "\nContent-Type: application/json\n";
        expected += "\n" + c.body;
        QCOMPARE(core.answers().last().raw, expected);
    }

    // "pair" is not answered and makes the registered core the paired one.
    f.settings.setValue("roonPairedCoreId", "someone-else");
    const qsizetype before = core.answers().size();
    core.sendRequest("com.roonlabs.pairing:1/pair");
    core.sendRequest("com.roonlabs.ping:1/ping");
    QTRY_COMPARE(core.answers().size(), before + 1);
    QCOMPARE(f.settings.value("roonPairedCoreId").toString(), QStringLiteral("fake-core-1"));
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
    QCOMPARE(core.answers().first().requestId, ping);
    QVERIFY(!f.settings.contains("roonPairedCoreId"));
    // Before registration the pairing answer is empty.
    core.sendRequest("com.roonlabs.pairing:1/get_pairing");
    QTRY_COMPARE(core.answers().size(), 2);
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
    QCOMPARE(t.zone, QStringLiteral("Kitchen"));
    QCOMPARE(t.volume, std::optional<int>(40));
    QCOMPARE(t.artworkURL->toString(), QStringLiteral("http://127.0.0.1:%1/api/image/k1?scale=fit&width=640&height=640&format=image/jpeg").arg(core.port()));
    QCOMPARE(f.client.zoneList(), (QList<QPair<QString, QString>>{{"Den", "paused"}, {"Kitchen", "playing"}}));

    // A pushed change is announced at once.
    const int changes = f.changes;
    f.clock.advance(10);
    core.pushChanged(QJsonObject{{"zones_changed", QJsonArray{QJsonObject{
        {"zone_id", "z2"}, {"display_name", "Den"}, {"state", "playing"},
        {"now_playing", QJsonObject{{"two_line", QJsonObject{{"line1", "Other"}, {"line2", "Band"}}}}}}}}});
    QTRY_COMPARE(f.changes, changes + 1);
    QCOMPARE(f.client.track(std::nullopt).title, QStringLiteral("Other"));
    core.pushChanged(QJsonObject{{"zones_seek_changed", QJsonArray{QJsonObject{{"zone_id", "z1"}, {"seek_position", 77}}}}});
    QTRY_COMPARE(f.client.track(QStringLiteral("kitchen")).position, 77.0);

    QCOMPARE(f.client.control(QStringLiteral("Kitchen"), "seekby", -10), std::nullopt);
    QCOMPARE(f.client.control(QStringLiteral("Kitchen"), "volume", 55), std::nullopt);
    QCOMPARE(f.client.control(std::nullopt, "prev", std::nullopt), std::nullopt);
    QCOMPARE(f.client.control(QStringLiteral("Nowhere"), "play", std::nullopt), std::optional<QString>("No Roon zone to control"));
    QTRY_COMPARE(core.requestsTo("com.roonlabs.transport:2/control").size(), 1);
    QTRY_COMPARE(core.requestsTo("com.roonlabs.transport:2/seek").size(), 1);
    QCOMPARE(core.requestsTo("com.roonlabs.transport:2/seek").first().body,
             std::optional<QJsonObject>(QJsonObject{{"zone_or_output_id", "z1"}, {"how", "relative"}, {"seconds", -10}}));
    QCOMPARE(core.requestsTo("com.roonlabs.transport:2/change_volume").first().body,
             std::optional<QJsonObject>(QJsonObject{{"output_id", "o1"}, {"how", "absolute"}, {"value", 55}}));
    QCOMPARE(core.requestsTo("com.roonlabs.transport:2/control").first().body,
             std::optional<QJsonObject>(QJsonObject{{"zone_or_output_id", "z2"}, {"control", "previous"}}));
}

void RoonSessionTest::commandAnswersLeaveNoHandlers_data()
{
    QTest::addColumn<FakeRoonCore::TransportAnswer>("answer");
    QTest::addRow("completed") << FakeRoonCore::TransportAnswer::Complete;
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
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Lost the Roon Core, reconnecting…"));
    QVERIFY(!f.client.isConnected());
    f.client.chooseCore({Sood::Core{"found", "127.0.0.1", discovered.port(), "Found"}}, std::nullopt);
    QVERIFY(!f.client.isConnected());
    QCOMPARE(f.client.statusText(), QStringLiteral("Lost the Roon Core, reconnecting…"));
    QTest::qWait(200);
    QCOMPARE(discovered.connections(), 0);
    f.client.stop();
}

void RoonSessionTest::lossAndReconnect()
{
    FakeRoonCore core;
    core.zones = twoZones();
    QVERIFY(core.listen());
    Fixture f;
    f.startAt(core);
    QTRY_COMPARE(f.client.zoneNames().size(), 2);
    core.dropConnection();
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Lost the Roon Core, reconnecting…"));
    QVERIFY(f.client.zoneNames().isEmpty());
    QVERIFY(!f.client.coreName());
    QVERIFY(f.client.retryPending());
    QCOMPARE(f.client.retryIntervalMs(), 3000);
    QCOMPARE(f.client.track(std::nullopt).error, std::optional<QString>("Lost the Roon Core, reconnecting…"));
    QTRY_COMPARE_WITH_TIMEOUT(f.client.statusText(), QStringLiteral("Connected to Fake Core"), 6000);
    QCOMPARE(core.connections(), 2);
    // Ids start again at 0 on the new connection.
    QCOMPARE(core.requestsTo("com.roonlabs.registry:1/info").last().requestId, QStringLiteral("0"));
    QTRY_COMPARE(f.client.zoneNames().size(), 2);
}

void RoonSessionTest::coreRestartsOnTheSamePort()
{
    auto core = std::make_unique<FakeRoonCore>();
    QVERIFY(core->listen());
    const quint16 port = core->port();
    Fixture f;
    f.startAt(*core);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    core.reset(); // the Core goes away
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Lost the Roon Core, reconnecting…"));
    QTest::qWait(3500); // one failed reconnection while it is down
    QCOMPARE(f.client.statusText(), QStringLiteral("Lost the Roon Core, reconnecting…"));
    QVERIFY(f.statuses.count("Connecting to Roon Core…") >= 2);
    core = std::make_unique<FakeRoonCore>();
    QVERIFY(core->listen(QHostAddress::LocalHost, port));
    QTRY_COMPARE_WITH_TIMEOUT(f.client.statusText(), QStringLiteral("Connected to Fake Core"), 8000);
}

void RoonSessionTest::silentCoreIsLostByPing()
{
    FakeRoonCore core;
    QVERIFY(core.listen());
    FakeRoonCore::Relay relay(core.port());
    Fixture f;
    f.client.setPingInterval(200);
    f.client.start(QString(), QStringLiteral("127.0.0.1:%1").arg(relay.port()));
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    QTest::qWait(700); // pongs come back while the Core reads
    QCOMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    relay.freeze();
    QTRY_COMPARE_WITH_TIMEOUT(f.client.statusText(), QStringLiteral("Lost the Roon Core, reconnecting…"), 3000);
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
    const int changes = f.changes;
    f.client.stop();
    QCOMPARE(f.changes, changes); // stop announces nothing
    QCOMPARE(f.client.statusText(), QStringLiteral("Off"));
    QVERIFY(!f.client.retryPending());
    QTest::qWait(3300);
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
    QDir().mkpath(f.dir.filePath("Lumasong/roon"));
    QFile file(f.dir.filePath("Lumasong/roon/config.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"roonstate":{"tokens":{"fake-core-1":"old-token","other":"t2"},"paired_core_id":"other"}})");
    file.close();
    f.startAt(core);
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
    QCOMPARE(core.requestsTo("com.roonlabs.registry:1/register").first().body->value("token").toString(), QStringLiteral("old-token"));
    QCOMPARE(f.settings.value("roonTokens").toMap(), (QVariantMap{{"fake-core-1", "token-abc"}, {"other", "t2"}}));
    QCOMPARE(f.settings.value("roonPairedCoreId").toString(), QStringLiteral("other"));
    QVERIFY(file.exists()); // read, never written or removed

    // Damaged forms import nothing.
    for (const QByteArray &bad : {QByteArray("[]"), QByteArray(R"({"roonstate":{"tokens":{"a":1}}})"),
                                  QByteArray(R"({"roonstate":{"tokens":[]}})"), QByteArray("{not json")}) {
        Fixture g;
        QDir().mkpath(g.dir.filePath("Lumasong/roon"));
        QFile badFile(g.dir.filePath("Lumasong/roon/config.json"));
        QVERIFY(badFile.open(QIODevice::WriteOnly));
        badFile.write(bad);
        badFile.close();
        QVERIFY(g.client.importLegacyConfig().isEmpty());
        QVERIFY(!g.settings.contains("roonTokens"));
    }
}

void RoonSessionTest::chooseCorePrefersThePairedCore()
{
    FakeRoonCore wanted;
    wanted.coreId = "b";
    wanted.displayName = "Paired";
    QVERIFY(wanted.listen());
    const quint16 closedPort = unusedPort();
    Fixture f;
    f.settings.setValue("roonPairedCoreId", "b");
    int passes = 0;
    f.client.setDiscoverer([&, port = wanted.port()](double seconds) {
        ++passes;
        Q_ASSERT(seconds == 2.0);
        return QList<Sood::Core>{{"a", "127.0.0.1", closedPort, "First"}, {"b", "127.0.0.1", port, "Second"}};
    });
    f.client.start(QString(), QStringLiteral(" \t"));
    QCOMPARE(f.client.statusText(), QStringLiteral("Looking for a Roon Core…"));
    QTRY_COMPARE(f.client.statusText(), QStringLiteral("Connected to Paired"));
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
    for (const QByteArray &bad : {QByteArray(), QByteArray("MOO/1"), QByteArray("\n\n\n"), QByteArray("MOO/1 CONTINUE Changed\nRequest-Id: 2\n"),
                                  QByteArray("MOO/1 CONTINUE Changed\nRequest-Id: 2\nContent-Length: 99999999999999999999\nContent-Type: application/json\n\n{}"),
                                  QByteArray("MOO/1 CONTINUE Changed\nRequest-Id: 2\nContent-Length: 2\nContent-Type: application/json\n\n[]"),
                                  QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 77\n\n"), QByteArray("MOO/1 REQUEST\n\n"),
                                  QByteArray(1 << 20, '\n')})
        core.sendRaw(bad);
    core.pushChanged(QJsonObject{{"zones_removed", QJsonArray{"z2"}}});
    QTRY_COMPARE(f.client.zoneNames(), QStringList{"Kitchen"});
    QCOMPARE(f.client.statusText(), QStringLiteral("Connected to Fake Core"));
}

QTEST_GUILESS_MAIN(RoonSessionTest)
#include "tst_roonsession.moc"
