// SOOD discovery on real UDP sockets, only inside network namespaces this test
// makes itself: the test moves into a namespace of its own, and each fake Core
// runs in a second namespace at the other end of a veth pair. Nothing is ever
// sent from the machine's real interfaces.

#include "manualclock.h"
#include "roonclient.h"
#include "settings.h"
#include "sood.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool g_isolated = false;

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString netns(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid));
}

// A second namespace joined to ours by the veth pair vhost (10.77.0.1, here)
// and vcore (10.77.0.2, there), where fake Cores run as their own processes.
class CoreNamespace {
public:
    ~CoreNamespace()
    {
        for (QProcess *p : std::as_const(m_cores)) {
            p->kill();
            p->waitForFinished(3000);
            delete p;
        }
        if (m_holder.state() != QProcess::NotRunning) {
            m_holder.kill();
            m_holder.waitForFinished(3000);
        }
        run("ip", {"link", "del", "vhost"});
    }

    bool create()
    {
        m_holder.start("unshare", {"-n", "sh", "-c", "read go; ip link set lo up; ip addr add 10.77.0.2/24 dev vcore && "
                                                     "ip link set vcore up && echo READY && exec sleep 600"});
        if (!m_holder.waitForStarted(5000))
            return false;
        const QString own = netns(getpid());
        for (int i = 0; i < 200 && netns(m_holder.processId()) == own; ++i)
            QThread::msleep(10);
        if (netns(m_holder.processId()) == own)
            return false;
        if (!run("ip", {"link", "add", "vhost", "type", "veth", "peer", "name", "vcore"})
            || !run("ip", {"link", "set", "vcore", "netns", QString::number(m_holder.processId())})
            || !run("ip", {"addr", "add", "10.77.0.1/24", "dev", "vhost"}) || !run("ip", {"link", "set", "vhost", "up"}))
            return false;
        m_holder.write("go\n");
        return m_holder.waitForReadyRead(5000) && m_holder.readLine().trimmed() == "READY";
    }

    // Starts one fake Core over there; returns its WebSocket port, or 0.
    quint16 startCore(const QString &id, const QString &name)
    {
        auto *p = new QProcess;
        m_cores.append(p);
        p->start("nsenter", {"-t", QString::number(m_holder.processId()), "-n", QStringLiteral(FAKEROONCORE_BINARY),
                             "--id", id, "--name", name});
        if (!p->waitForStarted(5000) || !p->waitForReadyRead(10000))
            return 0;
        const QByteArray line = p->readLine().trimmed();
        return line.startsWith("LISTENING ") ? quint16(line.mid(10).toUInt()) : 0;
    }

private:
    QProcess m_holder;
    QList<QProcess *> m_cores;
};

struct Client {
    QTemporaryDir dir;
    QSettings store{dir.filePath("Lumasong.conf"), QSettings::IniFormat};
    Settings settings{&store};
    ManualClock clock;
    RoonClient client{settings, dir.filePath("Lumasong"), clock};
    QStringList statuses;
    Client()
    {
        client.setOnChange([this] { statuses.append(client.statusText()); });
    }
};

} // namespace

class SoodDiscoveryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void findsTheCore();
    void prefersThePairedCore();
    void reportsNoCoreAndRetries();
};

void SoodDiscoveryTest::initTestCase()
{
    if (!g_isolated)
        QSKIP("SOOD discovery needs root to make its own network namespaces; skipped so that no "
              "multicast or broadcast leaves this machine's interfaces");
    if (QStandardPaths::findExecutable("ip").isEmpty() || QStandardPaths::findExecutable("nsenter").isEmpty())
        QSKIP("needs ip and nsenter to build the namespaces");
}

void SoodDiscoveryTest::findsTheCore()
{
    CoreNamespace ns;
    QVERIFY(ns.create());
    const quint16 port = ns.startCore("core-a", "Core A");
    QVERIFY(port);

    const QList<Sood::Core> cores = Sood::discover(Sood::listenSeconds);
    QCOMPARE(cores.size(), 1); // multicast and broadcast replies merge by unique id
    QCOMPARE(cores.first(), (Sood::Core{"core-a", "10.77.0.2", port, "Core A"}));
    QCOMPARE(Sood::localAddresses(), QSet<QString>{"10.77.0.1"});

    Client c;
    c.client.start(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(c.client.statusText(), QStringLiteral("Connected to Core A"), 10000);
    QCOMPARE(c.statuses.first(), QStringLiteral("Looking for a Roon Core…"));
    QCOMPARE(c.client.coreHTTP(), std::optional<QString>(QStringLiteral("http://10.77.0.2:%1").arg(port)));
    QCOMPARE(c.settings.roonPairedCoreId(), std::optional<QString>("core-a"));
    c.client.stop();
}

void SoodDiscoveryTest::prefersThePairedCore()
{
    CoreNamespace ns;
    QVERIFY(ns.create());
    QVERIFY(ns.startCore("core-a", "Core A"));
    QVERIFY(ns.startCore("core-b", "Core B"));
    QTRY_COMPARE_WITH_TIMEOUT(Sood::discover(1.0).size(), 2, 8000);

    for (const QString &paired : {QStringLiteral("core-b"), QStringLiteral("core-a")}) {
        Client c;
        c.settings.setRoonPairedCoreId(paired);
        c.client.start(QString(), QString());
        const QString expected = paired == QLatin1String("core-a") ? "Connected to Core A" : "Connected to Core B";
        QTRY_COMPARE_WITH_TIMEOUT(c.client.statusText(), expected, 10000);
        c.client.stop();
    }
}

void SoodDiscoveryTest::reportsNoCoreAndRetries()
{
    CoreNamespace ns; // a link, but nobody answers on it
    QVERIFY(ns.create());
    Client c;
    c.client.start(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(c.client.statusText(), QStringLiteral("No Roon Core found on this network"), 6000);
    QVERIFY(c.client.retryPending());
    QCOMPARE(c.client.retryIntervalMs(), 5000);
    QCOMPARE(c.client.track(std::nullopt).error, std::optional<QString>("No Roon Core found on this network"));
    // Five seconds later the next pass looks again.
    QTRY_COMPARE_WITH_TIMEOUT(c.statuses.count("No Roon Core found on this network"), 2, 12000);
    QCOMPARE(c.statuses.mid(0, 4), (QStringList{"Looking for a Roon Core…", "No Roon Core found on this network",
                                                "Looking for a Roon Core…", "No Roon Core found on this network"}));
    c.client.stop();
}

int main(int argc, char *argv[])
{
    // Before any thread exists, so the whole process moves: a namespace of our
    // own with only loopback, whatever namespace we were started in.
    if (geteuid() == 0 && unshare(CLONE_NEWNET) == 0)
        g_isolated = std::system("ip link set lo up") == 0;
    QCoreApplication app(argc, argv);
    SoodDiscoveryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sooddiscovery.moc"
