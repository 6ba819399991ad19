// The lumasong binary with the players people use, each on a private session
// bus: VLC and mpd (with mpDris2). Fields, track change, a seek made in the
// player, quitting and starting again, a seek past the end, and the choice
// between two players. Skipped, with the reason, where a player is missing.

#include "lumasongprocess.h"
#include "mprispeers.h"
#include "realplayers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QJsonObject jsonOf(const HttpResult &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

std::unique_ptr<RealPlayer> makePlayer(const QString &kind, const PrivateBus &bus)
{
    if (kind == QLatin1String("vlc"))
        return std::make_unique<VlcPlayer>(bus);
    return std::make_unique<MpdPlayer>(bus);
}

// A call to the player from the test's own connection, as another program
// (a desktop's media keys, the player's own window) would make it.
void callPlayer(const PrivateBus &bus, const QString &busName, const QString &method, const QVariantList &args = {})
{
    QDBusConnection connection = bus.connect(QStringLiteral("real-player-remote"));
    QDBusMessage message = QDBusMessage::createMethodCall(busName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
    message.setArguments(args);
    connection.call(message, QDBus::Block, 5000);
    QDBusConnection::disconnectFromBus(QStringLiteral("real-player-remote"));
}

} // namespace

class RealPlayersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void player_data();
    void player();
    void choiceBetweenTwo();

private:
    QTemporaryDir m_dir;
    QStringList m_tones;
};

void RealPlayersTest::initTestCase()
{
    // Two short tones the players may read as another user.
    openToOtherUsers({m_dir.path()});
    for (const char *name : {"Alpha", "Beta"}) {
        const QString path = makeTaggedTone(m_dir.path(), QString::fromLatin1(name).toLower(), 30,
                                            {{QStringLiteral("TITLE"), QString::fromLatin1(name)},
                                             {QStringLiteral("ARTIST"), QStringLiteral("Test Artist")},
                                             {QStringLiteral("ALBUM"), QStringLiteral("Test Album")}});
        QVERIFY(!path.isEmpty());
        m_tones << path;
    }
    openToOtherUsers(m_tones);
}

void RealPlayersTest::player_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("vlc") << "vlc";
    QTest::addRow("mpd") << "mpd";
}

void RealPlayersTest::player()
{
    QFETCH(QString, kind);
    PrivateBus bus(true, anyUserMayConnect);
    QVERIFY(bus.isRunning());
    std::unique_ptr<RealPlayer> real = makePlayer(kind, bus);
    if (!real->missing().isEmpty())
        QSKIP(qPrintable(real->missing()));
    QVERIFY(real->start(m_tones));

    LumasongProcess app;
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    app.setSetting(QStringLiteral("spotifyEnabled"), false);
    QVERIFY(app.start());
    const auto now = [&app] { return jsonOf(app.get(QStringLiteral("/now"))); };

    // Fields.
    QJsonObject track;
    QVERIFY(QTest::qWaitFor([&] {
        track = now();
        return track.value(QStringLiteral("title")).toString() == QLatin1String("Alpha");
    }, 15000));
    QCOMPARE(track.value(QStringLiteral("source")).toString(), QStringLiteral("music"));
    QCOMPARE(track.value(QStringLiteral("state")).toString(), QStringLiteral("playing"));
    QCOMPARE(track.value(QStringLiteral("artist")).toString(), QStringLiteral("Test Artist"));
    QCOMPARE(track.value(QStringLiteral("album")).toString(), QStringLiteral("Test Album"));
    QVERIFY(qAbs(track.value(QStringLiteral("duration")).toDouble() - 30) < 0.5);
    QVERIFY(track.value(QStringLiteral("error")).isNull());
    QCOMPARE(jsonOf(app.get(QStringLiteral("/zones"))).value(QStringLiteral("targets")).toArray().at(1).toObject()
                 .value(QStringLiteral("label")).toString(),
             real->identity());

    // A track change made in the player.
    callPlayer(bus, real->busName(), QStringLiteral("Next"));
    QTRY_COMPARE_WITH_TIMEOUT(now().value(QStringLiteral("title")).toString(), QStringLiteral("Beta"), 5000);

    // A seek made in the player, while it is paused so nothing else moves.
    QCOMPARE(app.get(QStringLiteral("/control?action=pause")).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(now().value(QStringLiteral("state")).toString(), QStringLiteral("paused"), 5000);
    callPlayer(bus, real->busName(), QStringLiteral("Seek"), {qlonglong(12000000)});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(now().value(QStringLiteral("position")).toDouble() - 12) < 1.5, 5000);

    // A seek past the end stays on the track, near its end (a paused VLC takes
    // any position it is sent, and skips once it plays again).
    QCOMPARE(app.get(QStringLiteral("/control?action=seek&value=1000")).status, 200);
    QTRY_VERIFY_WITH_TIMEOUT(now().value(QStringLiteral("position")).toDouble() > 27, 5000);
    QVERIFY2(now().value(QStringLiteral("position")).toDouble() < 30,
             qPrintable(QString::number(now().value(QStringLiteral("position")).toDouble())));
    track = now();
    QCOMPARE(track.value(QStringLiteral("title")).toString(), QStringLiteral("Beta"));
    QCOMPARE(track.value(QStringLiteral("state")).toString(), QStringLiteral("paused"));

    // Quitting: every answer meanwhile is a clean state, never a bus error.
    real->quit();
    QStringList seen;
    QVERIFY(QTest::qWaitFor([&] {
        track = now();
        const QString state = track.value(QStringLiteral("state")).toString();
        if (!track.value(QStringLiteral("error")).isNull() || state == QLatin1String("unknown"))
            seen << QString::fromUtf8(QJsonDocument(track).toJson(QJsonDocument::Compact));
        return state == QLatin1String("not_running");
    }, 10000));
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    QCOMPARE(app.get(QStringLiteral("/control?action=play")).body,
             QByteArray(R"({"error":")" + real->identity().toUtf8() + R"( is not running","ok":false})"));

    // And back.
    QVERIFY(real->start(m_tones));
    QTRY_COMPARE_WITH_TIMEOUT(now().value(QStringLiteral("title")).toString(), QStringLiteral("Alpha"), 15000);
    QVERIFY(now().value(QStringLiteral("error")).isNull());
}

// With no musicPlayer set and two players on the bus, "music" is the one that
// plays; of two playing, the one chosen first stays.
void RealPlayersTest::choiceBetweenTwo()
{
    PrivateBus bus(true, anyUserMayConnect);
    QVERIFY(bus.isRunning());
    if (MpvPlayer::pluginPath().isEmpty())
        QSKIP("mpv-mpris is not installed");
    std::unique_ptr<RealPlayer> other = makePlayer(QStringLiteral("vlc"), bus);
    if (!other->missing().isEmpty())
        other = makePlayer(QStringLiteral("mpd"), bus);
    if (!other->missing().isEmpty())
        QSKIP(qPrintable(other->missing()));

    MpvPlayer mpv(bus.address(), {m_tones.at(1)}, {QStringLiteral("--pause")});
    QVERIFY(mpv.waitUntilOnBus(bus));
    QVERIFY(other->start({m_tones.at(0)}));

    LumasongProcess app;
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    app.setSetting(QStringLiteral("spotifyEnabled"), false);
    QVERIFY(app.start());
    const auto now = [&app] { return jsonOf(app.get(QStringLiteral("/now"))); };
    const auto label = [&app] {
        return jsonOf(app.get(QStringLiteral("/zones"))).value(QStringLiteral("targets")).toArray().at(1).toObject()
            .value(QStringLiteral("label")).toString();
    };

    // mpv is paused, the other plays: the other one is "music".
    QTRY_COMPARE_WITH_TIMEOUT(now().value(QStringLiteral("title")).toString(), QStringLiteral("Alpha"), 15000);
    QCOMPARE(label(), other->identity());

    // Both play: no change.
    callPlayer(bus, QStringLiteral("org.mpris.MediaPlayer2.mpv"), QStringLiteral("Play"));
    QTest::qWait(2000); // a poll or more
    QCOMPARE(now().value(QStringLiteral("title")).toString(), QStringLiteral("Alpha"));

    // The chosen one pauses: mpv, which plays, takes over, and keeps it.
    callPlayer(bus, other->busName(), QStringLiteral("Pause"));
    QTRY_COMPARE_WITH_TIMEOUT(now().value(QStringLiteral("title")).toString(), QStringLiteral("Beta"), 5000);
    QCOMPARE(label(), QStringLiteral("mpv"));
    callPlayer(bus, other->busName(), QStringLiteral("Play"));
    QTest::qWait(2000);
    QCOMPARE(now().value(QStringLiteral("title")).toString(), QStringLiteral("Beta"));
}

QTEST_GUILESS_MAIN(RealPlayersTest)
#include "tst_realplayers_e2e.moc"
