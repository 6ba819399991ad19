// The panel's and the settings window's view models over a real AppState and
// Settings with scripted sources.
#include "autostartentry.h"
#include "core/appstatefixture.h"
#include "menubariconstate.h"
#include "panelmodel.h"
#include "plextokensaver.h"
#include "settingsmodel.h"
#include "updatecontroller.h"
#include "updatesmodel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
// Keeps every save's answer until the test gives it.
class HeldTokenSaver : public PlexTokenSaver {
public:
    // Only notes the token and its callback, in the order of the calls, so a test can look at the
    // model while a save is still open. The context object is ignored.
    void save(const QString &token, QObject *, std::function<void(bool)> done) override
    {
        pending.append({token, std::move(done)});
    }
    // The index is the position of the save call, counted from 0. Answered entries stay in the
    // list, so later indexes do not shift and answers can come in any order; answering the same
    // index twice would run its callback twice.
    void answer(int index, bool saved) { pending[index].second(saved); }
    QList<QPair<QString, std::function<void(bool)>>> pending;
};

// Starts from the source's empty track and sets only state, title and artist, so cover key, error
// and zone keep their empty-track values.
Track playing(SourceID source, const QString &title, const QString &artist = {})
{
    Track t = Track::empty(source);
    t.state = PlayState::playing;
    t.title = title;
    t.artist = artist;
    return t;
}

// Builds the stored settings a fixture starts with. When a key is given twice, the later value
// replaces the earlier one.
QVariantMap presets(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap map;
    for (const auto &[key, value] : values)
        map.insert(QString::fromLatin1(key), value);
    return map;
}
}

// Each test builds its own AppStateFixture, so settings, scripted sources and received tracks do
// not carry over from one test to the next. Tracks are mostly pushed in through receive() instead
// of waiting for a poll.
class ViewModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panelRowsFollowEnabledSources();
    void panelSaysOnlyRealChanges();
    void panelCoverFollowsTheCurrentTrack();
    void portApply_data();
    void portApply();
    void listenAddressApply_data();
    void listenAddressApply();
    void serverApply_data();
    void serverApply();
    void roonAndPlexApply();
    void tokenAnswersForAReplacedTokenAreDropped();
    void tokenSaveFailureIsShownAndTheTokenHolds();
    void storedTokenArrivingLate();
    void pickersWriteSettings();
    void plexErrorAndFeedURL();
    void openAtLogin();
    void localPlayerByItsOwnName();
    void trayIconFollowsThePlayState();
    void panelUpdateOpensTheOutcome();
};

void ViewModelsTest::panelRowsFollowEnabledSources()
{
    AppStateFixture f;
    f.spotify.name = QStringLiteral("Spotify"); // as the player calls itself
    AppState &state = f.make(presets({{"musicEnabled", false}, {"spotifyEnabled", false}, {"roonEnabled", false},
                                      {"plexEnabled", false}}));
    // The last argument is a function that supplies the host part of the feed address; the port
    // comes from the settings.
    PanelModel panel({&state, f.settings.get(), nullptr, nullptr, [] { return QStringLiteral("192.168.1.20"); }});
    QVERIFY(panel.allSourcesOff());
    QVERIFY(!panel.nowPlayingActive());
    QCOMPARE(panel.feedAddress(), "http://192.168.1.20:8765");

    // Plex is switched on before Spotify, yet the rows below are expected as Spotify, Plex: their
    // order is fixed and does not follow the order of enabling.
    f.settings->setPlexEnabled(true);
    f.settings->setSpotifyEnabled(true);
    QVERIFY(!panel.allSourcesOff());
    QStringList names, lines;
    for (const QVariant &row : panel.sourceRows())
        names << row.toMap().value("name").toString(), lines << row.toMap().value("status").toString();
    QCOMPARE(names, QStringList({"Spotify", "Plex"}));
    // An enabled source that has not delivered a track yet shows as being checked, not as stopped
    // or missing.
    QCOMPARE(lines, QStringList({"Checking…", "Checking…"}));

    state.receive(playing(SourceID::spotify, "Song", "Band"));
    QVERIFY(panel.nowPlayingActive());
    QCOMPARE(panel.nowPlayingHeader(), "Spotify");
    QCOMPARE(panel.nowPlayingTitle(), "Song");
    // Spotify is the first row only because the music source is off in this test.
    QCOMPARE(panel.sourceRows().first().toMap().value("status").toString(), "Playing: Band - Song");
    QCOMPARE(panel.toolTip(), "Lumasong\nPlaying: Band - Song");
    // The panel already exists, so this shows that it reads the port from the settings again
    // instead of keeping the one it started with.
    f.settings->setPort(9090);
    QCOMPARE(panel.feedAddress(), "http://192.168.1.20:9090");
}

// The panel names the current track's cover once the store holds it, and
// nothing while nothing plays or the track has no cover.
void ViewModelsTest::panelCoverFollowsTheCurrentTrack()
{
    AppStateFixture f;
    AppState &state = f.make();
    PanelModel panel({&state, f.settings.get(), nullptr, nullptr, {}});
    QCOMPARE(panel.coverSource(), QString());

    Track withCover = playing(SourceID::spotify, "Song", "Band");
    // The first track has no artwork key, so a playing track alone must not produce a cover
    // address.
    state.receive(withCover);
    QCOMPARE(panel.coverSource(), QString()); // no key, no cover
    withCover.artworkKey = QStringLiteral("https://covers.example/1.jpg");
    state.receive(withCover);
    Q_EMIT state.polled(); // the next poll finds the cover in the store
    // The last part of the address is the cover's id, and the same id fetches the bytes through
    // coverImage(); an id the store does not hold gives no value instead of empty data.
    QCOMPARE(panel.coverSource(), "image://cover/abc");
    QCOMPARE(panel.coverImage("abc"), QByteArray("BYID"));
    QCOMPARE(panel.coverImage("other"), std::nullopt);

    // The track keeps its artwork key here, so it is the stopped state alone that has to clear the
    // cover.
    withCover.state = PlayState::stopped;
    state.receive(withCover);
    QVERIFY(!panel.nowPlayingActive());
    QCOMPARE(panel.coverSource(), QString());
}

void ViewModelsTest::panelSaysOnlyRealChanges()
{
    AppStateFixture f;
    AppState &state = f.make();
    PanelModel panel({&state, f.settings.get(), nullptr, nullptr, {}});
    // The spy is attached after the panel is built, so signals sent during construction are not
    // counted.
    QSignalSpy changed(&panel, &PanelModel::changed);
    state.receive(playing(SourceID::music, "Song"));
    QCOMPARE(changed.count(), 1);
    // An equal track and a poll that brings nothing new must both stay silent, which keeps the
    // count at 1.
    state.receive(playing(SourceID::music, "Song"));
    Q_EMIT state.polled();
    QCOMPARE(changed.count(), 1);
    // Switching a source off takes a row away, so this is a visible change even though no new
    // track came in.
    f.settings->setMusicEnabled(false);
    QCOMPARE(changed.count(), 2);
}

// The refused rows expect 8765, the port in force before typing. "0" and "65536" lie just outside
// the accepted range of 1 to 65535, and "+8081" is taken but written back without its sign.
void ViewModelsTest::portApply_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("fieldAfter");
    QTest::addRow("valid") << "9090" << 9090 << "9090";
    QTest::addRow("plus sign") << "+8081" << 8081 << "8081";
    QTest::addRow("zero") << "0" << 8765 << "8765";
    QTest::addRow("too high") << "65536" << 8765 << "8765";
    QTest::addRow("letters") << "80a" << 8765 << "8765";
    QTest::addRow("empty") << "" << 8765 << "8765";
}

void ViewModelsTest::portApply()
{
    QFETCH(QString, typed);
    QFETCH(int, port);
    QFETCH(QString, fieldAfter);
    AppStateFixture f;
    AppState &state = f.make();
    SettingsModel model({&state, f.settings.get(), nullptr, nullptr, std::nullopt, {}, {}, {}});
    QVERIFY(!model.portApplyEnabled());
    model.setPortText(typed);
    // Apply is offered for any text that differs from the port in force, even one that will be
    // refused; the check of the number happens in applyPort().
    QVERIFY(model.portApplyEnabled());
    model.applyPort();
    QCOMPARE(f.settings->port(), port);
    // The field is filled again from the setting after either outcome. With "80a" the setting
    // stays 8765, the field goes back to "8765", and Apply is off again because the two agree.
    QCOMPARE(model.portText(), fieldAfter);
    QVERIFY(!model.portApplyEnabled());
}

// The listen address: empty (every address) or an IP address; anything else
// cannot be applied. The server follows the setting.
void ViewModelsTest::listenAddressApply_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<QString>("stored");
    // The blanks around this address are dropped before it is checked and stored.
    QTest::addRow("IPv4") << " 127.0.0.1 " << true << "127.0.0.1";
    QTest::addRow("IPv6") << "::1" << true << "::1";
    // A host name is not resolved: it counts as no address at all, so Apply stays off and the
    // setting stays empty.
    QTest::addRow("host name") << "my-laptop" << false << "";
    QTest::addRow("unchanged") << "" << false << "";
}

void ViewModelsTest::listenAddressApply()
{
    QFETCH(QString, typed);
    QFETCH(bool, applies);
    QFETCH(QString, stored);
    AppStateFixture f;
    AppState &state = f.make();
    SettingsModel model({&state, f.settings.get(), nullptr, nullptr, std::nullopt, {}, {}, {}});
    model.setListenAddressText(typed);
    QCOMPARE(model.listenAddressApplyEnabled(), applies);
    // Called even in the rows where Apply is off, so the method itself has to refuse a bad address
    // and cannot rely on the button.
    model.applyListenAddress();
    QCOMPARE(f.settings->listenAddress(), stored);
    // After a refused address the field shows the stored value again: "my-laptop" gives way to an
    // empty field. applyServer() differs here and keeps what was typed.
    QCOMPARE(model.listenAddressText(), stored);
    // Back to every address.
    model.setListenAddressText(QString());
    // An empty field is a change only when an address was stored. After the IPv4 row it can be
    // applied; after the host name row it equals the setting already.
    QCOMPARE(model.listenAddressApplyEnabled(), !stored.isEmpty());
}

// The Server section's one Apply takes the port and the listen address
// together; a listen address that is not an IP address holds both back.
void ViewModelsTest::serverApply_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<int>("storedPort");
    QTest::addColumn<QString>("storedAddress");
    // These are the values already in force, so setting the fields to them does not count as a
    // change.
    QTest::addRow("nothing typed") << "8765" << "" << false << 8765 << "";
    QTest::addRow("port only") << "9000" << "" << true << 9000 << "";
    QTest::addRow("address only") << "8765" << "127.0.0.1" << true << 8765 << "127.0.0.1";
    QTest::addRow("both") << "9000" << "::1" << true << 9000 << "::1";
    // The port alone would be valid, but it must not be stored without the address: the setting
    // stays 8765, not 9000.
    QTest::addRow("port with a host name") << "9000" << "my-laptop" << false << 8765 << "";
}

void ViewModelsTest::serverApply()
{
    QFETCH(QString, port);
    QFETCH(QString, address);
    QFETCH(bool, applies);
    QFETCH(int, storedPort);
    QFETCH(QString, storedAddress);
    AppStateFixture f;
    AppState &state = f.make();
    SettingsModel model({&state, f.settings.get(), nullptr, nullptr, std::nullopt, {}, {}, {}});
    model.setPortText(port);
    model.setListenAddressText(address);
    QCOMPARE(model.serverApplyEnabled(), applies);
    // Runs for the refused rows too; there neither setting may move, not even the one whose field
    // is valid.
    model.applyServer();
    QCOMPARE(f.settings->port(), storedPort);
    QCOMPARE(f.settings->listenAddress(), storedAddress);
    if (applies) {
        QCOMPARE(model.portText(), QString::number(storedPort));
        QCOMPARE(model.listenAddressText(), storedAddress);
        // Both fields now equal their settings, so nothing is left to apply.
        QVERIFY(!model.serverApplyEnabled());
    } else {
        // What was typed stays for the user to mend.
        QCOMPARE(model.listenAddressText(), address);
    }
}

void ViewModelsTest::roonAndPlexApply()
{
    AppStateFixture f;
    AppState &state = f.make(presets({{"roonEnabled", true}, {"roonCore", "10.0.0.1:9330"}}));
    // The sources have to be running for the new core address to cause a restart that can be
    // counted below.
    state.start();
    HeldTokenSaver saver;
    SettingsModel model({&state, f.settings.get(), &saver, nullptr, std::nullopt, {}, {}, {}});
    QCOMPARE(model.coreText(), "10.0.0.1:9330");
    QVERIFY(!model.roonApplyEnabled());
    // Tabs and blanks at both ends are dropped before the address is stored and handed to the
    // source.
    model.setCoreText(" \t10.0.0.2:9330\t ");
    QVERIFY(model.roonApplyEnabled());
    // start() may already have started the Roon source, so the test compares with this number
    // instead of expecting a fixed total.
    const int starts = f.roon.starts;
    model.applyRoon();
    QCOMPARE(f.settings->roonCore(), "10.0.0.2:9330");
    // One Apply leads to exactly one further start, and that start already gets the trimmed
    // address.
    QCOMPARE(f.roon.starts, starts + 1);
    QCOMPARE(f.roon.startedWith.second, "10.0.0.2:9330");

    QVERIFY(!model.plexApplyEnabled());
    model.setPlexServerText(" 192.168.1.20:32400 ");
    QVERIFY(model.plexApplyEnabled());
    // Emptying the field brings it back to the stored value, which takes the pending change away
    // and turns Apply off.
    model.setPlexServerText("");
    QVERIFY(!model.plexApplyEnabled());
    model.setPlexServerText(" 192.168.1.20:32400\t");
    model.setPlexTokenText("abc123\n");
    model.setPlexPlayerText("Plexamp ");
    model.applyPlex();
    // Server and player are stored at once, while the token waits for the saver's answer.
    QCOMPARE(f.settings->plexServer(), "192.168.1.20:32400");
    QCOMPARE(f.settings->plexPlayer(), "Plexamp");
    // The token takes effect once the store has it, and without the line break.
    QCOMPARE(f.settings->plexToken(), "");
    QCOMPARE(saver.pending.size(), 1);
    // The line break that came with the pasted token is gone before the saver sees it, so store
    // and setting get the same text.
    QCOMPARE(saver.pending[0].first, "abc123");
    saver.answer(0, true);
    QCOMPARE(f.settings->plexToken(), "abc123");
    QCOMPARE(model.tokenSaveError(), "");
    state.stop();
}

// Several saves can be open at once. Only the answer to the latest chosen token may change the
// setting or the error text, whatever order the answers arrive in.
void ViewModelsTest::tokenAnswersForAReplacedTokenAreDropped()
{
    AppStateFixture f;
    AppState &state = f.make();
    HeldTokenSaver saver;
    SettingsModel model({&state, f.settings.get(), &saver, nullptr, std::nullopt, {}, {}, {}});
    model.setPlexTokenText("first");
    model.applyPlex();
    model.setPlexTokenText("second");
    model.applyPlex();
    // The later choice answers first; the earlier one's late answer changes nothing.
    saver.answer(1, true);
    QCOMPARE(f.settings->plexToken(), "second");
    // This failure belongs to "first", which has been replaced: it must neither bring that token
    // back nor show an error for the token now in use.
    saver.answer(0, false);
    QCOMPARE(f.settings->plexToken(), "second");
    QCOMPARE(model.tokenSaveError(), "");

    // Going back to the stored token while a save is under way asks the store again.
    model.setPlexTokenText("third");
    model.applyPlex();
    model.setPlexTokenText("second");
    model.applyPlex();
    // Two more saves, for "third" and for "second" again. If the return to "second" were skipped
    // as no change, the last token handed to the store would be "third" while the setting holds
    // "second".
    QCOMPARE(saver.pending.size(), 4);
    // The answer for "third" comes after "second" was chosen again, so it is dropped even though
    // that save succeeded.
    saver.answer(2, true);
    saver.answer(3, true);
    QCOMPARE(f.settings->plexToken(), "second");
}

void ViewModelsTest::tokenSaveFailureIsShownAndTheTokenHolds()
{
    AppStateFixture f;
    AppState &state = f.make();
    HeldTokenSaver saver;
    // The path given here stands for a token file, which the caption then names; the other tests
    // pass no path.
    SettingsModel model({&state, f.settings.get(), &saver, nullptr, QStringLiteral("/x/secrets.json"), {}, {}, {}});
    QVERIFY(model.plexCaption().endsWith("The token is stored in /x/secrets.json, readable only by you."));
    model.setPlexTokenText("tok");
    model.applyPlex();
    saver.answer(0, false);
    // A failed save does not throw the token away: it is used for this run, and the error text
    // says it will not outlast it.
    QCOMPARE(f.settings->plexToken(), "tok");
    QCOMPARE(model.tokenSaveError(), "Could not save the Plex token; it holds only until Lumasong quits");
}

void ViewModelsTest::storedTokenArrivingLate()
{
    // The stored token is read off the main thread and may arrive after the
    // window opened: an untouched field follows it, a typed one is kept.
    {
        // Each case has its own block and fixture, so the token taken over in the first cannot
        // influence the second.
        AppStateFixture f;
        AppState &state = f.make();
        HeldTokenSaver saver;
        SettingsModel model({&state, f.settings.get(), &saver, nullptr, std::nullopt, {}, {}, {}});
        QCOMPARE(model.plexTokenText(), "");
        f.settings->takeStoredPlexToken("stored");
        QCOMPARE(f.settings->plexToken(), "stored");
        QCOMPARE(model.plexTokenText(), "stored");
        // Field and setting changed together, so the late token does not look like something the
        // user typed.
        QVERIFY(!model.plexApplyEnabled());
    }
    {
        AppStateFixture f;
        AppState &state = f.make();
        HeldTokenSaver saver;
        SettingsModel model({&state, f.settings.get(), &saver, nullptr, std::nullopt, {}, {}, {}});
        model.setPlexTokenText("typed");
        f.settings->takeStoredPlexToken("stored");
        QCOMPARE(model.plexTokenText(), "typed");
        // The typed text differs from the token that just arrived, so it can still be applied over
        // it.
        QVERIFY(model.plexApplyEnabled());
        model.applyPlex();
        saver.answer(0, true);
        QCOMPARE(f.settings->plexToken(), "typed");
        // A stored token read before the new one was saved is older: ignored.
        f.settings->takeStoredPlexToken("stored");
        // Once a token has been chosen and saved in this run, a token read from the store no
        // longer replaces it.
        QCOMPARE(f.settings->plexToken(), "typed");
        QCOMPARE(model.plexTokenText(), "typed");
    }
}

void ViewModelsTest::pickersWriteSettings()
{
    AppStateFixture f;
    // The configured zone is not among the known ones, so the list has two entries: the one for
    // any zone, and Kitchen at index 1.
    AppState &state = f.make(presets({{"roonZone", "Kitchen"}}));
    SettingsModel model({&state, f.settings.get(), nullptr, nullptr, std::nullopt, {}, {}, {}});
    QCOMPARE(model.preferredSourceIndex(), 0);
    // Picker indexes follow the order of the choice list: recent, music, spotify, roon, plex.
    // Index 4 is therefore stored as "plex".
    model.choosePreferredSource(4);
    QCOMPARE(f.settings->preferredSource(), "plex");
    model.choosePausedTimeout(4);
    // The fifth choice is "Never", stored as 0 seconds.
    QCOMPARE(f.settings->pausedTimeout(), 0);
    QCOMPARE(model.pausedTimeoutIndex(), 4);
    QCOMPARE(model.zoneChoices().size(), 2);
    QCOMPARE(model.zoneIndex(), 1);
    model.chooseZone(0);
    // The first entry stands for no particular zone and is stored as an empty name.
    QCOMPARE(f.settings->roonZone(), "");
    // An index past the end of the list is ignored and leaves the setting as it was.
    model.chooseZone(7);
    QCOMPARE(f.settings->roonZone(), "");
}

void ViewModelsTest::plexErrorAndFeedURL()
{
    AppStateFixture f;
    AppState &state = f.make(presets({{"plexEnabled", true}}));
    SettingsModel model({&state, f.settings.get(), nullptr, nullptr, std::nullopt, [] { return QStringLiteral("10.1.1.1"); },
                         QVariant(QStringLiteral("0.1.0")), QUrl("https://lumasong.app/")});
    QCOMPARE(model.plexError(), "");
    // The track is not running and carries only an error, which is how a refused token reaches the
    // settings window.
    Track rejected = Track::empty(SourceID::plex);
    rejected.error = "Plex token was rejected";
    QSignalSpy changed(&model, &SettingsModel::stateChanged);
    state.receive(rejected);
    // Only the fact of a signal matters here, not how many are sent.
    QVERIFY(changed.count() > 0);
    QCOMPARE(model.plexError(), "Plex token was rejected");
    QCOMPARE(model.feedURL(), "http://10.1.1.1:8765");
    QCOMPARE(model.versionText(), "Version 0.1.0");
    // The label is the host alone, without the scheme and the closing slash of the address.
    QCOMPARE(model.websiteLabel(), "lumasong.app");
}

void ViewModelsTest::openAtLogin()
{
    AppStateFixture f;
    AppState &state = f.make();
    QTemporaryDir dir;
    // The "autostart" folder does not exist in the fresh temporary directory, so switching on has
    // to create it as well as the file.
    AutostartEntry entry(dir.filePath("autostart/lumasong.desktop"), {"lumasong"});
    SettingsModel model({&state, f.settings.get(), nullptr, &entry, std::nullopt, {}, {}, {}});
    QVERIFY(!model.openAtLogin());
    model.setOpenAtLogin(true);
    QVERIFY(model.openAtLogin());
    QVERIFY(entry.isEnabled());
    model.setOpenAtLogin(false);
    QVERIFY(!entry.isEnabled());

    // A refused write leaves the switch off and says why.
    QFile blocker(dir.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AutostartEntry blocked(dir.filePath("blocked/lumasong.desktop"), {"lumasong"});
    SettingsModel refused({&state, f.settings.get(), nullptr, &blocked, std::nullopt, {}, {}, {}});
    refused.setOpenAtLogin(true);
    // The switch shows what is really on disk, not what was asked for.
    QVERIFY(!refused.openAtLogin());
    QVERIFY(refused.loginError().startsWith("Could not create the folder "));
}

// The music source appears under the name its player gives itself (the feed
// uses the same), not under the fallback, and follows a change of player.
void ViewModelsTest::localPlayerByItsOwnName()
{
    AppStateFixture f;
    f.music.name = QStringLiteral("Rhythmbox");
    // With the other sources off, the music source is row 0, which the lambda below relies on.
    AppState &state = f.make(presets({{"spotifyEnabled", false}, {"roonEnabled", false}, {"plexEnabled", false}}));
    PanelModel panel({&state, f.settings.get(), nullptr, nullptr, [] { return QStringLiteral("192.168.1.20"); }});
    SettingsModel settings({&state, f.settings.get(), nullptr, nullptr, std::nullopt, {}, {}, {}});
    state.receive(playing(SourceID::music, "Song", "Band"));
    // Collects the name from the four places that show it. It reads the models anew on each call,
    // so the same lambda serves before and after the change of player. Choice 1 is the music
    // source; choice 0 is the most recent one.
    auto texts = [&] {
        return QStringList{panel.sourceRows().value(0).toMap().value("name").toString(), panel.nowPlayingHeader(),
                           settings.musicName(),
                           settings.preferredSourceChoices().value(1).toMap().value("label").toString()};
    };
    QCOMPARE(texts(), (QStringList{"Rhythmbox", "Rhythmbox", "Rhythmbox", "Prefer Rhythmbox"}));
    QVERIFY(settings.sourcesCaption().startsWith(QStringLiteral("Only enabled sources are checked. Rhythmbox and")));

    QSignalSpy choices(&settings, &SettingsModel::choicesChanged);
    // Changing the name sends nothing by itself; the poll below is what brings it to both models.
    f.music.name = QStringLiteral("Elisa");
    state.pollNow();
    QCOMPARE(texts(), (QStringList{"Elisa", "Elisa", "Elisa", "Prefer Elisa"}));
    // The spy was attached after the first name was in place, so the single signal belongs to the
    // change to "Elisa".
    QCOMPARE(choices.count(), 1);
}

void ViewModelsTest::trayIconFollowsThePlayState()
{
    AppStateFixture f;
    AppState &state = f.make();
    MenuBarIconState icon(state);
    QSignalSpy spy(&icon, &MenuBarIconState::symbolChanged);
    QCOMPARE(icon.symbol(), QString("idle"));
    state.receive(makeTrack(SourceID::music, PlayState::stopped));
    QCOMPARE(icon.symbol(), QString("idle"));
    state.receive(makeTrack(SourceID::music, PlayState::paused));
    state.receive(makeTrack(SourceID::music, PlayState::paused));
    QCOMPARE(icon.symbol(), QString("paused"));
    state.receive(makeTrack(SourceID::music, PlayState::playing));
    QCOMPARE(icon.symbol(), QString("playing"));
    // A state that is not known shows the same icon as nothing playing.
    state.receive(makeTrack(SourceID::music, PlayState::unknown));
    QCOMPARE(icon.symbol(), QString("idle"));
    // The three changes are idle to paused, paused to playing and playing to idle. The stopped
    // track at the start and the second paused one change nothing and send nothing.
    QCOMPARE(spy.count(), 3); // repeated states are not reassigned
}

// "Update…" in the panel runs the check and opens the window that shows its
// outcome; a build without a release key says it cannot check.
void ViewModelsTest::panelUpdateOpensTheOutcome()
{
    AppStateFixture f;
    AppState &state = f.make();
    UpdateConfig config; // no release key
    config.version = QStringLiteral("0.1.0");
    // Both models share this one updater, so a check started from the panel can be read through
    // the updates model.
    UpdateController updater(config, *f.settings, f.clock);
    UpdatesModel updates(updater, f.clock);
    PanelModel panel({&state, f.settings.get(), nullptr, &updater, {}});
    QSignalSpy opened(&panel, &PanelModel::settingsRequested);
    panel.checkForUpdates();
    // The window is requested even though no check is possible, because that is where the reason
    // is shown.
    QCOMPARE(opened.count(), 1);
    QCOMPARE(updates.statusText(), "Lumasong cannot check for updates: this build has no release key to verify them with.");
    QVERIFY(updates.statusFailed());
    // The panel itself shows no notice for a failed check.
    QCOMPARE(panel.updateNotice(), QString());
}

QTEST_MAIN(ViewModelsTest)
#include "tst_viewmodels.moc"
