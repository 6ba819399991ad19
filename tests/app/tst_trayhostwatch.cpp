// Whether a tray host is there, as the session bus tells it: a watcher that
// comes after the app, a host that registers after its watcher, a watcher
// that goes away and comes back.
#include "privatebus.h"
#include "trayhostwatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace {
// org.kde.StatusNotifierWatcher whose host comes when the test says.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
public:
    bool host = false;
    bool isHostRegistered() const { return host; }
    void hostCame(QDBusConnection &bus)
    {
        host = true;
        bus.send(QDBusMessage::createSignal("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                            "StatusNotifierHostRegistered"));
    }
};
}

class TrayHostWatchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheBus();
    void noBus();
};

void TrayHostWatchTest::followsTheBus()
{
    PrivateBus bus;
    QVERIFY(bus.isRunning());
    QDBusConnection app = bus.connect("app");
    QDBusConnection tray = bus.connect("tray");
    TrayHostWatch watch(app);
    QSignalSpy answered(&watch, &TrayHostWatch::answered);
    QSignalSpy changed(&watch, &TrayHostWatch::hostChanged);

    // Nothing there at the start.
    watch.start();
    QVERIFY(answered.wait(5000));
    QCOMPARE(answered.first().first().toBool(), false);

    // A watcher without a host yet is no tray.
    Watcher watcher;
    QVERIFY(tray.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllProperties));
    QVERIFY(tray.registerService("org.kde.StatusNotifierWatcher"));
    QTest::qWait(300);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!watch.hasHost());

    // Its host registers.
    watcher.hostCame(tray);
    QVERIFY(changed.wait(5000));
    QCOMPARE(changed.last().first().toBool(), true);

    // The watcher goes away, and comes back with its host.
    QVERIFY(tray.unregisterService("org.kde.StatusNotifierWatcher"));
    QVERIFY(changed.wait(5000));
    QCOMPARE(changed.last().first().toBool(), false);
    QVERIFY(tray.registerService("org.kde.StatusNotifierWatcher"));
    QVERIFY(changed.wait(5000));
    QCOMPARE(changed.last().first().toBool(), true);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(answered.count(), 1);
}

void TrayHostWatchTest::noBus()
{
    TrayHostWatch watch(QDBusConnection(QStringLiteral("not-connected")));
    QSignalSpy answered(&watch, &TrayHostWatch::answered);
    watch.start();
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.first().first().toBool(), false);
}

QTEST_GUILESS_MAIN(TrayHostWatchTest)
#include "tst_trayhostwatch.moc"
