// Which window systems the desktop app tries, in what order, and what it
// says when none of them starts.
#include "windowsystem.h"

#include <QTest>

// Checks the choice of platforms and the wording of the failure line as plain functions of a
// hand-filled WindowSystem::Environment, so no display has to exist. Each _data slot fills a
// table, and Qt Test runs the slot of the same name once per row. The columns are fetched by name
// and type, so a renamed column must change in both slots.
class WindowSystemTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void order_data();
    void order();
    void noWindowLine_data();
    void noWindowLine();
};

void WindowSystemTest::order_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<bool>("x11");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("Wayland and X11") << "" << "KDE" << true << true << QStringList{"wayland", "xcb", "minimal"};
    // The desktop value is a colon-separated list: "ubuntu:GNOME" puts xcb before wayland, where
    // "KDE" with the same two displays gives wayland first.
    QTest::addRow("GNOME prefers X11") << "" << "ubuntu:GNOME" << true << true << QStringList{"xcb", "wayland", "minimal"};
    QTest::addRow("GNOME without X11") << "" << "GNOME" << true << false << QStringList{"wayland", "minimal"};
    QTest::addRow("X11 only") << "" << "" << false << true << QStringList{"xcb", "minimal"};
    // A request outranks reachability: wayland stays first here although its flag is false.
    QTest::addRow("asked for") << "wayland;xcb" << "" << false << true << QStringList{"wayland", "xcb", "minimal"};
    QTest::addRow("asked for, with arguments") << "xcb:nograb" << "" << true << true << QStringList{"xcb:nograb", "minimal"};
    // The fallback closes every list but is not added twice: "minimal" gives one entry.
    QTest::addRow("the fallback asked for") << "minimal" << "" << true << false << QStringList{"minimal"};
}

void WindowSystemTest::order()
{
    QFETCH(QString, requested);
    QFETCH(QString, desktop);
    QFETCH(bool, wayland);
    QFETCH(bool, x11);
    QFETCH(QStringList, expected);
    WindowSystem::Environment environment;
    environment.requested = requested;
    environment.currentDesktop = desktop;
    environment.waylandReachable = wayland;
    environment.x11Reachable = x11;
    QCOMPARE(WindowSystem::platformsToTry(environment), expected);
}

void WindowSystemTest::noWindowLine_data()
{
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no Wayland plugin") << QStringList{"wayland"} << QStringList{"xcb"}
                                       << "(Qt's Wayland plugin is not installed (package qt6-wayland))";
    QTest::addRow("no compositor") << QStringList{"wayland"} << QStringList{"wayland"}
                                   << "(no Wayland compositor answers at wayland-0)";
    QTest::addRow("neither answers") << QStringList{"wayland", "xcb"} << QStringList{"wayland", "xcb"}
                                     << "(no Wayland compositor answers at wayland-0; no X server answers at :0)";
    // The empty tried list decides this reason, as noWindowLine() sets the same display names for
    // every row.
    QTest::addRow("nothing tried") << QStringList{} << QStringList{} << "(neither WAYLAND_DISPLAY nor DISPLAY names a display)";
}

void WindowSystemTest::noWindowLine()
{
    QFETCH(QStringList, tried);
    QFETCH(QStringList, installed);
    QFETCH(QString, reason);
    WindowSystem::Environment environment;
    environment.display = {":0", "wayland-0", "/run/user/1000"};
    // Stands in for the plugin lookup, so a row can declare wayland missing whatever the machine
    // has installed.
    const QString line = WindowSystem::noWindowLine(environment, tried, [&](const QString &platform) {
        return installed.contains(platform);
    });
    QVERIFY2(line.contains(reason), qPrintable(line));
    QVERIFY(line.contains("the feed serves as usual"));
    // The package hint ends the line in every row, even when the Wayland plugin counts as
    // installed.
    QVERIFY(line.endsWith("the package qt6-wayland"));
    QVERIFY(!line.contains('\n'));
}

QTEST_APPLESS_MAIN(WindowSystemTest)
#include "tst_windowsystem.moc"
