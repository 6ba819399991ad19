// The panel's, the settings window's and the displays section's texts and
// enabled states, as functions of the state they show.
#include "support/statewords.h"
#include "displaysetuptexts.h"
#include "displaystexts.h"
#include "firmwarereleases.h"
#include "paneltexts.h"
#include "serverstatetexts.h"
#include "settingstexts.h"
#include "updatesmodel.h"

#include <QHostAddress>
#include <QTest>
#include <QTranslator>

// Test columns store their values through Qt's meta types; these declarations let a row hold "no
// track" or "no version" as a real absent value instead of an empty one.
Q_DECLARE_METATYPE(std::optional<Track>)
Q_DECLARE_METATYPE(std::optional<QString>)

static Track track(const QString &source, const QString &state, const QString &title = {}, const QString &artist = {},
                   const QString &album = {})
{
    // Source and state are given by their raw names, which keeps the rows short. An empty source
    // name is allowed and stands for no source.
    Track t = Track::empty(Sources::fromRawValue(source));
    t.state = stateFrom(state);
    t.title = title;
    t.artist = artist;
    t.album = album;
    return t;
}

// A slot ending in _data fills the table for the test of the same name, which then runs once per
// row. The texts are expected in English, because a catalog is installed only for a moment inside
// germanTexts().
class ViewTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nowPlaying_data();
    void nowPlaying();
    void sourceStatus_data();
    void sourceStatus();
    void versionAndToolTip();
    void zoneChoices_data();
    void zoneChoices();
    void fixedChoices();
    void portText_data();
    void portText();
    void plexCaptionSaysWhereTheTokenIs();
    void displayNotices_data();
    void displayNotices();
    void displayRow_data();
    void displayRow();
    void displayPageLink_data();
    void displayPageLink();
    void firmwareLinesAndLinks();
    void germanTexts_data();
    void germanTexts();
};

// The expected block lists active, playing, header, title, artist and album in that order. The
// rows cover where each text comes from when parts of the track are absent.
void ViewTextsTest::nowPlaying_data()
{
    QTest::addColumn<Track>("current");
    QTest::addColumn<PanelTexts::NowPlaying>("expected");
    using NP = PanelTexts::NowPlaying;
    Track roon = track("roon", "playing", "So What", "Miles Davis", "Kind of Blue");
    roon.zone = "Kitchen";
    QTest::addRow("roon in a zone") << roon << NP{true, true, "Roon · Kitchen", "So What", "Miles Davis", "Kind of Blue"};
    // Paused still counts as active, so the block stays visible; only the playing flag is off.
    QTest::addRow("paused, no zone") << track("spotify", "paused", "Song", "", "")
                                     << NP{true, false, "Spotify", "Song", "", ""};
    Track stream = track("music", "playing");
    // The title is empty, so the title line falls back to the track's one-line text, which here is
    // the stream's own title.
    stream.streamTitle = "Radio One - News";
    QTest::addRow("empty title: the one-line text") << stream << NP{true, true, "Music player", "Radio One - News", "", ""};
    // Without a title the one-line text is put together from the rest, "Artist (Album)", and the
    // artist and album lines are still filled on their own.
    QTest::addRow("no title, artist and album") << track("plex", "playing", "", "Artist", "Album")
                                                << NP{true, true, "Plex", "Artist (Album)", "Artist", "Album"};
    QTest::addRow("no source") << track("", "playing", "T") << NP{true, true, "none", "T", "", ""};
    // A stopped track gives an empty block even when it has a title and an error; this block is
    // not where the error is shown.
    Track stoppedWithError = track("roon", "stopped", "Song");
    stoppedWithError.error = "Looking for a Roon Core…";
    QTest::addRow("stopped: nothing playing") << stoppedWithError << NP{};
    QTest::addRow("not running") << Track::empty(SourceID::music) << NP{};
}

void ViewTextsTest::nowPlaying()
{
    QFETCH(Track, current);
    QFETCH(PanelTexts::NowPlaying, expected);
    const PanelTexts::NowPlaying block = PanelTexts::nowPlaying(current);
    // The block is compared field by field, so a failure names the part that differs.
    QCOMPARE(block.active, expected.active);
    QCOMPARE(block.playing, expected.playing);
    QCOMPARE(block.header, expected.header);
    QCOMPARE(block.title, expected.title);
    QCOMPARE(block.artist, expected.artist);
    QCOMPARE(block.album, expected.album);
}

void ViewTextsTest::sourceStatus_data()
{
    QTest::addColumn<SourceID>("source");
    QTest::addColumn<std::optional<Track>>("last");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("error");
    // No track at all is different from a track that is not running: the source has simply not
    // answered yet.
    QTest::addRow("no track yet") << SourceID::plex << std::optional<Track>() << "Checking…" << false;
    // For a source that is not running, its error replaces the state's line, because it says more
    // than "Not connected".
    Track looking = Track::empty(SourceID::roon);
    looking.error = "Looking for a Roon Core…";
    QTest::addRow("error before not running") << SourceID::roon << std::optional(looking) << "Looking for a Roon Core…" << true;
    // Text and error flag are decided separately: the line shows what is playing, while the flag
    // still reports the error.
    Track playingWithError = track("plex", "playing", "Song", "Band");
    playingWithError.error = "Plex token was rejected";
    QTest::addRow("playing wins over an error, still orange")
        << SourceID::plex << std::optional(playingWithError) << "Playing: Band - Song" << true;
    // With no artist the line is the title followed by the album in brackets.
    QTest::addRow("paused") << SourceID::spotify << std::optional(track("spotify", "paused", "Song", "", "LP"))
                            << "Paused: Song (LP)" << false;
    Track stopped = track("roon", "stopped");
    QTest::addRow("stopped") << SourceID::roon << std::optional(stopped) << "Stopped" << false;
    // The zone is added to the stopped line only when there is one; the row above is the same
    // track without it.
    stopped.zone = "Kitchen";
    QTest::addRow("stopped in a zone") << SourceID::roon << std::optional(stopped) << "Stopped · Kitchen" << false;
    // Plex and Roon are reached over a connection, Spotify and the music player are programs, so
    // the same state is worded in two ways.
    QTest::addRow("plex not running") << SourceID::plex << std::optional(Track::empty(SourceID::plex)) << "Not connected"
                                      << false;
    QTest::addRow("roon not running") << SourceID::roon << std::optional(Track::empty(SourceID::roon)) << "Not connected"
                                      << false;
    QTest::addRow("spotify not running") << SourceID::spotify << std::optional(Track::empty(SourceID::spotify))
                                         << "App not running" << false;
    QTest::addRow("music not running") << SourceID::music << std::optional(Track::empty(SourceID::music))
                                       << "App not running" << false;
    QTest::addRow("unknown state") << SourceID::music << std::optional(track("music", "unknown")) << "Unknown" << false;
    // An error that is present but empty has no text to show, so the state's line is used; it
    // still counts as an error for the flag and the warning sign.
    Track emptyError = Track::empty(SourceID::plex);
    emptyError.error = "";
    QTest::addRow("empty error text: the state's line") << SourceID::plex << std::optional(emptyError) << "Not connected"
                                                        << true;
}

void ViewTextsTest::sourceStatus()
{
    QFETCH(SourceID, source);
    QFETCH(std::optional<Track>, last);
    QFETCH(QString, line);
    QFETCH(bool, error);
    QCOMPARE(PanelTexts::sourceStatusLine(source, last), line);
    QCOMPARE(PanelTexts::sourceStatusIsError(last), error);
    // An error shows as a warning sign, never as the source's own glyph.
    QCOMPARE(PanelTexts::sourceRowGlyph(source, last) == QStringLiteral("⚠"), error);
}

void ViewTextsTest::versionAndToolTip()
{
    QCOMPARE(PanelTexts::versionText(QVariant(QStringLiteral("1.4.0"))), "Version 1.4.0");
    // Only a variant holding a non-empty text gives a version line. An absent value, an empty text
    // and a number all give nothing, so no bare "Version" appears.
    QCOMPARE(PanelTexts::versionText(QVariant()), "");
    QCOMPARE(PanelTexts::versionText(QVariant(QString())), "");
    QCOMPARE(PanelTexts::versionText(QVariant(14)), "");
    QCOMPARE(PanelTexts::feedAddress("192.168.1.20", 8080), "http://192.168.1.20:8080");
    QCOMPARE(PanelTexts::toolTip(track("roon", "playing", "So What", "Miles Davis")),
             "Lumasong\nPlaying: Miles Davis - So What");
    QCOMPARE(PanelTexts::toolTip(track("roon", "paused", "So What")), "Lumasong\nPaused: So What");
    // The title of a stopped track is left out, so the tool tip does not name a song that is no
    // longer playing.
    QCOMPARE(PanelTexts::toolTip(track("roon", "stopped", "So What")), "Lumasong\nNothing playing");
}

void ViewTextsTest::zoneChoices_data()
{
    QTest::addColumn<QStringList>("zones");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QStringList>("labels"); // "—" is the divider
    QTest::addColumn<int>("selected");
    // The divider takes up a position of its own: any zone is 0, the divider 1, Living Room 2,
    // Kitchen 3. The index must count it to select the right entry.
    QTest::addRow("offline zone stays visible and chosen")
        << QStringList{"Living Room"} << "Kitchen"
        << QStringList{"Whichever is playing", "—", "Living Room", "Kitchen (not found)"} << 3;
    // With no known zones the divider is dropped too, since there is nothing for it to separate.
    QTest::addRow("no zones known") << QStringList{} << "" << QStringList{"Whichever is playing"} << 0;
    QTest::addRow("no zones, one configured") << QStringList{} << "Kitchen"
                                              << QStringList{"Whichever is playing", "Kitchen (not found)"} << 1;
    // A configured zone that is known appears once, in its normal place, and without the "not
    // found" ending.
    QTest::addRow("configured zone is known") << QStringList{"Kitchen", "Den"} << "Den"
                                              << QStringList{"Whichever is playing", "—", "Kitchen", "Den"} << 3;
}

void ViewTextsTest::zoneChoices()
{
    QFETCH(QStringList, zones);
    QFETCH(QString, configured);
    QFETCH(QStringList, labels);
    QFETCH(int, selected);
    const auto choices = SettingsTexts::zoneChoices(zones, configured);
    QStringList shown;
    for (const auto &choice : choices)
        shown << (choice.divider ? QStringLiteral("—") : choice.label);
    QCOMPARE(shown, labels);
    // The entry is looked up by its stored value, not by its label, so Kitchen is found although
    // its label says "(not found)". An empty name finds the first entry.
    QCOMPARE(SettingsTexts::indexOf(choices, configured), selected);
}

void ViewTextsTest::fixedChoices()
{
    QStringList labels, values;
    for (const auto &choice : SettingsTexts::preferredSourceChoices())
        labels << choice.label, values << choice.value.toString();
    QCOMPARE(labels, QStringList({"Most recently started", "Prefer Music player", "Prefer Spotify", "Prefer Roon",
                                  "Prefer Plex"}));
    // The values stand in the same order as the labels above. Pickers pass only an index, so a
    // changed order would store another source.
    QCOMPARE(values, QStringList({"recent", "music", "spotify", "roon", "plex"}));
    labels.clear();
    QList<int> seconds;
    for (const auto &choice : SettingsTexts::pausedTimeoutChoices())
        labels << choice.label, seconds << choice.value.toInt();
    QCOMPARE(labels, QStringList({"1 minute", "5 minutes", "15 minutes", "1 hour", "Never"}));
    // "Never" is stored as 0 seconds, so 0 must not be read as a timeout that ends at once.
    QCOMPARE(seconds, QList<int>({60, 300, 900, 3600, 0}));
    // A stored timeout that is not on offer gives -1; the nearest choice is not taken instead.
    QCOMPARE(SettingsTexts::indexOf(SettingsTexts::pausedTimeoutChoices(), 42), -1);
}

void ViewTextsTest::portText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // 0: not applied
    QTest::addRow("plain") << "8080" << 8080;
    QTest::addRow("plus sign") << "+8080" << 8080;
    // The accepted range includes both ends: 1 and 65535 pass, 0 and 65536 are refused.
    QTest::addRow("lowest") << "1" << 1;
    QTest::addRow("highest") << "65535" << 65535;
    QTest::addRow("zero") << "0" << 0;
    QTest::addRow("too high") << "65536" << 0;
    QTest::addRow("letters") << "80a" << 0;
    QTest::addRow("empty") << "" << 0;
    // Blanks are not trimmed here, although a listen address with blanks around it is accepted by
    // the settings window.
    QTest::addRow("blank") << " 80" << 0;
    QTest::addRow("negative") << "-80" << 0;
    // This number does not fit into 32 bits; it must be refused and not wrap round to some valid
    // port.
    QTest::addRow("huge") << "99999999999" << 0;
}

void ViewTextsTest::portText()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    // Refused text gives no value, which turns into 0 here. That is unambiguous because 0 is never
    // accepted as a port.
    QCOMPARE(SettingsTexts::portFromText(text).value_or(0), port);
}

void ViewTextsTest::plexCaptionSaysWhereTheTokenIs()
{
    // No path means that the token is kept in the keyring; a path means a file, which the caption
    // names in full.
    const QString keyring = SettingsTexts::plexCaption(std::nullopt);
    QVERIFY(keyring.startsWith("Reads what any Plex player on your server is playing. Token: in Plex Web, open a "
                               "track's Get Info > View XML and copy X-Plex-Token from the address bar. "));
    QVERIFY(keyring.endsWith("The token is stored in your keyring."));
    QVERIFY(SettingsTexts::plexCaption(QStringLiteral("/home/u/.local/share/Lumasong/secrets.json"))
                .endsWith("The token is stored in /home/u/.local/share/Lumasong/secrets.json, readable only by you."));
}

void ViewTextsTest::displayNotices_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("button");
    // Both texts are empty when no display needs new firmware, so there is nothing to show.
    QTest::addRow("none") << 0 << "" << "";
    // A single display has its own wording and a button without a number; from several on, the
    // button gives the count.
    QTest::addRow("one") << 1 << "New firmware is available for 1 display." << "Update";
    QTest::addRow("three") << 3 << "New firmware is available for 3 displays."
                           << "Update All (3)";
}

void ViewTextsTest::displayNotices()
{
    QFETCH(int, count);
    QFETCH(QString, notice);
    QFETCH(QString, button);
    QCOMPARE(DisplaysTexts::menuNotice(count), notice);
    QCOMPARE(DisplaysTexts::updateAllLabel(count), button);
}

// The info line is built in a fixed order: board, version, address, available version, activity.
// The rows show which activities are warnings and which actions each one leaves open.
void ViewTextsTest::displayRow_data()
{
    using Kind = DisplayActivity::Kind;
    // The board travels as a plain number and is turned back into a DisplayBoard in the test.
    QTest::addColumn<int>("board");
    QTest::addColumn<DisplayActivity>("activity");
    QTest::addColumn<std::optional<QString>>("available");
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("actions"); // u: update, r: remove, t: trash enabled
    const auto oled = int(DisplayBoard::oled);
    const auto touch = int(DisplayBoard::waveshare);
    const std::optional<QString> none;
    // The display built in displayRow() reports 1.2.0, so 1.3.0 is an update for it.
    const std::optional<QString> newer = QStringLiteral("1.3.0");
    const auto is = [](Kind kind, const QString &detail = {}) { return DisplayActivity::of(kind, detail); };
    QTest::addRow("update available") << oled << DisplayActivity() << newer
                                      << "OLED · v1.2.0 · 192.168.1.20 · 1.3.0 available" << false << "ut";
    QTest::addRow("up to date") << touch << DisplayActivity() << none << "Touch display · v1.2.0 · 192.168.1.20"
                                << false << "t";
    // The detail is only the status code; the "HTTP" before it is added by the text. A failed
    // reset also offers to remove the display from the list.
    QTest::addRow("reset failed") << touch << is(Kind::resetFailed, "500") << none
                                  << "Touch display · v1.2.0 · 192.168.1.20 · Reset failed: HTTP 500" << true << "rt";
    // The actions do not exclude each other: the available version brings u, the failed reset
    // brings r, and the reset can be tried again.
    QTest::addRow("reset failed, update available")
        << touch << is(Kind::resetFailed, "500") << newer
        << "Touch display · v1.2.0 · 192.168.1.20 · 1.3.0 available · Reset failed: HTTP 500" << true << "urt";
    // While the display is busy no action is offered, not even the update that the line still
    // mentions. Being busy is not a warning.
    QTest::addRow("restarting") << oled << is(Kind::restarting) << newer
                                << "OLED · v1.2.0 · 192.168.1.20 · 1.3.0 available · Restarting…" << false << "";
    QTest::addRow("updating") << oled << is(Kind::updating) << newer
                              << "OLED · v1.2.0 · 192.168.1.20 · 1.3.0 available · Updating…" << false << "";
    QTest::addRow("resetting") << oled << is(Kind::resetting) << none << "OLED · v1.2.0 · 192.168.1.20 · Resetting…"
                               << false << "";
    // The display has to be updated from its own page, so this side offers only removal and reset.
    QTest::addRow("update refused: web password")
        << oled << is(Kind::updatePassword) << none
        << "OLED · v1.2.0 · 192.168.1.20 · Has a web password: update it from its own page" << true << "rt";
    QTest::addRow("reset refused: web password")
        << oled << is(Kind::resetPassword) << none
        << "OLED · v1.2.0 · 192.168.1.20 · Has a web password: reset it from its own page, or remove it from the list"
        << true << "rt";
    // A display that does not answer cannot be reset, so removing it from the list alone is
    // offered as well.
    QTest::addRow("not reachable")
        << oled << is(Kind::notReachable, "Connection refused") << none
        << "OLED · v1.2.0 · 192.168.1.20 · Not reachable: Connection refused. Remove it from the list only?" << true
        << "rt";
    // After a failed update the update stays available, but removal is not offered: only the
    // update went wrong, not the contact with the display.
    QTest::addRow("failed update") << oled << is(Kind::updateFailed, "checksum") << newer
                                   << "OLED · v1.2.0 · 192.168.1.20 · 1.3.0 available · Failed: checksum" << true << "ut";
    // A failure text that happens to begin like another kind's text decides nothing.
    QTest::addRow("failed update, reason like a reset failure")
        << oled << is(Kind::updateFailed, "Not reachable") << none
        << "OLED · v1.2.0 · 192.168.1.20 · Failed: Not reachable" << true << "t";
    // The detail is the version that the display still reports, and the update can be tried again.
    QTest::addRow("not confirmed") << oled << is(Kind::notConfirmed, "1.2.0") << newer
                                   << "OLED · v1.2.0 · 192.168.1.20 · 1.3.0 available · Update not confirmed: the "
                                      "display still reports 1.2.0"
                                   << true << "ut";
    // A finished update is news, not a warning, and with no further version available only the
    // reset is left.
    QTest::addRow("done") << oled << is(Kind::updated) << none << "OLED · v1.2.0 · 192.168.1.20 · Updated" << false
                          << "t";
}

void ViewTextsTest::displayRow()
{
    QFETCH(int, board);
    QFETCH(DisplayActivity, activity);
    QFETCH(std::optional<QString>, available);
    QFETCH(QString, info);
    QFETCH(bool, warning);
    QFETCH(QString, actions);
    // The name contains markup on purpose: it must come through unchanged, both as the name and
    // inside the reset title below.
    DisplayInfo display{"AA:BB", "Kitchen <b>screen</b>", "1.2.0", "192.168.1.20", {}, DisplayBoard(board), activity};
    const DisplaysTexts::Row row = DisplaysTexts::row(display, available);
    QCOMPARE(row.info, info);
    QCOMPARE(row.warning, warning);
    // The three flags become one short word, always in the order u, r, t, so a row can state them
    // compactly as "ut" or "urt".
    QString shown;
    if (row.canUpdate)
        shown += 'u';
    if (row.canRemove)
        shown += 'r';
    if (row.canReset)
        shown += 't';
    QCOMPARE(shown, actions);
    QCOMPARE(row.name, "Kitchen <b>screen</b>");
    QCOMPARE(row.page, QUrl("http://192.168.1.20/"));
    QCOMPARE(row.resetTitle, "Reset Kitchen <b>screen</b> and remove it?");
}

// The display's own page: an IPv6 address goes in brackets.
void ViewTextsTest::displayPageLink_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QUrl>("page");
    QTest::addRow("IPv4") << "192.168.1.20" << QUrl("http://192.168.1.20/");
    QTest::addRow("IPv6") << "fd00::5" << QUrl("http://[fd00::5]/");
    // A text that is not an IP address gives no link at all; pasted into an address it would lead
    // to some other host.
    QTest::addRow("not an address") << "example.com/evil" << QUrl();
}

void ViewTextsTest::displayPageLink()
{
    QFETCH(QString, ip);
    QFETCH(QUrl, page);
    DisplayInfo display{"AA:BB", "Kitchen", "1.2.0", ip, {}, DisplayBoard::waveshare, {}};
    const QUrl shown = DisplaysTexts::row(display, std::nullopt).page;
    QCOMPARE(shown, page);
    // The row without an address has an invalid page and no host to compare. For IPv6 the host
    // comes back without brackets, so it can be compared with the plain address.
    if (page.isValid())
        QCOMPARE(shown.host(), QHostAddress(ip).toString());
}

void ViewTextsTest::firmwareLinesAndLinks()
{
    QCOMPARE(DisplaysTexts::firmwareLabel(DisplayBoard::waveshare), "Touch display firmware");
    QCOMPARE(DisplaysTexts::firmwareLabel(DisplayBoard::oled), "OLED firmware");
    // No downloaded version gives a text of its own, so the line is never empty.
    QCOMPARE(DisplaysTexts::firmwareValue(std::nullopt), "none yet");
    QCOMPARE(DisplaysTexts::firmwareValue(QStringLiteral("1.3.0")), "1.3.0 downloaded");
    const QUrl site("https://lumasong.app/");
    // The caption uses the site's host and the firmware path without a scheme, so it follows the
    // site address it is given.
    QVERIFY(DisplaysTexts::caption(site).startsWith("Lumasong checks lumasong.app/firmware once a day"));
    QCOMPARE(DisplaysTexts::firmwarePage(site), QUrl("https://lumasong.app/firmware/"));
}

// The texts a person reads follow the catalog; what the feed, the control
// socket's JSON and the journal get stays English.
static QString madeText(const QString &which)
{
    // A fixed time keeps the "last checked" texts independent of the moment the test runs; noon
    // leaves room for an hour back on the same day.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    const DisplayInfo display{"AA:BB",
                              "Kitchen",
                              "1.2.0",
                              "192.168.1.20",
                              {},
                              DisplayBoard::oled,
                              DisplayActivity::of(DisplayActivity::Kind::notConfirmed, "1.2.0")};
    // The first argument of each row chooses what is made. Keys ending in a colon and a blank
    // carry the English text behind them; the others name one fixed case.
    if (which == "display row")
        return DisplaysTexts::row(display, QStringLiteral("1.3.0")).info;
    // This goes round the displays section's row text and asks the activity itself, whose text
    // must stay English even with a catalog installed.
    if (which == "display status for the feed")
        return display.activity.text();
    if (which == "firmware label")
        return DisplaysTexts::firmwareLabel(DisplayBoard::waveshare);
    // "server: " has 8 characters, so everything from position 8 on is the text to translate.
    if (which.startsWith("server: "))
        return ServerStateTexts::translated(which.mid(8));
    // "firmware check: " has 16 characters; the rest is the status as it was recorded in English.
    if (which.startsWith("firmware check: "))
        return FirmwareReleases::shownStatus(which.mid(16));
    if (which == "last checked 3 days ago")
        return UpdatesModel::lastCheckedText(now.addDays(-3), now);
    // 3600 seconds is exactly one hour, which calls for the singular form.
    if (which == "last checked 1 hour ago")
        return UpdatesModel::lastCheckedText(now.addSecs(-3600), now);
    // One day back has its own word instead of "1 day ago".
    if (which == "last checked yesterday")
        return UpdatesModel::lastCheckedText(now.addDays(-1), now);
    if (which.startsWith("source: ")) {
        // A track that is not running shows its error as the status line, so any error text can be
        // sent through the translation this way, whichever player it speaks of.
        Track stopped = track("plex", "notRunning");
        stopped.error = which.mid(8);
        return PanelTexts::sourceStatusLine(SourceID::plex, stopped);
    }
    if (which == "kept running")
        return PanelTexts::keptRunningSummary;
    if (which == "button")
        return DisplaySetupTexts::text(DisplaySetupTexts::notNow);
    // A key that matches nothing gives an empty text. No row expects one, so a misspelt key fails
    // instead of passing unnoticed.
    return {};
}

// Each row gives the key for madeText(), the text with the German catalog installed and the text
// without it. Where both are the same, the text is meant to stay as it is.
void ViewTextsTest::germanTexts_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");

    // The whole line changes, including the available version and the activity, while version
    // numbers and the address stay as they are.
    QTest::addRow("display row") << "display row"
                                 << "OLED · v1.2.0 · 192.168.1.20 · 1.3.0 verfügbar · Aktualisierung nicht bestätigt: "
                                    "Das Display meldet weiterhin 1.2.0"
                                 << "OLED · v1.2.0 · 192.168.1.20 · 1.3.0 available · Update not confirmed: the "
                                    "display still reports 1.2.0";
    // Made from the same display as the row above, but expected in English both times.
    QTest::addRow("display status for the feed") << "display status for the feed"
                                                 << "Update not confirmed: the display still reports 1.2.0"
                                                 << "Update not confirmed: the display still reports 1.2.0";
    QTest::addRow("board name") << "firmware label"
                                << "Firmware Touch-Display"
                                << "Touch display firmware";
    // The port is part of the finished English text, so it has to be taken out and put into the
    // German sentence.
    QTest::addRow("port in use") << "server: Port 8080 is already in use by another program"
                                 << "Port 8080 wird bereits von einem anderen Programm verwendet"
                                 << "Port 8080 is already in use by another program";
    // "Port" is the same word in both languages, and the reason after the colon comes from the
    // system and is passed on untouched.
    QTest::addRow("the system's reason kept") << "server: Port 80: Permission denied"
                                              << "Port 80: Permission denied"
                                              << "Port 80: Permission denied";
    // The value itself looks like a placeholder. It must be put in as plain text and not be filled
    // in again as if it belonged to the sentence.
    QTest::addRow("a value like a placeholder") << "server: Listen address %2 is not an IP address"
                                                << "Die Empfangsadresse %2 ist keine IP-Adresse"
                                                << "Listen address %2 is not an IP address";
    // A text that fits none of the known sentences comes back unchanged, so nothing is lost when a
    // new message has no translation.
    QTest::addRow("a text of no template") << "server: Feed stopped for maintenance"
                                           << "Feed stopped for maintenance"
                                           << "Feed stopped for maintenance";
    // The status joins one part per board, and each part is translated by itself: the first
    // changes, while "OLED: 2.1.0" has nothing to translate.
    QTest::addRow("firmware check") << "firmware check: Touch display: website answered 404 · OLED: 2.1.0"
                                    << "Touch-Display: Website antwortete 404 · OLED: 2.1.0"
                                    << "Touch display: website answered 404 · OLED: 2.1.0";
    // German puts the version before the verb, so the values must be placed by meaning and not by
    // their order in the English text. The reason keeps the system's words.
    QTest::addRow("firmware not saved") << "firmware check: OLED: could not save 2.1.0: No space left on device"
                                        << "OLED: 2.1.0 konnte nicht gespeichert werden: No space left on device"
                                        << "OLED: could not save 2.1.0: No space left on device";
    // Number and noun have to agree: 3 gives "Tagen", while the row below with 1 gives the
    // singular "Stunde".
    QTest::addRow("days, plural") << "last checked 3 days ago"
                                  << "Zuletzt geprüft: vor 3 Tagen"
                                  << "Last checked 3 days ago";
    QTest::addRow("an hour, singular") << "last checked 1 hour ago"
                                       << "Zuletzt geprüft: vor 1 Stunde"
                                       << "Last checked 1 hour ago";
    QTest::addRow("yesterday") << "last checked yesterday"
                               << "Zuletzt geprüft: gestern"
                               << "Last checked yesterday";
    // Only the sentence is translated; the reason in brackets stays as the system gave it.
    QTest::addRow("source error with the system's reason")
        << "source: Plex server not reachable (Connection refused)" << "Plex-Server nicht erreichbar (Connection refused)"
        << "Plex server not reachable (Connection refused)";
    QTest::addRow("player not running") << "source: Rhythmbox is not running" << "Rhythmbox läuft nicht"
                                        << "Rhythmbox is not running";
    // Two values sit in this text, the name Den and the reason in brackets. Each must end up in
    // its own place, and neither may swallow the words between them.
    QTest::addRow("the longer Roon text first")
        << "source: Connected to Den, but could not save the Roon token (settings file not writable)"
        << "Mit Den verbunden, aber das Roon-Token konnte nicht gespeichert werden (settings file not writable)"
        << "Connected to Den, but could not save the Roon token (settings file not writable)";
    // A message in a player's own words matches no known sentence and is shown as it came.
    QTest::addRow("a player's own words") << "source: Kaputt" << "Kaputt" << "Kaputt";
    QTest::addRow("notification") << "kept running"
                                  << "Lumasong läuft weiter"
                                  << "Lumasong keeps running";
    QTest::addRow("button in title case") << "button"
                                          << "Nicht jetzt"
                                          << "Not Now";
}

void ViewTextsTest::germanTexts()
{
    QFETCH(QString, which);
    QFETCH(QString, german);
    QFETCH(QString, english);
    QTranslator catalog;
    // The catalog is read from the program's own resources, so it has to be built into the test. A
    // failed load ends the row here and not with a misleading difference in the texts.
    QVERIFY(catalog.load(QStringLiteral("lumasong_de"), QStringLiteral(":/i18n")));
    QCoreApplication::installTranslator(&catalog);
    const QString translated = madeText(which);
    // The catalog is taken out before the first comparison, because a failed comparison leaves the
    // function at once. The German text is already stored in its own string and does not change.
    QCoreApplication::removeTranslator(&catalog);
    QCOMPARE(translated, german);
    // The same call again, now without a catalog: the text must follow what is installed at that
    // moment, so a German text kept from the first call would show up here.
    QCOMPARE(madeText(which), english);
}

// The texts need no window system, but a core application object has to exist for installing a
// translator.
QTEST_GUILESS_MAIN(ViewTextsTest)
#include "tst_viewtexts.moc"
