// Which display settings let the desktop app start, and which mean headless.

#include "displayprobe.h"

#include <QSet>
#include <QTest>

// Runs displayReachable over a table of X and Wayland settings and compares its verdict with the
// expected one. Each row becomes a DisplayEnvironment, and the file check passed along looks in a
// fixed set of two paths, so the machine's own sockets play no part.
class DisplayProbeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reachable_data();
    void reachable();
};

void DisplayProbeTest::reachable_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<bool>("reachable");

    // Files that exist in this table's world.
    // /tmp/.X11-unix/X0 and /run/user/1000/wayland-0
    QTest::newRow("nothing set") << "" << "" << "/run/user/1000" << false;
    QTest::newRow("local X server running") << ":0" << "" << "" << true;
    // The screen number is left out of the socket's name: :0.1 looks for X0.
    QTest::newRow("local X server with screen") << ":0.1" << "" << "" << true;
    QTest::newRow("unix: form") << "unix:0" << "" << "" << true;
    QTest::newRow("stale local X display") << ":7" << "" << "" << false;
    // A host name means there is no local socket file to look for, so the setting alone decides.
    QTest::newRow("remote X display is trusted") << "otherhost:0" << "" << "" << true;
    QTest::newRow("ssh forwarded display is trusted") << "localhost:10.0" << "" << "" << true;
    QTest::newRow("wayland socket present") << "" << "wayland-0" << "/run/user/1000" << true;
    QTest::newRow("wayland socket gone") << "" << "wayland-1" << "/run/user/1000" << false;
    // A relative name makes a path only together with the runtime folder.
    QTest::newRow("wayland without runtime folder") << "" << "wayland-0" << "" << false;
    QTest::newRow("absolute wayland socket") << "" << "/run/user/1000/wayland-0" << "" << true;
    // One reachable display is enough.
    QTest::newRow("stale wayland, X running") << ":0" << "wayland-1" << "/run/user/1000" << true;
    QTest::newRow("both stale") << ":7" << "wayland-1" << "/run/user/1000" << false;
}

void DisplayProbeTest::reachable()
{
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, runtimeDir);
    QFETCH(bool, reachable);
    const QSet<QString> files{QStringLiteral("/tmp/.X11-unix/X0"), QStringLiteral("/run/user/1000/wayland-0")};
    const DisplayEnvironment environment{display, wayland, runtimeDir};
    QCOMPARE(displayReachable(environment, [&files](const QString &path) { return files.contains(path); }), reachable);
}

QTEST_GUILESS_MAIN(DisplayProbeTest)
#include "tst_displayprobe.moc"
