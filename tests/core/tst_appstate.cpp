#include "appstate.h"
#include "fakesources.h"
#include "menubariconstate.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Fixture {
    QTemporaryDir dir;
    QSettings settings{dir.filePath("Lumasong.conf"), QSettings::IniFormat};
    ManualClock clock;
    FakePlayer music;
    FakePlayer spotify;
    FakeRoon roon;
    RecordingHistory history;
    RecordingArtwork artwork;
    MemorySecretStore secrets;
    MenuBarIconState icon;

    std::unique_ptr<AppState> make()
    {
        AppState::Dependencies deps;
        deps.settings = &settings;
        deps.clock = &clock;
        deps.music = &music;
        deps.spotify = &spotify;
        deps.roon = &roon;
        deps.history = &history;
        deps.artwork = &artwork;
        deps.secrets = &secrets;
        deps.icon = &icon;
        return std::make_unique<AppState>(deps);
    }
};

SourceID sourceNamed(const QString &name)
{
    return *Sources::fromRawValue(name);
}
} // namespace

class AppStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLaunchDefaults();
    void settingsAreStoredAtOnceAndReadAtCreation();
    void plexTokenStaysOutOfTheSettingsFile();
    void selection_data();
    void selection();
    void pausedTimeout_data();
    void pausedTimeout();
    void pauseTimeKeptAfterTimeOut();
    void revisionFollowsTheSignature();
    void iconFollowsTheCurrentTrack();
    void receiveDropsUnknownAndDisabledSources();
    void disablingASourceForgetsIt();
    void roonStartsWithSettingsAndReportsChanges();
    void roonZoneChangeNeedsNoRestart();
    void turningRoonOffStopsItAndRemovesTrack();
    void pollAsksEnabledSourcesAndLogsEveryRoonZone();
    void commandIsFollowedByAPoll();
    void serverFactoryGetsClampedPort();
};

void AppStateTest::firstLaunchDefaults()
{
    Fixture f;
    auto state = f.make();
    QVERIFY(state->musicEnabled());
    QVERIFY(state->spotifyEnabled());
    QVERIFY(!state->roonEnabled());
    QVERIFY(!state->plexEnabled());
    QCOMPARE(state->preferredSource(), QString("recent"));
    QCOMPARE(state->pausedTimeout(), 300);
    QCOMPARE(state->port(), 8765);
    QCOMPARE(state->revision(), 0);
    QCOMPARE(state->serverMessage(), QString("Starting…"));
    QVERIFY(!state->serverOK());
    QCOMPARE(state->enabledSources(), (QList<SourceID>{SourceID::music, SourceID::spotify}));
    QCOMPARE(state->current().source, QString("none"));
    QCOMPARE(state->current().state, QString("not_running"));
}

void AppStateTest::settingsAreStoredAtOnceAndReadAtCreation()
{
    Fixture f;
    {
        auto state = f.make();
        state->setSpotifyEnabled(false);
        state->setPort(9000);
        state->setPreferredSource("plex");
        state->setPausedTimeout(60);
        state->setRoonCore("10.0.0.2:9330");
    }
    QSettings reread(f.settings.fileName(), QSettings::IniFormat);
    QCOMPARE(reread.value("port").toInt(), 9000);
    QCOMPARE(reread.value("spotifyEnabled").toBool(), false);
    auto state = f.make();
    QVERIFY(!state->spotifyEnabled());
    QCOMPARE(state->port(), 9000);
    QCOMPARE(state->preferredSource(), QString("plex"));
    QCOMPARE(state->pausedTimeout(), 60);
    QCOMPARE(state->roonCore(), QString("10.0.0.2:9330"));
}

void AppStateTest::plexTokenStaysOutOfTheSettingsFile()
{
    Fixture f;
    f.secrets.savePlexToken("secret-token");
    auto state = f.make();
    QCOMPARE(state->plexToken(), QString("secret-token"));
    state->applyPlexSettings("  http://plex.local/ \n", " new-token\n", " Kitchen ");
    QCOMPARE(state->plexServer(), QString("http://plex.local/"));
    QCOMPARE(state->plexPlayer(), QString("Kitchen"));
    QCOMPARE(f.secrets.loadPlexToken(), QString("new-token"));
    f.settings.sync();
    QFile file(f.settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("token"));
}

// Each step receives one track; the clock moves one second between steps.
void AppStateTest::selection_data()
{
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QStringList>("steps"); // "source:state"
    QTest::addColumn<QString>("expected");  // "source:state"
    const QStringList musicThenSpotify{"music:playing", "spotify:playing"};
    QTest::addRow("recent picks the last started") << "recent" << musicThenSpotify << "spotify:playing";
    QTest::addRow("preferred wins while it plays") << "music" << musicThenSpotify << "music:playing";
    QTest::addRow("resume makes it the most recent")
        << "recent" << QStringList{"music:playing", "spotify:playing", "music:paused", "music:playing"}
        << "music:playing";
    QTest::addRow("a playing source beats a paused preferred one")
        << "spotify" << QStringList{"spotify:paused", "music:playing"} << "music:playing";
    QTest::addRow("first paused in declaration order")
        << "recent" << QStringList{"plex:paused", "music:paused"} << "music:paused";
    QTest::addRow("preferred paused wins when nothing plays")
        << "plex" << QStringList{"plex:paused", "music:paused"} << "plex:paused";
    QTest::addRow("stopped beats not running")
        << "recent" << QStringList{"spotify:not_running", "music:stopped"} << "music:stopped";
    QTest::addRow("unknown counts as neither playing nor paused")
        << "recent" << QStringList{"music:unknown", "spotify:paused"} << "spotify:paused";
    QTest::addRow("all not running gives the first")
        << "recent" << QStringList{"plex:not_running", "spotify:not_running", "music:not_running"} << "music:not_running";
    QTest::addRow("an unknown preferred source counts as recent")
        << "tidal" << musicThenSpotify << "spotify:playing";
}

void AppStateTest::selection()
{
    QFETCH(QString, preferred);
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    Fixture f;
    auto state = f.make();
    state->setPlexEnabled(true);
    state->setPreferredSource(preferred);
    for (const QString &step : steps) {
        const QStringList parts = step.split(':');
        state->receive(makeTrack(sourceNamed(parts[0]), parts[1]));
        f.clock.advance(1);
    }
    const Track current = state->current();
    QCOMPARE(current.source + ':' + current.state, expected);
}

void AppStateTest::pausedTimeout_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<double>("pausedFor");
    QTest::addColumn<QString>("expected");
    QTest::addRow("just under") << 300 << 300.0 << "paused";
    QTest::addRow("just over") << 300 << 301.0 << "stopped";
    QTest::addRow("a fraction over") << 300 << 300.5 << "stopped";
    QTest::addRow("never") << 0 << 100000.0 << "paused";
    QTest::addRow("negative is never") << -5 << 100000.0 << "paused";
}

void AppStateTest::pausedTimeout()
{
    QFETCH(int, timeout);
    QFETCH(double, pausedFor);
    QFETCH(QString, expected);
    Fixture f;
    auto state = f.make();
    state->setPausedTimeout(timeout);
    Track paused = makeTrack(SourceID::music, "paused", "Song");
    paused.zone = "Den";
    state->receive(paused);
    f.clock.advance(pausedFor);
    state->receive(paused);
    const Track stored = state->tracks().value(SourceID::music);
    QCOMPARE(stored.state, expected);
    QCOMPARE(stored.zone, QString("Den"));
    if (expected == "stopped")
        QCOMPARE(stored.title, QString());
}

void AppStateTest::pauseTimeKeptAfterTimeOut()
{
    Fixture f;
    auto state = f.make();
    state->setPausedTimeout(60);
    const Track paused = makeTrack(SourceID::spotify, "paused", "Song");
    state->receive(paused);
    f.clock.advance(61);
    state->receive(paused);
    f.clock.advance(1);
    state->receive(paused);
    QCOMPARE(state->tracks().value(SourceID::spotify).state, QString("stopped"));
    // Playing again starts over: a fresh pause is not timed out.
    state->receive(makeTrack(SourceID::spotify, "playing", "Song"));
    state->receive(paused);
    QCOMPARE(state->tracks().value(SourceID::spotify).state, QString("paused"));
}

void AppStateTest::revisionFollowsTheSignature()
{
    Fixture f;
    auto state = f.make();
    QSignalSpy spy(state.get(), &AppState::revisionChanged);
    Track t = makeTrack(SourceID::music, "playing", "One");
    t.duration = 200;
    state->receive(t);
    QCOMPARE(state->revision(), 1);
    t.position = 10;
    state->receive(t);
    t.position = 11.5;
    t.volume = 30;
    state->receive(t);
    QCOMPARE(state->revision(), 1);
    t.title = "Two";
    state->receive(t);
    QCOMPARE(state->revision(), 2);
    QCOMPARE(spy.count(), 2);
}

void AppStateTest::iconFollowsTheCurrentTrack()
{
    Fixture f;
    auto state = f.make();
    QSignalSpy spy(&f.icon, &MenuBarIconState::symbolChanged);
    state->receive(makeTrack(SourceID::music, "stopped"));
    QCOMPARE(f.icon.symbol(), QString("idle"));
    state->receive(makeTrack(SourceID::music, "paused"));
    state->receive(makeTrack(SourceID::music, "paused"));
    QCOMPARE(f.icon.symbol(), QString("paused"));
    state->receive(makeTrack(SourceID::music, "playing"));
    QCOMPARE(f.icon.symbol(), QString("playing"));
    state->receive(makeTrack(SourceID::music, "unknown"));
    QCOMPARE(f.icon.symbol(), QString("idle"));
    QCOMPARE(spy.count(), 3); // repeated states are not reassigned
}

void AppStateTest::receiveDropsUnknownAndDisabledSources()
{
    Fixture f;
    auto state = f.make();
    state->receive(makeTrack(SourceID::roon, "playing", "Roon song")); // Roon is off
    Track odd = Track::empty(QString("tidal"));
    odd.state = "playing";
    odd.title = "x";
    state->receive(odd);
    QVERIFY(state->tracks().isEmpty());
    QCOMPARE(state->revision(), 0);
    QCOMPARE(f.history.observed.size(), 2); // the history still sees both
    QVERIFY(f.artwork.prefetched.isEmpty());
}

void AppStateTest::disablingASourceForgetsIt()
{
    Fixture f;
    auto state = f.make();
    state->start();
    state->receive(makeTrack(SourceID::spotify, "playing", "S"));
    state->receive(makeTrack(SourceID::music, "playing", "M"));
    const int revision = state->revision();
    state->setMusicEnabled(false);
    QVERIFY(!state->tracks().contains(SourceID::music));
    QCOMPARE(state->current().source, QString("spotify"));
    QCOMPARE(state->revision(), revision + 1);

    // Enabled again, it is polled at once and starts fresh.
    const int polls = f.music.polls;
    f.music.next = makeTrack(SourceID::music, "playing", "M");
    f.clock.advance(5);
    state->setMusicEnabled(true);
    QCOMPARE(f.music.polls, polls + 1);
    QCOMPARE(state->current().source, QString("music")); // it started playing last
    state->stop();
}

void AppStateTest::roonStartsWithSettingsAndReportsChanges()
{
    Fixture f;
    f.settings.setValue("roonEnabled", true);
    f.settings.setValue("roonZone", "Kitchen");
    f.settings.setValue("roonCore", "127.0.0.1:9330");
    f.settings.setValue("pausedTimeout", 0);
    auto state = f.make();
    state->setRoonEnabled(true); // before start: stored, nothing started
    QCOMPARE(f.roon.starts, 0);
    state->start();
    QCOMPARE(f.roon.starts, 1);
    QCOMPARE(f.roon.startedWith, (QPair<QString, QString>{"Kitchen", "127.0.0.1:9330"}));
    QCOMPARE(f.roon.pausedTimeout, 0.0);

    QSignalSpy names(state.get(), &AppState::roonZoneNamesChanged);
    f.roon.current = makeTrack(SourceID::roon, "playing", "Between ticks");
    f.roon.names = {"Den", "Kitchen"};
    f.roon.onChange();
    QCOMPARE(state->tracks().value(SourceID::roon).title, QString("Between ticks"));
    QCOMPARE(state->roonZoneNames(), (QStringList{"Den", "Kitchen"}));
    f.roon.onChange();
    QCOMPARE(names.count(), 1);
    state->stop();
}

void AppStateTest::roonZoneChangeNeedsNoRestart()
{
    Fixture f;
    f.settings.setValue("roonEnabled", true);
    auto state = f.make();
    state->start();
    f.roon.current = makeTrack(SourceID::roon, "playing", "Living room song");
    state->setRoonZone("Living Room");
    QCOMPARE(f.roon.preferredZone, QString("Living Room"));
    QCOMPARE(f.roon.starts, 1);
    QCOMPARE(state->tracks().value(SourceID::roon).title, QString("Living room song"));
    state->stop();
}

void AppStateTest::turningRoonOffStopsItAndRemovesTrack()
{
    Fixture f;
    f.settings.setValue("roonEnabled", true);
    auto state = f.make();
    state->start();
    f.roon.current = makeTrack(SourceID::roon, "playing", "R");
    state->pollNow();
    QVERIFY(state->tracks().contains(SourceID::roon));
    state->setRoonEnabled(false);
    QCOMPARE(f.roon.stops, 1);
    QVERIFY(!state->tracks().contains(SourceID::roon));
    state->stop();
}

void AppStateTest::pollAsksEnabledSourcesAndLogsEveryRoonZone()
{
    Fixture f;
    f.settings.setValue("roonEnabled", true);
    f.settings.setValue("spotifyEnabled", false);
    auto state = f.make();
    f.roon.zones = {{"Den", "playing"}, {"Kitchen", "paused"}};
    f.roon.zoneTracks.insert("Den", makeTrack(SourceID::roon, "playing", "Den song"));
    f.roon.zoneTracks.insert("Kitchen", makeTrack(SourceID::roon, "paused", "Kitchen song"));
    state->pollNow();
    QCOMPARE(f.music.polls, 1);
    QCOMPARE(f.spotify.polls, 0);
    QStringList logged;
    for (const Track &t : f.history.observed)
        logged << t.title;
    QVERIFY(logged.contains("Den song"));
    QVERIFY(logged.contains("Kitchen song"));
}

void AppStateTest::commandIsFollowedByAPoll()
{
    Fixture f;
    auto state = f.make();
    QSignalSpy polled(state.get(), &AppState::polled);
    state->schedulePollAfterCommand();
    QCOMPARE(polled.count(), 0);
    QVERIFY(polled.wait(2000));
    QCOMPARE(f.music.polls, 1);
}

void AppStateTest::serverFactoryGetsClampedPort()
{
    struct RecordingServer : FeedServer {
        void start() override {}
        void cancel() override {}
    };
    Fixture f;
    f.settings.setValue("port", 70000);
    QList<int> ports;
    AppState::Dependencies deps;
    deps.settings = &f.settings;
    deps.clock = &f.clock;
    deps.music = &f.music;
    deps.spotify = &f.spotify;
    deps.serverFactory = [&ports](quint16 port, AppState *) {
        ports.append(port);
        return std::make_unique<RecordingServer>();
    };
    AppState state(deps);
    state.start();
    state.setServerState(true, "Serving on port 65535");
    state.applyPort(-3);
    QCOMPARE(ports, (QList<int>{65535, 0}));
    QCOMPARE(state.serverMessage(), QString("Starting…"));
    QVERIFY(!state.serverOK());
    state.stop();
}

QTEST_GUILESS_MAIN(AppStateTest)
#include "tst_appstate.moc"
