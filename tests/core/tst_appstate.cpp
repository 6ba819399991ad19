/*
 * Drives a real AppState through scripted sources and reads the results off its getters, its
 * signals and the fakes' records. A track given to receive() is kept per source, the current one
 * is chosen among them, and revision and play state follow from that choice. Changed settings
 * reach the state by themselves, while some wait for an apply call. make() has to come before
 * anything else, and start() is called where a test needs Roon, the server or polls set off by
 * settings. Time is the fixture's manual clock, except for the delayed poll, which waits in real
 * time.
 */
#include "appstatefixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Each slot makes a fixture of its own, so nothing carries over and any slot can be run alone.
class AppStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsEmpty();
    void receiveAppliesTheRulesWithItsClockAndSettings();
    void revisionFollowsTheSignature();
    void playStateFollowsTheCurrentTrack();
    void receiveDropsUnknownAndDisabledSources();
    void whatAChangedSettingSetsOff_data();
    void whatAChangedSettingSetsOff();
    void disablingASourceForgetsIt();
    void roonStartsWithSettingsAndReportsChanges();
    void applyButtons();
    void pollAsksEnabledSourcesAndLogsEveryRoonZone();
    void commandIsFollowedByAPoll();
    void serverFactoryGetsClampedPort();
};

void AppStateTest::startsEmpty()
{
    AppStateFixture f;
    AppState &state = f.make();
    QCOMPARE(state.revision(), 0);
    QCOMPARE(state.serverMessage(), QString("Starting…"));
    QVERIFY(!state.serverOK());
    QVERIFY(state.tracks().isEmpty());
    QCOMPARE(state.current().source, std::nullopt);
    QCOMPARE(state.current().state, PlayState::notRunning);
    // Asking for a source that has not reported gives an empty track, not an error.
    QCOMPARE(state.current(SourceID::plex).state, PlayState::notRunning);
}

// The rules themselves are tabled in tst_trackselection; here AppState feeds
// them its clock, its settings and the times it keeps per source.
void AppStateTest::receiveAppliesTheRulesWithItsClockAndSettings()
{
    AppStateFixture f;
    AppState &state = f.make({{"pausedTimeout", 60}});
    state.receive(makeTrack(SourceID::music, PlayState::playing, "M"));
    f.clock.advance(1);
    state.receive(makeTrack(SourceID::spotify, PlayState::playing, "S"));
    // Both play, and S started a second later, so it wins. Preferring music then turns the choice
    // to M without a new report.
    QCOMPARE(state.current().title, QString("S"));
    f.settings->setPreferredSource("music");
    QCOMPARE(state.current().title, QString("M"));

    state.receive(makeTrack(SourceID::music, PlayState::paused, "M"));
    f.clock.advance(61);
    // The first paused report starts the count and this one comes 61 seconds later. That is past
    // the limit of 60, so M is stored as stopped and S takes over although music is preferred.
    state.receive(makeTrack(SourceID::music, PlayState::paused, "M"));
    QCOMPARE(state.tracks().value(SourceID::music).state, PlayState::stopped);
    QCOMPARE(state.current().title, QString("S"));
}

void AppStateTest::revisionFollowsTheSignature()
{
    AppStateFixture f;
    AppState &state = f.make();
    QSignalSpy spy(&state, &AppState::revisionChanged);
    Track t = makeTrack(SourceID::music, PlayState::playing, "One");
    t.duration = 200;
    state.receive(t);
    QCOMPARE(state.revision(), 1);
    t.position = 10;
    state.receive(t);
    // Position and volume change, but neither is part of the signature, so the revision stays at
    // 1. The new title below raises it.
    t.position = 11.5;
    t.volume = 30;
    state.receive(t);
    QCOMPARE(state.revision(), 1);
    t.title = "Two";
    state.receive(t);
    QCOMPARE(state.revision(), 2);
    QCOMPARE(spy.count(), 2);
}

void AppStateTest::playStateFollowsTheCurrentTrack()
{
    AppStateFixture f;
    AppState &state = f.make();
    QCOMPARE(state.playState(), PlayState::notRunning);
    // Attached after make(), so it counts just the three steps from not running to stopped, to
    // paused and to playing.
    QSignalSpy spy(&state, &AppState::playStateChanged);
    state.receive(makeTrack(SourceID::music, PlayState::stopped));
    QCOMPARE(state.playState(), PlayState::stopped);
    state.receive(makeTrack(SourceID::music, PlayState::paused));
    state.receive(makeTrack(SourceID::music, PlayState::paused));
    QCOMPARE(state.playState(), PlayState::paused);
    state.receive(makeTrack(SourceID::music, PlayState::playing));
    QCOMPARE(state.playState(), PlayState::playing);
    QCOMPARE(spy.count(), 3); // a repeated state is no change
}

void AppStateTest::receiveDropsUnknownAndDisabledSources()
{
    AppStateFixture f;
    AppState &state = f.make();
    state.receive(makeTrack(SourceID::roon, PlayState::playing, "Roon song")); // Roon is off
    Track odd = Track::empty(std::nullopt);
    odd.state = PlayState::playing;
    odd.title = "x";
    state.receive(odd);
    // Both tracks were dropped before the table: the first because its source is off, the second
    // because it names no source. Neither moves the revision nor has its artwork fetched.
    QVERIFY(state.tracks().isEmpty());
    QCOMPARE(state.revision(), 0);
    QCOMPARE(f.history.observed.size(), 2); // the history still sees both
    QVERIFY(f.artwork.prefetched.isEmpty());
}

// Each setting sets off what follows it, and nothing else. Effects are read
// off the fakes: "poll" (a player was asked), "roon start zone|core", "roon
// stop", "zone <name>" (the client's preferred zone), "timeout <seconds>"
// (the client's), "forgets <source>" (its track is gone), "roon track
// <title>" (a new Roon track was stored).
void AppStateTest::whatAChangedSettingSetsOff_data()
{
    QTest::addColumn<QVariantMap>("presets");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("effects");
    const QVariantMap roonOn{{"roonEnabled", true}};
    QTest::addRow("music off") << QVariantMap{} << true << "musicEnabled" << QVariant(false)
                               << QStringList{"forgets music", "poll"};
    // Music is on by default, so this sets the value it already has, and a poll follows all the
    // same.
    QTest::addRow("music on again") << QVariantMap{} << true << "musicEnabled" << QVariant(true) << QStringList{"poll"};
    QTest::addRow("plex on") << QVariantMap{} << true << "plexEnabled" << QVariant(true) << QStringList{"poll"};
    // Zone and core are presets because the start has to hand both to the client. The client's
    // track is then taken in at once, without waiting for a report.
    QTest::addRow("roon on") << QVariantMap{{"roonZone", "Kitchen"}, {"roonCore", "127.0.0.1:9330"}} << true
                             << "roonEnabled" << QVariant(true)
                             << QStringList{"roon start Kitchen|127.0.0.1:9330", "roon track Roon song", "poll"};
    QTest::addRow("roon off") << roonOn << true << "roonEnabled" << QVariant(false)
                              << QStringList{"roon stop", "forgets roon", "poll"};
    // A new zone is passed to the running client and its track read again. There is no "roon
    // start", so the connection is kept.
    QTest::addRow("roon zone, no restart") << roonOn << true << "roonZone" << QVariant("Living Room")
                                           << QStringList{"zone Living Room", "roon track Roon song"};
    QTest::addRow("paused time-out") << QVariantMap{} << true << "pausedTimeout" << QVariant(0)
                                     << QStringList{"timeout 0", "poll"};
    // An empty list means that saving the value has no effect by itself. What the apply calls then
    // do is covered in applyButtons().
    QTest::addRow("roon core waits for Apply") << roonOn << true << "roonCore" << QVariant("10.0.0.2") << QStringList{};
    QTest::addRow("plex server waits for Apply") << QVariantMap{} << true << "plexServer" << QVariant("p") << QStringList{};
    QTest::addRow("plex player waits for Apply") << QVariantMap{} << true << "plexPlayer" << QVariant("p") << QStringList{};
    QTest::addRow("port waits for Apply") << QVariantMap{} << true << "port" << QVariant(9000) << QStringList{};
    QTest::addRow("preferred source") << QVariantMap{} << true << "preferredSource" << QVariant("plex") << QStringList{};
    QTest::addRow("roon on before start") << QVariantMap{} << false << "roonEnabled" << QVariant(true) << QStringList{};
    // The client is told the time-out even before start(), but no poll follows until the state has
    // started.
    QTest::addRow("paused time-out before start") << QVariantMap{} << false << "pausedTimeout" << QVariant(60)
                                                  << QStringList{"timeout 60"};
}

void AppStateTest::whatAChangedSettingSetsOff()
{
    QFETCH(QVariantMap, presets);
    QFETCH(bool, started);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QStringList, effects);
    AppStateFixture f;
    AppState &state = f.make(presets);
    if (started) {
        state.start();
        // Gives the "forgets" effect something to lose; without a stored track, switching music
        // off would show nothing but the poll.
        state.receive(makeTrack(SourceID::music, PlayState::playing, "M"));
        state.receive(makeTrack(SourceID::spotify, PlayState::playing, "S"));
    }
    // Set after start(), so this title is not among the tracks noted below and shows up as new
    // once the state reads Roon again.
    f.roon.current = makeTrack(SourceID::roon, PlayState::playing, "Roon song");
    // Noted after start(), whose own polls and Roon start would otherwise count as effects of the
    // setting.
    const int polls = f.music.polls + f.spotify.polls;
    const int starts = f.roon.starts;
    const int stops = f.roon.stops;
    const QString zone = f.roon.preferredZone;
    const double timeout = f.roon.pausedTimeout;
    const QHash<SourceID, Track> before = state.tracks();

    // setProperty() returns false for a name that is not a declared property, so a misspelt key
    // fails here and does not pass as "no effect".
    QVERIFY(f.settings->setProperty(qPrintable(key), value));

    // The order in this list is that of the checks below, not the order in which things happened.
    // Rows have to name their effects in the same order.
    QStringList seen;
    if (f.roon.starts != starts)
        seen << "roon start " + f.roon.startedWith.first + '|' + f.roon.startedWith.second;
    if (f.roon.stops != stops)
        seen << "roon stop";
    if (f.roon.preferredZone != zone)
        seen << "zone " + f.roon.preferredZone;
    if (f.roon.pausedTimeout != timeout)
        seen << "timeout " + QString::number(f.roon.pausedTimeout);
    for (SourceID id : Sources::all()) {
        if (before.contains(id) && !state.tracks().contains(id))
            seen << "forgets " + Sources::rawValue(id);
    }
    if (state.tracks().value(SourceID::roon).title != before.value(SourceID::roon).title)
        seen << "roon track " + state.tracks().value(SourceID::roon).title;
    if (f.music.polls + f.spotify.polls != polls)
        seen << "poll";
    QCOMPARE(seen, effects);
    state.stop();
}

void AppStateTest::disablingASourceForgetsIt()
{
    AppStateFixture f;
    AppState &state = f.make();
    state.start();
    state.receive(makeTrack(SourceID::spotify, PlayState::playing, "S"));
    state.receive(makeTrack(SourceID::music, PlayState::playing, "M"));
    const int revision = state.revision();
    f.settings->setMusicEnabled(false);
    QVERIFY(!state.tracks().contains(SourceID::music));
    QCOMPARE(state.current().source, std::optional(SourceID::spotify));
    // Forgetting a track counts as one change, so clients that watch the revision learn of it
    // without a new report.
    QCOMPARE(state.revision(), revision + 1);

    // Enabled again, it is polled at once and starts fresh.
    const int polls = f.music.polls;
    // Has to be set before music is enabled, because the poll runs inside the setter and takes its
    // answer from here.
    f.music.next = makeTrack(SourceID::music, PlayState::playing, "M");
    // Puts music's new start five seconds after Spotify's, which decides the choice between two
    // playing sources.
    f.clock.advance(5);
    f.settings->setMusicEnabled(true);
    QCOMPARE(f.music.polls, polls + 1);
    QCOMPARE(state.current().source, std::optional(SourceID::music)); // it started playing last
    state.stop();
}

void AppStateTest::roonStartsWithSettingsAndReportsChanges()
{
    AppStateFixture f;
    AppState &state = f.make(
        {{"roonEnabled", true}, {"roonZone", "Kitchen"}, {"roonCore", "127.0.0.1:9330"}, {"pausedTimeout", 0}});
    // Making the state does not contact Roon, even with Roon enabled; start() does.
    QCOMPARE(f.roon.starts, 0);
    state.start();
    QCOMPARE(f.roon.starts, 1);
    QCOMPARE(f.roon.startedWith, (QPair<QString, QString>{"Kitchen", "127.0.0.1:9330"}));
    QCOMPARE(f.roon.pausedTimeout, 0.0);

    QSignalSpy names(&state, &AppState::roonZoneNamesChanged);
    f.roon.current = makeTrack(SourceID::roon, PlayState::playing, "Between ticks");
    f.roon.names = {"Den", "Kitchen"};
    // Called as the client would on news of its own. No poll runs in between, so the track and the
    // names come from this call alone.
    f.roon.onChange();
    QCOMPARE(state.tracks().value(SourceID::roon).title, QString("Between ticks"));
    QCOMPARE(state.roonZoneNames(), (QStringList{"Den", "Kitchen"}));
    // The same names again must not signal a second time, which keeps the count at 1.
    f.roon.onChange();
    QCOMPARE(names.count(), 1);
    state.stop();
}

// The settings window's three Apply buttons: trimmed texts, then what they apply.
void AppStateTest::applyButtons()
{
    AppStateFixture f;
    // Stored before make(), so that the settings find it when they are made. It is kept in the
    // secret store, not among the presets.
    f.secrets.savePlexToken("secret-token");
    AppState &state = f.make({{"roonEnabled", true}, {"plexEnabled", true}});
    QCOMPARE(f.settings->plexToken(), QString("secret-token"));
    QList<int> ports;
    state.setServerFactory([&ports](quint16 port, FeedServer::StateCallback) -> std::unique_ptr<FeedServer> {
        ports.append(port);
        // The state has to cope with a factory that gives no server; the test needs just the ports
        // asked for.
        return nullptr;
    });
    state.start();

    state.applyRoonCore(" \t10.0.0.2:9330\n");
    QCOMPARE(f.settings->roonCore(), QString("10.0.0.2:9330"));
    // One start from start() and one from the apply call. Storing the core alone would have left
    // it at 1.
    QCOMPARE(f.roon.starts, 2);
    QCOMPARE(f.roon.startedWith.second, QString("10.0.0.2:9330"));

    const int polls = f.music.polls;
    // The order is server, token, player. Each loses the blanks around it, but the slash at the
    // end of the address stays.
    state.applyPlexSettings("  http://plex.local/ \n", " new-token\n", " Kitchen ");
    QCOMPARE(f.settings->plexServer(), QString("http://plex.local/"));
    QCOMPARE(f.settings->plexPlayer(), QString("Kitchen"));
    QCOMPARE(f.secrets.loadPlexToken(), QString("new-token"));
    QCOMPARE(f.music.polls, polls + 1);

    state.applyPort(9000);
    // 8765 is the default port, taken by start(); 9000 follows from the apply call.
    QCOMPARE(ports, (QList<int>{8765, 9000}));
    // A new listen address restarts the server too.
    f.settings->setListenAddress(QStringLiteral("127.0.0.1"));
    QCOMPARE(ports, (QList<int>{8765, 9000, 9000}));
    state.stop();
}

void AppStateTest::pollAsksEnabledSourcesAndLogsEveryRoonZone()
{
    AppStateFixture f;
    AppState &state = f.make({{"roonEnabled", true}, {"spotifyEnabled", false}});
    // The zone list says which zones to ask for, and the map below holds the track for each name.
    // A zone missing from the list would not be logged.
    f.roon.zones = {{"Den", "playing"}, {"Kitchen", "paused"}};
    f.roon.zoneTracks.insert("Den", makeTrack(SourceID::roon, PlayState::playing, "Den song"));
    f.roon.zoneTracks.insert("Kitchen", makeTrack(SourceID::roon, PlayState::paused, "Kitchen song"));
    state.pollNow();
    QCOMPARE(f.music.polls, 1);
    QCOMPARE(f.spotify.polls, 0);
    QStringList logged;
    for (const Track &t : f.history.observed)
        logged << t.title;
    // Membership is enough here: the order and any other entries in the history are left open.
    QVERIFY(logged.contains("Den song"));
    QVERIFY(logged.contains("Kitchen song"));
}

void AppStateTest::commandIsFollowedByAPoll()
{
    AppStateFixture f;
    AppState &state = f.make();
    QSignalSpy polled(&state, &AppState::polled);
    state.schedulePollAfterCommand();
    // Scheduling does not poll on the spot. The wait below runs the event loop until the signal
    // comes, for at most two seconds of real time.
    QCOMPARE(polled.count(), 0);
    QVERIFY(polled.wait(2000));
    // Exactly one, as the state was not started and no regular polls can add to it.
    QCOMPARE(f.music.polls, 1);
}

void AppStateTest::serverFactoryGetsClampedPort()
{
    // Does nothing when started, so the state hears just what the test says through the callback
    // it keeps below.
    struct RecordingServer : FeedServer {
        void start() override {}
        void cancel() override {}
    };
    AppStateFixture f;
    // A port out of range is named and the default used in its place.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("port=\"70000\" in .* using 8765 instead")));
    AppState &state = f.make({{"port", 70000}});
    QList<int> ports;
    FeedServer::StateCallback report;
    state.setServerFactory([&](quint16 port, FeedServer::StateCallback onState) {
        ports.append(port);
        report = std::move(onState);
        return std::make_unique<RecordingServer>();
    });
    state.start();
    // Plays the server's part: its message and its success are taken over as they are.
    report(true, "Serving on port 8765");
    QVERIFY(state.serverOK());
    QCOMPARE(state.serverMessage(), QString("Serving on port 8765"));
    // Held to 0 at the lower end. Turned straight into a quint16, -3 would become 65533. This
    // differs from the settings file, where a bad port gives way to the default.
    state.applyPort(-3);
    QCOMPARE(ports, (QList<int>{8765, 0}));
    // A new server has not reported yet, so the success of the old one must not stay on show.
    QCOMPARE(state.serverMessage(), QString("Starting…"));
    QVERIFY(!state.serverOK());
    state.stop();
}

// No window is made, so a QCoreApplication is enough. It also supplies the event loop that the
// delayed poll needs.
QTEST_GUILESS_MAIN(AppStateTest)
#include "tst_appstate.moc"
