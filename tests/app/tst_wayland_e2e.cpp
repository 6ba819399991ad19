// The desktop app on a real Wayland compositor (sway, headless) with a
// session bus of the test's own: the panel floats and carries the app id of
// the desktop entry; Escape closes it; a second launch brings it back; with
// no tray the user is told how to get back, by a notification or on
// standard error; the compositor's bar, started after the app, gets the
// icon, which stands out on a black and a white tray. And without any window
// system the app runs the feed and says why there is no window.
#include "iconcontrast.h"
#include "lumasongprocess.h"
#include "privatebus.h"
#include "statusnotifieritemreader.h"
#include "swaysession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
const QString appId = QStringLiteral("app.lumasong.Lumasong");

// org.freedesktop.Notifications as a desktop's notification server answers it.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString appName, summary, body;
    };
    QList<Notice> notices;

public Q_SLOTS:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        notices.append({appName, summary, body});
        return uint(notices.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

std::optional<SwaySession::View> view(const SwaySession &sway, const QString &name)
{
    for (const SwaySession::View &view : sway.views()) {
        if (view.appId == appId && view.name == name)
            return view;
    }
    return std::nullopt;
}

QString watcherOwner(QDBusConnection &bus)
{
    const QDBusMessage answer = bus.call(
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetNameOwner")
            << QStringLiteral("org.kde.StatusNotifierWatcher"),
        QDBus::Block, 5000);
    return answer.type() == QDBusMessage::ReplyMessage ? answer.arguments().value(0).toString() : QString();
}

QVariant watcherProperty(QDBusConnection &bus, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                       "org.freedesktop.DBus.Properties", "Get");
    call << QStringLiteral("org.kde.StatusNotifierWatcher") << name;
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    return answer.arguments().first().value<QDBusVariant>().variant();
}

// The largest picture of the item's IconPixmap: (width, height, ARGB32 in
// network byte order) each.
QImage itemIcon(QDBusConnection &bus, const QString &item)
{
    const QVariant value = StatusNotifierItemReader::property(bus, item, QStringLiteral("IconPixmap"), QDBus::Block);
    if (!value.canConvert<QDBusArgument>())
        return {};
    QImage best;
    for (const StatusNotifierItemReader::Picture &picture : StatusNotifierItemReader::pictures(value.value<QDBusArgument>())) {
        const int width = picture.width, height = picture.height;
        if (width <= 0 || height <= 0 || picture.argb.size() != qsizetype(width) * height * 4 || width <= best.width())
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        const auto *p = reinterpret_cast<const uchar *>(picture.argb.constData());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x, p += 4)
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
        }
        best = image;
    }
    return best;
}

// Launches the program a second time, as the application menu would.
int launchAgain(LumasongProcess &app, const QString &activationToken)
{
    QProcess second;
    QProcessEnvironment env = app.environment();
    env.insert("XDG_ACTIVATION_TOKEN", activationToken);
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(app.process().program(), {});
    if (!second.waitForFinished(20000))
        return -1;
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

QString screenshotFolder()
{
    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}
}

class WaylandTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void desktopOnSway();
    void noWindowSystemRunsTheFeed_data();
    void noWindowSystemRunsTheFeed();
};

void WaylandTest::desktopOnSway()
{
    if (const QString why = SwaySession::missing(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // Tray hosts and the compositor's user join the test's bus.
    PrivateBus bus(true, QStringLiteral("    <allow user=\"*\"/>\n"));
    QVERIFY(bus.isRunning());
    QDBusConnection connection = bus.connect("wayland-test");
    SwaySession sway(bus.address());
    QVERIFY(sway.start());

    LumasongProcess app;
    app.setArguments({});
    app.captureErrors();
    app.setSetting("spotifyEnabled", false);
    app.setSetting("musicEnabled", true);
    app.environment().insert("WAYLAND_DISPLAY", sway.waylandDisplay());
    app.environment().insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // The app picks the window system itself; software drawing, as on the
    // compositor's pixman renderer.
    app.environment().remove("QT_QPA_PLATFORM");
    app.environment().insert("QT_QUICK_BACKEND", "software");
    QVERIFY(app.start(20000));

    // No tray: the panel opens as a window of its own, floating on the
    // tiling compositor, under the desktop entry's app id.
    QTRY_VERIFY_WITH_TIMEOUT(view(sway, "Lumasong").has_value(), 15000);
    SwaySession::View panel = *view(sway, "Lumasong");
    QVERIFY(panel.floating);
    QCOMPARE(panel.windowRect.width(), 320);
    QTRY_VERIFY_WITH_TIMEOUT(view(sway, "Lumasong")->focused, 5000);
    panel = *view(sway, "Lumasong");
    QVERIFY(sway.screenshot(screenshotFolder() + "/panel.png", panel.rect));

    // Escape closes it; the feed keeps serving and a notification says how
    // to get the window back.
    NotificationServer notifications;
    QVERIFY(connection.registerObject("/org/freedesktop/Notifications", &notifications, QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService("org.freedesktop.Notifications"));
    QVERIFY(sway.type({"-k", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!view(sway, "Lumasong").has_value(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.notices.size(), 1, 10000);
    QCOMPARE(notifications.notices.first().summary, QStringLiteral("Lumasong keeps running"));
    QVERIFY(notifications.notices.first().body.contains("application menu"));
    QCOMPARE(app.get("/health").status, 200);

    // A second launch, with the launcher's activation token, brings it back
    // and ends.
    QCOMPARE(launchAgain(app, "lumasong-test-token"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(view(sway, "Lumasong").has_value(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(view(sway, "Lumasong")->focused, 5000);

    // Without a notification server the word goes to standard error.
    QVERIFY(connection.unregisterService("org.freedesktop.Notifications"));
    QVERIFY(sway.type({"-k", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!view(sway, "Lumasong").has_value(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(app.errors().contains("keeps running without a tray icon; open Lumasong from the application menu"),
                             10000);
    QCOMPARE(notifications.notices.size(), 1);
    QCOMPARE(app.get("/health").status, 200);

    // The settings window from the panel: resizable, so sway tiles it like any
    // other window, and never narrower than its labels need.
    QCOMPARE(launchAgain(app, {}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(view(sway, "Lumasong").has_value() && view(sway, "Lumasong")->focused, 10000);
    QVERIFY(sway.type({"-M", "ctrl", "-k", "comma", "-m", "ctrl"}));
    QTRY_VERIFY_WITH_TIMEOUT(view(sway, "Lumasong Settings").has_value(), 10000);
    const SwaySession::View settings = *view(sway, "Lumasong Settings");
    QVERIFY(settings.windowRect.width() >= 460);
    QTest::qWait(500); // the window's first frame
    QVERIFY(sway.screenshot(screenshotFolder() + "/settings.png", settings.rect));

    // The bar starts after the app: the icon registers with its tray.
    QVERIFY(!watcherProperty(connection, "IsStatusNotifierHostRegistered").toBool());
    sway.startBar();
    QTRY_VERIFY_WITH_TIMEOUT(!watcherProperty(connection, "RegisteredStatusNotifierItems").toStringList().isEmpty(),
                             20000);
    const QStringList items = watcherProperty(connection, "RegisteredStatusNotifierItems").toStringList();
    QCOMPARE(items.size(), 1);
    QTest::qWait(500); // the bar draws the icon
    QVERIFY(sway.screenshot(screenshotFolder() + "/bar.png", QRect(1080, 0, 200, 30)));

    // The icon the tray receives stands out on a black and a white tray.
    const QImage icon = itemIcon(connection, items.first());
    QVERIFY(!icon.isNull());
    for (const QColor &tray : {QColor(Qt::black), QColor(Qt::white)}) {
        const QList<double> contrasts = IconContrast::columnContrasts(icon, tray);
        for (int dot = 0; dot < 5; ++dot)
            QVERIFY2(contrasts[dot] >= 3.0, qPrintable(QStringLiteral("dot %1 on %2: %3:1").arg(dot).arg(tray.name()).arg(contrasts[dot])));
    }

    // The bar restarts (its tray host with it): the icon registers again.
    const QString firstHost = watcherOwner(connection);
    QVERIFY(!firstHost.isEmpty());
    QVERIFY(sway.reload());
    QTRY_VERIFY_WITH_TIMEOUT(!watcherOwner(connection).isEmpty() && watcherOwner(connection) != firstHost, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(watcherProperty(connection, "RegisteredStatusNotifierItems").toStringList().size(), 1,
                              20000);

    QCOMPARE(app.get("/health").status, 200);
    QCOMPARE(app.process().state(), QProcess::Running);
}

void WaylandTest::noWindowSystemRunsTheFeed_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("reason");
    // WAYLAND_DISPLAY names a file where no compositor listens.
    QTest::addRow("no compositor answers") << QString() << "no Wayland compositor answers at";
    // A Wayland plugin that is not installed, as Qt's own is not without
    // qt6-wayland; and a plugin of another name.
    QTest::addRow("no Wayland plugin") << "wayland-not-installed" << "Qt's Wayland plugin is not installed (package qt6-wayland)";
    QTest::addRow("no such plugin") << "no-such-plugin" << "the Qt platform plugin \"no-such-plugin\" is not installed";
}

void WaylandTest::noWindowSystemRunsTheFeed()
{
    QFETCH(QString, platform);
    QFETCH(QString, reason);
    LumasongProcess app;
    app.setArguments({});
    app.captureErrors();
    const QString socket = app.environment().value("XDG_RUNTIME_DIR") + "/wayland-0";
    QFile stale(socket);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    app.environment().insert("WAYLAND_DISPLAY", "wayland-0");
    app.environment().remove("DISPLAY");
    if (platform.isEmpty())
        app.environment().remove("QT_QPA_PLATFORM");
    else
        app.environment().insert("QT_QPA_PLATFORM", platform);
    QVERIFY(app.start());
    QCOMPARE(app.get("/health").status, 200);
    QTRY_VERIFY_WITH_TIMEOUT(app.errors().contains("lumasong: no window"), 5000);
    const QList<QByteArray> lines = app.errors().split('\n');
    QList<QByteArray> said;
    for (const QByteArray &line : lines) {
        if (line.startsWith("lumasong: no window"))
            said.append(line);
    }
    QVERIFY2(said.size() == 1, app.errors().constData());
    QVERIFY2(said.first().contains(reason.toUtf8()), said.first().constData());
    QVERIFY(said.first().contains("qt6-wayland"));
    // Qt's own complaints about the plugins stay back.
    QVERIFY(!app.errors().contains("qt.qpa"));
    QCOMPARE(app.process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(WaylandTest)
#include "tst_wayland_e2e.moc"
