// The desktop app under Xvfb with a tray host of the test's own on a private
// session bus: one tray item, whose tooltip shows the current track, whose
// icon follows idle, playing and paused, and whose Activate opens the panel.
#include "lumasongprocess.h"
#include "players/mprispeers.h"
#include "statusnotifieritemreader.h"
#include "statusnotifierwatcher.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {
// A headless X server, stopped by its PID.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // -displayfd 1: the server picks a free display and prints its number.
        m_process.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        QByteArray number;
        while (!number.contains('\n') && m_process.waitForReadyRead(10000))
            number += m_process.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~VirtualDisplay()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

using StatusNotifierItemReader::property;

// An array of (width, height, ARGB bytes): all the bytes joined.
QByteArray pictures(const QDBusArgument &argument)
{
    QByteArray all;
    for (const StatusNotifierItemReader::Picture &picture : StatusNotifierItemReader::pictures(argument))
        all += picture.argb;
    return all;
}

// The tooltip's (icon name, pictures, title, text): its title and text.
QString toolTipText(QDBusConnection &bus, const QString &item)
{
    const QVariant value = property(bus, item, "ToolTip");
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString iconName, title, text;
    argument.beginStructure();
    argument >> iconName;
    pictures(argument);
    argument >> title >> text;
    argument.endStructure();
    return title + QLatin1Char('\n') + text;
}

// The icon's pictures, all sizes joined.
QByteArray iconBytes(QDBusConnection &bus, const QString &item)
{
    const QVariant value = property(bus, item, "IconPixmap");
    if (!value.canConvert<QDBusArgument>())
        return {};
    return pictures(value.value<QDBusArgument>());
}

// A tray host on the private bus. It answers from a thread of its own: the
// app asks it synchronously while the test's thread waits for the app.
class TrayHost {
public:
    TrayHost(const PrivateBus &bus, const QString &name)
        : m_connection(bus.connect(name))
        , registered(&m_watcher, &StatusNotifierWatcher::StatusNotifierItemRegistered)
    {
        m_watcher.moveToThread(&m_thread);
        m_thread.start();
    }
    ~TrayHost()
    {
        m_thread.quit();
        m_thread.wait();
    }
    bool start()
    {
        bool hosting = false;
        QMetaObject::invokeMethod(
            &m_watcher, [&] { hosting = m_watcher.registerOn(m_connection); }, Qt::BlockingQueuedConnection);
        return hosting;
    }

private:
    QDBusConnection m_connection;
    QThread m_thread;
    StatusNotifierWatcher m_watcher;

public:
    QSignalSpy registered;
};

QVariantMap playerState(const QString &status)
{
    return {{"PlaybackStatus", status},
            {"Metadata", QVariantMap{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/track/1"))},
                                     {"xesam:title", "So What"},
                                     {"xesam:artist", QStringList{"Miles Davis"}},
                                     {"xesam:url", "file:///music/so-what.flac"}}}};
}

// Whether a mapped top-level window of that name is on the display.
bool windowShown(const QString &display, const QString &name)
{
    QProcess tree;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tree.setProcessEnvironment(env);
    tree.start("xwininfo", {"-root", "-tree"});
    if (!tree.waitForFinished(5000))
        return false;
    const QString out = QString::fromUtf8(tree.readAllStandardOutput());
    for (const QString &line : out.split('\n')) {
        if (!line.contains(QStringLiteral("\"") + name + QStringLiteral("\"")))
            continue;
        const QString id = line.trimmed().section(' ', 0, 0);
        QProcess info;
        info.setProcessEnvironment(env);
        info.start("xwininfo", {"-id", id});
        if (info.waitForFinished(5000) && info.readAllStandardOutput().contains("IsViewable"))
            return true;
    }
    return false;
}
}

class TrayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trayItemFollowsTheTrack();
    void trayHostAfterTheApp();
};

void TrayTest::trayItemFollowsTheTrack()
{
    if (QStandardPaths::findExecutable("xwininfo").isEmpty())
        QSKIP("xwininfo is not installed");
    VirtualDisplay display;
    if (display.display().isEmpty())
        QSKIP("Xvfb is not available");
    PrivateBus bus;
    QVERIFY(bus.isRunning());
    // The test's own questions to the item go over a connection of their own.
    QDBusConnection connection = bus.connect("tray-reader");
    TrayHost host(bus, "tray-host");
    QVERIFY(host.start());
    QSignalSpy &registered = host.registered;

    FakeMprisPlayer player(bus, "fakeplayer", FakeMprisPlayer::Mode::Answer);
    QVERIFY(player.isRegistered());
    player.setProperties(playerState("Stopped"));

    LumasongProcess app;
    app.setArguments({});
    app.setSetting("musicEnabled", true);
    app.setSetting("musicPlayer", "fakeplayer");
    app.setSetting("spotifyEnabled", false);
    app.setSetting("roonEnabled", false);
    app.setSetting("plexEnabled", false);
    app.setSetting("firmwareManifestURL", "http://127.0.0.1:9/manifest.json");
    app.setSetting("firmwareManifestURL.oled", "http://127.0.0.1:9/manifest-oled.json");
    app.environment().insert("DISPLAY", display.display());
    app.environment().insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    app.environment().insert("QT_QPA_PLATFORM", "xcb");
    app.environment().insert("QT_QUICK_BACKEND", "software");
    QVERIFY(app.start());

    QVERIFY(registered.count() > 0 || registered.wait(20000));
    QCOMPARE(registered.count(), 1);
    const QString item = registered.first().first().toString();
    QTRY_VERIFY_WITH_TIMEOUT(toolTipText(connection, item).contains("Nothing playing"), 10000);
    const QByteArray idle = iconBytes(connection, item);
    QVERIFY(!idle.isEmpty());

    player.setProperties(playerState("Playing"));
    QTRY_VERIFY_WITH_TIMEOUT(toolTipText(connection, item).contains("Playing: Miles Davis - So What"), 10000);
    const QByteArray playing = iconBytes(connection, item);
    QVERIFY(playing != idle);

    player.setProperties(playerState("Paused"));
    QTRY_VERIFY_WITH_TIMEOUT(toolTipText(connection, item).contains("Paused: Miles Davis - So What"), 10000);
    const QByteArray paused = iconBytes(connection, item);
    QVERIFY(paused != idle && paused != playing);

    player.setProperties(playerState("Stopped"));
    QTRY_COMPARE_WITH_TIMEOUT(iconBytes(connection, item), idle, 10000);

    // Activate opens the panel.
    QVERIFY(!windowShown(display.display(), "Lumasong"));
    const qsizetype slash = item.indexOf('/');
    QDBusInterface sni(slash < 0 ? item : item.left(slash), slash < 0 ? "/StatusNotifierItem" : item.mid(slash),
                       "org.kde.StatusNotifierItem", connection);
    sni.asyncCall("Activate", 10, 10);
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(display.display(), "Lumasong"), 10000);
    // A second click closes it again.
    sni.asyncCall("Activate", 10, 10);
    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(display.display(), "Lumasong"), 10000);

    // A second launch brings the running instance's panel forward and ends.
    QProcess second;
    second.setProcessEnvironment(app.environment());
    second.start(app.process().program(), {});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(display.display(), "Lumasong"), 10000);
    QCOMPARE(registered.count(), 1);
}

void TrayTest::trayHostAfterTheApp()
{
    if (QStandardPaths::findExecutable("xwininfo").isEmpty())
        QSKIP("xwininfo is not installed");
    VirtualDisplay display;
    if (display.display().isEmpty())
        QSKIP("Xvfb is not available");
    PrivateBus bus;
    QVERIFY(bus.isRunning());

    // No tray at the start: the panel is the app's window.
    LumasongProcess app;
    app.setArguments({});
    app.setSetting("spotifyEnabled", false);
    app.setSetting("musicEnabled", false);
    app.environment().insert("DISPLAY", display.display());
    app.environment().insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    app.environment().insert("QT_QPA_PLATFORM", "xcb");
    app.environment().insert("QT_QUICK_BACKEND", "software");
    QVERIFY(app.start());
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(display.display(), "Lumasong"), 10000);

    // The tray host comes: the icon registers with it.
    TrayHost host(bus, "late-tray-host");
    QVERIFY(host.start());
    QSignalSpy &registered = host.registered;
    QVERIFY(registered.count() > 0 || registered.wait(20000));
    QCOMPARE(registered.count(), 1);
}

QTEST_GUILESS_MAIN(TrayTest)
#include "tst_tray_e2e.moc"
