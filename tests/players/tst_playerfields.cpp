// The status line reader, the command scripts, and the MPRIS side of the
// bridge (field line from properties, script recognition, bus names).

#include "fieldlinereader.h"
#include "mprisfieldline.h"
#include "mprisscript.h"
#include "mprisscripthost.h"
#include "playerscripts.h"

#include <QTest>
#include <cmath>
#include <limits>

using Fields = QStringList;

// QCOMPARE picks up this overload to print both Tracks when they differ. The text has to be a
// qstrdup() copy, because the temporary QByteArray dies at the end of the statement and QTest
// frees the result with delete[]. Absent values get marks of their own, -99 for year and volume
// and "-" for address and error, so that absent can be told from 0 or from an empty text.
char *toString(const Track &t)
{
    return qstrdup(QStringList{t.source, t.state, t.title, t.artist, t.album, t.albumArtist, t.genre,
                               QString::number(t.year.value_or(-99)), QString::number(t.duration),
                               QString::number(t.position), t.id, t.streamTitle, QString::number(t.trackNumber),
                               QString::number(t.trackCount), QString::number(t.discNumber), t.playlist,
                               QString::number(t.queueIndex), QString::number(t.queueCount),
                               QString::number(t.volume.value_or(-99)), t.artworkKey,
                               t.artworkURL ? t.artworkURL->toString() : QStringLiteral("-"),
                               t.error.value_or(QStringLiteral("-"))}
                       .join(QLatin1Char('|'))
                       .toUtf8()
                       .constData());
}

// Joins the fields with U+001F, the same character that the status scripts set as their separator
// with "character id 31".
static QString line(const Fields &fields)
{
    return fields.join(QChar(0x1F));
}

// A full Apple Music line with the given overrides.
static Fields musicFields()
{
    // The tests below overwrite single fields by index, so the order matters: 0 state, 1 title, 2
    // artist, 3 album, 4 album artist, 5 duration, 6 position, 7 genre, 8 year, 9 id, 10 stream
    // title, 11 track number, 12 track count, 13 disc number, 14 playlist, 15 queue index, 16
    // queue count, 17 volume. Duration has a decimal comma and position a decimal point, so both
    // spellings are read in every test that uses this line unchanged.
    return {QStringLiteral("playing"), QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Album"),
            QStringLiteral("Album Artist"), QStringLiteral("215,5"), QStringLiteral("12.25"), QStringLiteral("Jazz"),
            QStringLiteral("1999"), QStringLiteral("ABCDEF0123"), QString(), QStringLiteral("3"), QStringLiteral("12"),
            QStringLiteral("1"), QStringLiteral("Road trip"), QStringLiteral("4"), QStringLiteral("20"),
            QStringLiteral("65")};
}

// Checks a text protocol from both ends. Scripts built by PlayerScripts must be understood by
// MprisScript, and status lines built by MprisFieldLine must be understood by FieldLineReader,
// which turns them into a Track. Several tests therefore chain the two sides, so a change to one
// that the other does not follow fails here. The remaining tests pin one side alone with exact
// inputs and results, down to the order and number of fields.
class PlayerFieldsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numbers_data();
    void numbers();
    void wholes_data();
    void wholes();
    void musicLine();
    void shortAndOddLines_data();
    void shortAndOddLines();
    void spotifyArtwork_data();
    void spotifyArtwork();
    void localPlayerCover_data();
    void localPlayerCover();
    void commands_data();
    void commands();
    void statusScriptsKeepTheirFrame();
    void artworkScript();
    void bridgeRecognisesItsScripts();
    void mprisLine_data();
    void mprisLine();
    void mprisExtremeNumbers_data();
    void mprisExtremeNumbers();
    void mprisTrackIdNamesTheTrack();
    void busNames_data();
    void busNames();
};

// A number may use a comma as its decimal sign and have spaces or tabs around it. Text that is not
// a number from end to end counts as 0 and is not read up to the first bad character: "12abc"
// gives 0, not 12.
void PlayerFieldsTest::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addRow("decimal comma") << "215,5" << 215.5;
    QTest::addRow("blank each side") << " 12 " << 12.0;
    QTest::addRow("tabs") << "\t7.5\t" << 7.5;
    QTest::addRow("letters") << "abc" << 0.0;
    QTest::addRow("empty") << "" << 0.0;
    QTest::addRow("trailing letters") << "12abc" << 0.0;
    // Line breaks are not trimmed from numbers as spaces and tabs are. The state field is more
    // lenient: " paused\n" further down is read as "paused".
    QTest::addRow("line break first") << "\n12" << 0.0;
    QTest::addRow("line break last") << "12\n" << 0.0;
    QTest::addRow("negative") << "-3.5" << -3.5;
    QTest::addRow("exponent") << "1e3" << 1000.0;
    // With points for commas this would be 1.2.3, which is no number, so the result is 0 and not
    // 1.2.
    QTest::addRow("two commas") << "1,2,3" << 0.0;
    QTest::addRow("non-ASCII digit") << QString::fromUtf8("١٢") << 0.0;
}

void PlayerFieldsTest::numbers()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE compares doubles with a small relative tolerance, but where 0 is expected only an
    // exact 0 passes.
    QCOMPARE(FieldLineReader::number(text), value);
}

void PlayerFieldsTest::wholes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addRow("truncates") << "3.9" << qint64(3);
    QTest::addRow("toward zero") << "-3.9" << qint64(-3);
    QTest::addRow("infinite") << "inf" << qint64(0);
    QTest::addRow("not a number") << "nan" << qint64(0);
    QTest::addRow("too large") << "1e19" << qint64(0);
    // The largest qint64, 2^63 - 1, has no exact double and rounds up to 2^63. A range check made
    // on a double must therefore shut out 2^63 itself, while -2^63 is exact and still fits, as the
    // next row shows.
    QTest::addRow("2^63") << "9223372036854775808" << qint64(0);
    QTest::addRow("-2^63") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
    QTest::addRow("comma") << "4,0" << qint64(4);
}

void PlayerFieldsTest::wholes()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(FieldLineReader::whole(text), value);
}

// Follows one complete line into the Track. With 18 fields there is no cover address, so
// artworkURL stays absent and the artwork key is made from the source and the id alone.
void PlayerFieldsTest::musicLine()
{
    const Track t = FieldLineReader::read(SourceID::music, line(musicFields()));
    QCOMPARE(t.source, QStringLiteral("music"));
    QCOMPARE(t.state, QStringLiteral("playing"));
    QCOMPARE(t.title, QStringLiteral("Song"));
    QCOMPARE(t.albumArtist, QStringLiteral("Album Artist"));
    QCOMPARE(t.duration, 215.5);
    QCOMPARE(t.position, 12.25);
    QCOMPARE(t.genre, QStringLiteral("Jazz"));
    QCOMPARE(t.year, std::optional<int>(1999));
    QCOMPARE(t.id, QStringLiteral("ABCDEF0123"));
    QCOMPARE(t.trackNumber, 3);
    QCOMPARE(t.trackCount, 12);
    QCOMPARE(t.discNumber, 1);
    QCOMPARE(t.playlist, QStringLiteral("Road trip"));
    QCOMPARE(t.queueIndex, 4);
    QCOMPARE(t.queueCount, 20);
    QCOMPARE(t.volume, std::optional<int>(65));
    QCOMPARE(t.artworkKey, QStringLiteral("music:ABCDEF0123"));
    QVERIFY(!t.artworkURL);
    QVERIFY(!t.error);
}

// Each expected Track starts from Track::empty() and the whole object is compared, so a member
// that is filled by mistake fails the row as surely as one that is missing. The rows pin how much
// is read at 1, 10, 11, 17, 18 and 20 fields.
void PlayerFieldsTest::shortAndOddLines_data()
{
    QTest::addColumn<SourceID>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Track>("expected");

    Track stopped = Track::empty(SourceID::music);
    stopped.state = QStringLiteral("stopped");
    QTest::addRow("stopped alone") << SourceID::music << "stopped" << stopped;

    Track unknown = Track::empty(SourceID::spotify);
    unknown.state = QStringLiteral("unknown");
    // A state that is empty or only white space becomes "unknown", so a reader of the Track never
    // meets an empty state.
    QTest::addRow("empty result") << SourceID::spotify << "" << unknown;
    QTest::addRow("blank state") << SourceID::spotify << " \n " << unknown;

    Track tenFields = Track::empty(SourceID::music);
    tenFields.state = QStringLiteral("paused");
    // Title, artist and the others are present here, but a line of fewer than 11 fields is not
    // taken as a full one, so they are dropped. The state is still read, and its blanks and line
    // break are trimmed.
    Fields ten = musicFields().mid(0, 10);
    ten[0] = QStringLiteral(" paused\n");
    QTest::addRow("ten fields set only the state") << SourceID::music << line(ten) << tenFields;

    Track other = Track::empty(SourceID::music);
    other.state = QStringLiteral("fast forwarding");
    QTest::addRow("player's own word passes") << SourceID::music << "fast forwarding" << other;

    // 11 fields: the basic fields, untrimmed texts; nothing of the later groups.
    Fields eleven = musicFields().mid(0, 11);
    // The title keeps its blanks, unlike the state. The year is set to 0 just below, which the
    // reader takes as absent, so basic leaves year unset.
    eleven[1] = QStringLiteral(" Song ");
    eleven[8] = QStringLiteral("0");
    Track basic = Track::empty(SourceID::music);
    basic.state = QStringLiteral("playing");
    basic.title = QStringLiteral(" Song ");
    basic.artist = QStringLiteral("Artist");
    basic.album = QStringLiteral("Album");
    basic.albumArtist = QStringLiteral("Album Artist");
    basic.duration = 215.5;
    basic.position = 12.25;
    basic.genre = QStringLiteral("Jazz");
    basic.id = QStringLiteral("ABCDEF0123");
    basic.artworkKey = QStringLiteral("music:ABCDEF0123");
    QTest::addRow("eleven fields, year 0 absent") << SourceID::music << line(eleven) << basic;

    // 17 fields: no volume yet.
    Track seventeen = basic;
    // The copy comes from a line with a padded title and year 0, while this row sends the
    // unchanged fields, so both values have to be put back. The volume stays absent because index
    // 17 is cut off.
    seventeen.title = QStringLiteral("Song");
    seventeen.year = 1999;
    seventeen.trackNumber = 3;
    seventeen.trackCount = 12;
    seventeen.discNumber = 1;
    seventeen.playlist = QStringLiteral("Road trip");
    seventeen.queueIndex = 4;
    seventeen.queueCount = 20;
    QTest::addRow("seventeen fields") << SourceID::music << line(musicFields().mid(0, 17)) << seventeen;

    Fields noVolume = musicFields();
    // -1 is how a sender says that it does not know the volume. It gives the same Track as a line
    // with no volume field, whereas 0 in the next row is a real volume and must be kept.
    noVolume[17] = QStringLiteral("-1");
    QTest::addRow("volume -1 absent") << SourceID::music << line(noVolume) << seventeen;

    Fields zeroVolume = musicFields();
    zeroVolume[17] = QStringLiteral("0");
    Track muted = seventeen;
    muted.volume = 0;
    QTest::addRow("volume 0 kept") << SourceID::music << line(zeroVolume) << muted;

    // A radio stream: no cover key; library playback: no playlist.
    Fields radio = musicFields();
    radio[10] = QStringLiteral("Station - Now On Air");
    radio[14] = QString();
    radio[15] = QStringLiteral("0");
    radio[16] = QStringLiteral("0");
    Track stream = seventeen;
    stream.streamTitle = QStringLiteral("Station - Now On Air");
    // The id is still on the line and stays in the Track, but it no longer gives an artwork key
    // once a stream title is present.
    stream.artworkKey.clear();
    stream.playlist.clear();
    stream.queueIndex = 0;
    stream.queueCount = 0;
    stream.volume = 65;
    QTest::addRow("radio stream") << SourceID::music << line(radio) << stream;

    // Extra fields are read like the rest; empty fields count.
    Fields extra = musicFields();
    // Index 18 is where a cover address would stand. It is empty here, so the key keeps its plain
    // form with the id, and the text at index 19 leaves no mark on the Track.
    extra << QString() << QStringLiteral("more");
    Track full = seventeen;
    full.volume = 65;
    QTest::addRow("more fields than sent") << SourceID::music << line(extra) << full;

    // Numbers an int cannot hold count as no number: 0, or absent for year and volume.
    Fields huge = musicFields();
    huge[8] = QStringLiteral("1e300");
    // 5000000000 fits a qint64 but not an int, so fitting the wider type is not enough. Likewise
    // -2147483649 is just one below the smallest int. The oversized volume at index 17 ends up
    // absent and is not cut down to 100.
    huge[11] = QStringLiteral("5000000000");
    huge[12] = QStringLiteral("-1e300");
    huge[13] = QStringLiteral("inf");
    huge[15] = QStringLiteral("nan");
    huge[16] = QStringLiteral("-2147483649");
    huge[17] = QStringLiteral("9223372036854775807");
    Track cleared = seventeen;
    cleared.year.reset();
    cleared.trackNumber = 0;
    cleared.trackCount = 0;
    cleared.discNumber = 0;
    cleared.queueIndex = 0;
    cleared.queueCount = 0;
    QTest::addRow("numbers beyond an int") << SourceID::music << line(huge) << cleared;
}

void PlayerFieldsTest::shortAndOddLines()
{
    QFETCH(SourceID, source);
    QFETCH(QString, text);
    QFETCH(Track, expected);
    QCOMPARE(FieldLineReader::read(source, text), expected);
}

// An address counts only if, once trimmed, it is a valid http or https one. In the other rows both
// the key and the address stay empty, so nothing is left to fetch.
void PlayerFieldsTest::spotifyArtwork_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::addRow("https") << " https://i.scdn.co/image/ab67\n" << "spotify:https://i.scdn.co/image/ab67";
    QTest::addRow("http") << "http://example.test/a.jpg" << "spotify:http://example.test/a.jpg";
    QTest::addRow("empty") << "" << "";
    QTest::addRow("file") << "file:///tmp/a.jpg" << "";
    QTest::addRow("not an address") << "no cover" << "";
    // "%zz" is not a percent escape. QUrl in its tolerant mode would repair it to "%25zz" and
    // accept the address, so this row fails if the address is parsed that way.
    QTest::addRow("bad escape") << "https://x.test/%zz" << "";
}

void PlayerFieldsTest::spotifyArtwork()
{
    QFETCH(QString, address);
    QFETCH(QString, key);
    Fields f = musicFields();
    f << address;
    const Track t = FieldLineReader::read(SourceID::spotify, line(f));
    QCOMPARE(t.artworkKey, key);
    // The line also carries an id, yet for Spotify the key comes from the address alone. Key and
    // address must be present together or absent together, unlike for the local player below,
    // which can have a key without an address.
    QCOMPARE(t.artworkURL.has_value(), !key.isEmpty());
    if (t.artworkURL)
        QCOMPARE(t.artworkURL->toString(), address.trimmed());

    // Only 18 fields: no address at all.
    QVERIFY(FieldLineReader::read(SourceID::spotify, line(musicFields())).artworkKey.isEmpty());
}

void PlayerFieldsTest::localPlayerCover_data()
{
    // The local player over MPRIS adds its cover address as a 19th field.
    QTest::addColumn<QString>("streamTitle");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("url"); // "-": none
    // The key joins id and address with the field separator, which a value cut out of a split line
    // cannot contain, so the two parts stay distinct.
    const QString us(QChar(0x1F));
    // With an address the key grows from "music:ABCDEF0123" to id plus address, so a different
    // cover gives a different key even when the id stays the same.
    QTest::addRow("http cover") << "" << "https://covers.test/a.jpg" << "music:ABCDEF0123" + us + "https://covers.test/a.jpg"
                                << "https://covers.test/a.jpg";
    // A file address becomes part of the key, trimmed, but is not offered as artworkURL. The key
    // alone tells that there is a cover.
    QTest::addRow("file cover, read by script")
        << "" << "file:///tmp/cover%20art.jpg\n" << "music:ABCDEF0123" + us + "file:///tmp/cover%20art.jpg" << "-";
    QTest::addRow("no cover named") << "" << "" << "music:ABCDEF0123" << "-";
    // For a stream the id is left out and the key is the http address itself, so a new picture
    // changes the key. A file address gives a stream no key at all, as the last row shows.
    QTest::addRow("stream, http cover") << "Radio" << "http://radio.test/now.png" << "music:http://radio.test/now.png"
                                        << "http://radio.test/now.png";
    QTest::addRow("stream, file cover") << "Radio" << "file:///tmp/c.png" << "" << "-";
}

void PlayerFieldsTest::localPlayerCover()
{
    QFETCH(QString, streamTitle);
    QFETCH(QString, address);
    QFETCH(QString, key);
    QFETCH(QString, url);
    Fields f = musicFields();
    f[10] = streamTitle;
    f << address;
    const Track t = FieldLineReader::read(SourceID::music, line(f));
    QCOMPARE(t.artworkKey, key);
    QCOMPARE(t.artworkURL ? t.artworkURL->toString() : QStringLiteral("-"), url);
}

// The command column holds only what follows "to" in the script; commands() adds the frame around
// it. An empty command means that a Refusal with the given error text is expected.
void PlayerFieldsTest::commands_data()
{
    QTest::addColumn<SourceID>("source");
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::optional<int>>("value");
    QTest::addColumn<QString>("command"); // empty: refused
    QTest::addColumn<QString>("error");
    // A row value must have exactly the type of its column, so the missing value is a typed empty
    // optional and the others are wrapped in std::optional<int> too.
    const std::optional<int> none;
    QTest::addRow("next") << SourceID::spotify << "next" << none << "next track" << "";
    QTest::addRow("playpause") << SourceID::music << "playpause" << none << "playpause" << "";
    QTest::addRow("play ignores value") << SourceID::music << "play" << std::optional<int>(5) << "play" << "";
    QTest::addRow("pause") << SourceID::music << "pause" << none << "pause" << "";
    QTest::addRow("prev") << SourceID::music << "prev" << none << "previous track" << "";
    QTest::addRow("previous") << SourceID::music << "previous" << none << "previous track" << "";
    // Volume is held to 0..100 and an absolute seek to 0 or more: 150 becomes 100, -5 becomes 0
    // and a seek to -3 goes to 0. A seekby value keeps its sign, as it is an offset.
    QTest::addRow("volume 150") << SourceID::music << "volume" << std::optional<int>(150) << "set sound volume to 100" << "";
    QTest::addRow("volume -5") << SourceID::music << "volume" << std::optional<int>(-5) << "set sound volume to 0" << "";
    QTest::addRow("volume 40") << SourceID::spotify << "volume" << std::optional<int>(40) << "set sound volume to 40" << "";
    QTest::addRow("seek -3") << SourceID::music << "seek" << std::optional<int>(-3) << "set player position to 0" << "";
    QTest::addRow("seek 90") << SourceID::music << "seek" << std::optional<int>(90) << "set player position to 90" << "";
    // The offset stands in brackets of its own, so that a negative number still reads as one
    // operand after the plus sign. MprisScript has to take these brackets off again, which
    // bridgeRecognisesItsScripts() checks.
    QTest::addRow("seekby -10") << SourceID::music << "seekby" << std::optional<int>(-10)
                                << "set player position to (player position + (-10))" << "";
    QTest::addRow("volume without value") << SourceID::music << "volume" << none << "" << "volume needs value=0..100";
    QTest::addRow("seek without value") << SourceID::music << "seek" << none << "" << "seek needs value=seconds";
    QTest::addRow("seekby without value") << SourceID::music << "seekby" << none << "" << "seekby needs value=seconds";
    QTest::addRow("stop") << SourceID::music << "stop" << none << "" << "unknown action";
    // Action names are matched exactly, case included. A caller that wants to accept "NEXT" has to
    // lower the case before it calls command().
    QTest::addRow("Previous") << SourceID::music << "Previous" << none << "" << "unknown action";
    QTest::addRow("PLAY") << SourceID::spotify << "PLAY" << none << "" << "unknown action";
    QTest::addRow("empty") << SourceID::spotify << "" << none << "" << "unknown action";
}

void PlayerFieldsTest::commands()
{
    QFETCH(SourceID, source);
    QFETCH(QString, action);
    QFETCH(std::optional<int>, value);
    QFETCH(QString, command);
    QFETCH(QString, error);
    // The result is a variant of Refusal and Command. For a refused row the alternative is checked
    // before std::get, which throws if the other one is held.
    const auto built = PlayerScripts::command(source, action, value);
    if (command.isEmpty()) {
        QVERIFY(std::holds_alternative<PlayerScripts::Refusal>(built));
        QCOMPARE(std::get<PlayerScripts::Refusal>(built).error, error);
        return;
    }
    const QString app = source == SourceID::music ? QStringLiteral("Music") : QStringLiteral("Spotify");
    const QString script = std::get<PlayerScripts::Command>(built).script;
    // The exact text matters, since the bridge recognises scripts by their shape. Volume 40 for
    // Spotify, for example, must give "tell application "Spotify" to set sound volume to 40"
    // between the two timeout lines.
    QCOMPARE(script, QStringLiteral("with timeout of 3 seconds\ntell application \"%1\" to %2\nend timeout").arg(app, command));

    // The bridge reads back what the player code sends.
    const auto parsed = MprisScript::parse(script);
    QVERIFY(parsed);
    QCOMPARE(parsed->kind, MprisScript::Kind::Command);
    QCOMPARE(parsed->application, app);
}

// Checks the fixed lines by their place: separator, time limit, application and state from the
// top, then the returned line and the two closing lines from the bottom. Lines may be added in
// between without breaking this test, but not at either end.
void PlayerFieldsTest::statusScriptsKeepTheirFrame()
{
    for (SourceID source : {SourceID::music, SourceID::spotify}) {
        const QStringList lines = PlayerScripts::statusScript(source).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("set sep to (character id 31)"));
        QCOMPARE(lines.at(1), QStringLiteral("with timeout of 3 seconds"));
        QCOMPARE(lines.at(2), QStringLiteral("tell application \"%1\"").arg(PlayerScripts::applicationName(source)));
        QCOMPARE(lines.at(3), QStringLiteral("    set st to (player state as text)"));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("end tell"));
        QCOMPARE(lines.last(), QStringLiteral("end timeout"));
        // The returned line has 18 (Music) or 19 (Spotify) fields.
        const QString ret = lines.at(lines.size() - 3);
        // A line of n fields has n - 1 separators, so 17 of them make 18 fields and 18 make 19. A
        // field added to a script has to be followed in FieldLineReader and in MprisFieldLine.
        QCOMPARE(ret.count(QStringLiteral("& sep &")), source == SourceID::music ? 17 : 18);
    }
}

void PlayerFieldsTest::artworkScript()
{
    // The id is put between quotes in the script, so quotes inside it have to go: AB"CD" becomes
    // ABCD. Left in, the first one would end the text early and change the script.
    const QString script = PlayerScripts::musicArtworkScript(QStringLiteral("AB\"CD\""));
    const QStringList lines = script.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 11);
    // The script compares the id of the track before it returns the picture, so a track change
    // between the request and the answer gives an empty result and not the cover of another track.
    QCOMPARE(lines.at(3), QStringLiteral("    if (persistent ID of t) is not \"ABCD\" then return \"\""));
    QCOMPARE(lines.at(6), QStringLiteral("        return raw data of artwork 1 of t"));
    const auto parsed = MprisScript::parse(script);
    QVERIFY(parsed);
    QCOMPARE(parsed->kind, MprisScript::Kind::Artwork);
    QCOMPARE(parsed->trackId, QStringLiteral("ABCD"));
}

void PlayerFieldsTest::bridgeRecognisesItsScripts()
{
    const auto music = MprisScript::parse(PlayerScripts::statusScript(SourceID::music));
    QVERIFY(music && music->kind == MprisScript::Kind::Status && !music->isSpotify());
    const auto spotify = MprisScript::parse(PlayerScripts::statusScript(SourceID::spotify));
    QVERIFY(spotify && spotify->kind == MprisScript::Kind::Status && spotify->isSpotify());

    const auto seekby = MprisScript::parse(std::get<PlayerScripts::Command>(
        PlayerScripts::command(SourceID::spotify, QStringLiteral("seekby"), -10)).script);
    QVERIFY(seekby);
    QCOMPARE(seekby->action, MprisScript::Action::SeekBy);
    // The number must come back out of "(player position + (-10))" with its sign, as a plain whole
    // value.
    QCOMPARE(seekby->value, qint64(-10));

    // The parser must turn down whatever it does not know: an empty text, another application, an
    // unknown command inside the right frame, and a number that is not written in plain digits.
    // 1e3 is refused here although FieldLineReader::number() reads it as 1000.
    for (const char *other : {"", "tell application \"Finder\" to quit",
                              "with timeout of 3 seconds\ntell application \"Music\" to quit\nend timeout",
                              "with timeout of 3 seconds\ntell application \"Music\" to set sound volume to 1e3\nend timeout"})
        QVERIFY2(!MprisScript::parse(QString::fromLatin1(other)), other);
}

void PlayerFieldsTest::mprisLine_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<bool>("spotify");
    QTest::addColumn<QStringList>("expected");

    // Tags in the loose forms that the bridge must accept: a genre as plain text where a list is
    // usual, "4/12" giving track 4 of 12, a lower-case "tracknumber", and a full date of which
    // only the year 2019 is kept. Of several album artists the first is taken, while "A;B" is one
    // artist and is not split.
    QVariantMap meta{{QStringLiteral("mpris:trackid"), QStringLiteral("/0")},
                     {QStringLiteral("xesam:url"), QStringLiteral("file:///m/a.flac")},
                     {QStringLiteral("xesam:title"), QStringLiteral("Tone")},
                     {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("A;B")}},
                     {QStringLiteral("xesam:album"), QStringLiteral("Album")},
                     {QStringLiteral("xesam:albumArtist"), QStringList{QStringLiteral("AA"), QStringLiteral("BB")}},
                     {QStringLiteral("mpris:length"), qlonglong(215500000)},
                     {QStringLiteral("xesam:genre"), QStringLiteral("Ambient")},
                     {QStringLiteral("xesam:contentCreated"), QStringLiteral("2019-01-01T00:00:00")},
                     {QStringLiteral("xesam:tracknumber"), QStringLiteral("4/12")},
                     {QStringLiteral("xesam:discNumber"), 2}};
    // MPRIS counts time in microseconds and volume as a fraction, the line in seconds and percent:
    // 215500000 becomes 215.5, 1500000 becomes 1.5 and 0.654 becomes 65.
    QVariantMap props{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                      {QStringLiteral("Metadata"), meta},
                      {QStringLiteral("Position"), qlonglong(1500000)},
                      {QStringLiteral("Volume"), 0.654}};
    const QString id = QStringLiteral("/0|file:///m/a.flac");
    QTest::addRow("music, quirky tags") << props << false
        << QStringList{"playing", "Tone", "A;B", "Album", "AA", "215.5", "1.5", "Ambient", "2019", id, "", "4", "12",
                       "2", "", "0", "0", "65"};

    // The Spotify line leaves genre, year and track count at their defaults although the tags hold
    // all three. It adds the cover address as the 19th field.
    QVariantMap spotifyMeta = meta;
    spotifyMeta.insert(QStringLiteral("mpris:artUrl"), QStringLiteral("https://i.scdn.co/image/x"));
    spotifyMeta.insert(QStringLiteral("xesam:genre"), QStringList{QStringLiteral("Pop"), QStringLiteral("Rock")});
    QVariantMap spotifyProps = props;
    spotifyProps.insert(QStringLiteral("Metadata"), spotifyMeta);
    spotifyProps.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused"));
    QTest::addRow("spotify") << spotifyProps << true
        << QStringList{"paused", "Tone", "A;B", "Album", "AA", "215.5", "1.5", "", "0", id, "", "4", "0",
                       "2", "", "0", "0", "65", "https://i.scdn.co/image/x"};

    QVariantMap musicCover = meta;
    // The blanks around the address are trimmed but the one inside is kept. The 19th field appears
    // for a music player only when it names a cover; the first row has none and ends after the
    // volume.
    musicCover.insert(QStringLiteral("mpris:artUrl"), QStringLiteral(" file:///tmp/mpv cover.jpg\n"));
    QVariantMap musicCoverProps = props;
    musicCoverProps.insert(QStringLiteral("Metadata"), musicCover);
    QTest::addRow("music with its cover") << musicCoverProps << false
        << QStringList{"playing", "Tone", "A;B", "Album", "AA", "215.5", "1.5", "Ambient", "2019", id, "", "4", "12",
                       "2", "", "0", "0", "65", "file:///tmp/mpv cover.jpg"};

    // Metadata, position and volume are all still in the map, yet the line is cut to the state
    // alone. That is the one-field form that FieldLineReader accepts.
    QVariantMap stopped = props;
    stopped.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped"));
    QTest::addRow("stopped") << stopped << false << QStringList{"stopped"};

    // Nothing but a state: every field at its default, volume unknown.
    QTest::addRow("bare") << QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}} << false
        << QStringList{"playing", "", "", "", "", "0", "0", "", "0", "", "", "0", "0", "0", "", "0", "0", "-1"};
    // The state field is left empty here, and FieldLineReader turns that into "unknown". This is
    // why mprisLine() can demand a state for every row.
    QTest::addRow("no state") << QVariantMap{} << false
        << QStringList{"", "", "", "", "", "0", "0", "", "0", "", "", "0", "0", "0", "", "0", "0", "-1"};

    // A bare date, a title holding the separator, loud volume, a year as a number.
    QVariantMap odd = meta;
    odd.insert(QStringLiteral("xesam:contentCreated"), QStringLiteral("1987-06"));
    // A separator inside a title would add a field and shift all that follow, so it is replaced by
    // a blank: the title arrives as "A B".
    odd.insert(QStringLiteral("xesam:title"), QStringLiteral("A") + QChar(0x1F) + QStringLiteral("B"));
    odd.remove(QStringLiteral("xesam:tracknumber"));
    odd.insert(QStringLiteral("xesam:trackNumber"), 7);
    // Without an address the id falls back to title, artist and album after the track id, giving
    // "/0|A B|A;B|Album". It uses the cleaned title, so no separator gets in this way either.
    odd.insert(QStringLiteral("xesam:url"), QString());
    odd.insert(QStringLiteral("mpris:length"), 1.0e6);
    QVariantMap oddProps{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                         {QStringLiteral("Metadata"), odd},
                         {QStringLiteral("Volume"), 1.3}};
    QTest::addRow("odd values") << oddProps << false
        << QStringList{"playing", "A B", "A;B", "Album", "AA", "1", "0", "Ambient", "1987", "/0|A B|A;B|Album", "",
                       "7", "0", "2", "", "0", "0", "100"};
}

void PlayerFieldsTest::mprisLine()
{
    QFETCH(QVariantMap, properties);
    QFETCH(bool, spotify);
    QFETCH(QStringList, expected);
    const QString built = MprisFieldLine::build(properties, spotify);
    // split() keeps empty parts, so this compares the number of fields as well as their contents.
    QCOMPARE(built.split(QChar(0x1F)), expected);
    // And what the player makes of it.
    const Track t = FieldLineReader::read(spotify ? SourceID::spotify : SourceID::music, built);
    QVERIFY(!t.state.isEmpty());
}

void PlayerFieldsTest::mprisExtremeNumbers_data()
{
    // property: a player property, or "Metadata/<key>"; field: the Track field
    // it ends in; expected: that field's value, -1 for "absent".
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const qlonglong int64Max = std::numeric_limits<qlonglong>::max();
    const qlonglong int64Min = std::numeric_limits<qlonglong>::min();
    const QString trackNumber = QStringLiteral("Metadata/xesam:trackNumber");
    QTest::addRow("track number 1e300") << trackNumber << QVariant(1e300) << "trackNumber" << 0.0;
    QTest::addRow("track number -1e300") << trackNumber << QVariant(-1e300) << "trackNumber" << 0.0;
    QTest::addRow("track number NaN") << trackNumber << QVariant(nan) << "trackNumber" << 0.0;
    QTest::addRow("track number inf") << trackNumber << QVariant(inf) << "trackNumber" << 0.0;
    // The types vary on purpose, as a QVariant may hold a double, a signed or unsigned 64-bit
    // number or a text. Cutting the largest int64 down to an int commonly gives -1, so the range
    // has to be checked before the conversion.
    QTest::addRow("track number largest int64") << trackNumber << QVariant(int64Max) << "trackNumber" << 0.0;
    QTest::addRow("track number largest uint64")
        << trackNumber << QVariant(std::numeric_limits<qulonglong>::max()) << "trackNumber" << 0.0;
    // One past the largest int, so it counts as no number. The next row, 2147483647, is the last
    // value that must come through unchanged.
    QTest::addRow("track number just past int") << trackNumber << QVariant(qlonglong(2147483648LL)) << "trackNumber" << 0.0;
    QTest::addRow("track number largest int") << trackNumber << QVariant(2147483647) << "trackNumber" << 2147483647.0;
    QTest::addRow("track number negative") << trackNumber << QVariant(-3) << "trackNumber" << 0.0;
    QTest::addRow("track number as text 1e300") << trackNumber << QVariant(QStringLiteral("1e300")) << "trackNumber" << 0.0;
    QTest::addRow("disc number 1e300") << QStringLiteral("Metadata/xesam:discNumber") << QVariant(1e300) << "discNumber" << 0.0;
    QTest::addRow("disc number NaN") << QStringLiteral("Metadata/xesam:discNumber") << QVariant(nan) << "discNumber" << 0.0;
    QTest::addRow("year 1e300") << QStringLiteral("Metadata/xesam:contentCreated") << QVariant(1e300) << "year" << -1.0;
    QTest::addRow("year -1e300") << QStringLiteral("Metadata/xesam:contentCreated") << QVariant(-1e300) << "year" << -1.0;

    const QString length = QStringLiteral("Metadata/mpris:length");
    QTest::addRow("length 1e300") << length << QVariant(1e300) << "duration" << 0.0;
    QTest::addRow("length -1e300") << length << QVariant(-1e300) << "duration" << 0.0;
    QTest::addRow("length inf") << length << QVariant(inf) << "duration" << 0.0;
    // Times are limited by int64 and not by int: this many microseconds is still a valid length.
    // The expected value has more digits than a double can hold, so the match rests on the
    // tolerance of QCOMPARE. The largest uint64 in the next row no longer fits and gives 0.
    QTest::addRow("length largest int64") << length << QVariant(int64Max) << "duration" << 9223372036854.775807;
    QTest::addRow("length largest uint64")
        << length << QVariant(std::numeric_limits<qulonglong>::max()) << "duration" << 0.0;
    QTest::addRow("length negative") << length << QVariant(qlonglong(-5000000)) << "duration" << 0.0;
    QTest::addRow("length ten hours") << length << QVariant(qlonglong(36000000000LL)) << "duration" << 36000.0;
    QTest::addRow("position 1e300") << QStringLiteral("Position") << QVariant(1e300) << "position" << 0.0;
    QTest::addRow("position smallest int64") << QStringLiteral("Position") << QVariant(int64Min) << "position" << 0.0;
    QTest::addRow("position NaN") << QStringLiteral("Position") << QVariant(nan) << "position" << 0.0;

    // A finite volume out of range is moved to the nearer end, 0 or 100, while NaN and infinity
    // mean that the volume is unknown and leave it absent. The numbers and times above are dropped
    // instead when they do not fit.
    QTest::addRow("volume 1e300") << QStringLiteral("Volume") << QVariant(1e300) << "volume" << 100.0;
    QTest::addRow("volume -1e300") << QStringLiteral("Volume") << QVariant(-1e300) << "volume" << 0.0;
    QTest::addRow("volume NaN") << QStringLiteral("Volume") << QVariant(nan) << "volume" << -1.0;
    QTest::addRow("volume -inf") << QStringLiteral("Volume") << QVariant(-inf) << "volume" << -1.0;
    QTest::addRow("volume largest int64") << QStringLiteral("Volume") << QVariant(int64Max) << "volume" << 100.0;
}

void PlayerFieldsTest::mprisExtremeNumbers()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QFETCH(double, expected);

    // The starting values differ from 0, so a row that expects 0 proves that its own value was
    // read and turned down, and not that the field was empty from the start.
    QVariantMap meta{{QStringLiteral("xesam:title"), QStringLiteral("Tone")},
                     {QStringLiteral("xesam:trackNumber"), 4},
                     {QStringLiteral("xesam:discNumber"), 1},
                     {QStringLiteral("mpris:length"), qlonglong(215000000)}};
    QVariantMap props{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                      {QStringLiteral("Position"), qlonglong(1000000)},
                      {QStringLiteral("Volume"), 0.5}};
    // The prefix "Metadata/" is 9 characters long, so mid(9) leaves the bare key, such as
    // "mpris:length".
    if (property.startsWith(QLatin1String("Metadata/")))
        meta.insert(property.mid(9), value);
    else
        props.insert(property, value);
    // The map is copied into the QVariant, so it goes in only after the row's value has been set;
    // a later change to meta would not reach props.
    props.insert(QStringLiteral("Metadata"), meta);

    const Track t = FieldLineReader::read(SourceID::music, MprisFieldLine::build(props, false));
    // The names in the field column must match these keys exactly, because QMap::value() answers 0
    // for a key it does not know. Absent year and volume become -1 here, which keeps them apart
    // from a real 0.
    const QMap<QString, double> fields{{"trackNumber", t.trackNumber},
                                       {"discNumber", t.discNumber},
                                       {"year", t.year.value_or(-1)},
                                       {"duration", t.duration},
                                       {"position", t.position},
                                       {"volume", t.volume.value_or(-1)}};
    QCOMPARE(fields.value(field), expected);
    QCOMPARE(t.title, QStringLiteral("Tone")); // the rest of the line still reads
}

void PlayerFieldsTest::mprisTrackIdNamesTheTrack()
{
    // mpv reuses "/0" for whatever plays first: the id must differ per track.
    const QVariantMap a{{QStringLiteral("mpris:trackid"), QStringLiteral("/0")},
                        {QStringLiteral("xesam:url"), QStringLiteral("file:///m/a.flac")}};
    QVariantMap b = a;
    b.insert(QStringLiteral("xesam:url"), QStringLiteral("file:///m/b.flac"));
    QVERIFY(MprisFieldLine::trackId(a) != MprisFieldLine::trackId(b));
    // MPRIS reserves this path for "no track", so it must give an empty id, just like metadata
    // without any id. Otherwise it would look like a real track.
    QCOMPARE(MprisFieldLine::trackId({{QStringLiteral("mpris:trackid"),
                                       QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")}}),
             QString());
    QCOMPARE(MprisFieldLine::trackId({}), QString());
}

// names stands for all that is on the bus, in mixed order, and the result must be sorted by name.
// PlayerChoice expects its candidates in that order and falls back on it when players are
// otherwise alike.
void PlayerFieldsTest::busNames_data()
{
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("musicPlayer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    const QString music = QStringLiteral("com.apple.Music");
    const QString spotify = QStringLiteral("com.spotify.client");
    // Holds the near misses as well: a unique connection name, the bus itself, the bare prefix
    // with no player after it, and vlcx, which must not pass for vlc.
    const QStringList bus{":1.4", "org.freedesktop.DBus", "org.mpris.MediaPlayer2.spotify.instance99",
                          "org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.spotify", "org.mpris.MediaPlayer2.mpv",
                          "org.mpris.MediaPlayer2.vlcx", "org.mpris.MediaPlayer2."};
    QTest::addRow("spotify and its instance") << spotify << "" << bus
        << QStringList{"org.mpris.MediaPlayer2.spotify", "org.mpris.MediaPlayer2.spotify.instance99"};
    // With no player set, music takes every MPRIS player except Spotify and its instances, which
    // belong to the other source.
    QTest::addRow("music: first other player") << music << "" << bus
        << QStringList{"org.mpris.MediaPlayer2.mpv", "org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.vlcx"};
    QTest::addRow("music: chosen player") << music << "vlc" << bus << QStringList{"org.mpris.MediaPlayer2.vlc"};
    QTest::addRow("music: chosen by full name") << music << "org.mpris.MediaPlayer2.mpv" << bus
        << QStringList{"org.mpris.MediaPlayer2.mpv"};
    // A player that was set but is not running gives an empty list. There is no fallback to mpv or
    // vlc, although both are on the bus.
    QTest::addRow("music: chosen, absent") << music << "rhythmbox" << bus << QStringList{};
    QTest::addRow("nothing on the bus") << spotify << "" << QStringList{":1.1"} << QStringList{};
}

void PlayerFieldsTest::busNames()
{
    QFETCH(QString, bundle);
    QFETCH(QString, musicPlayer);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QCOMPARE(MprisScriptHost::playerNames(bundle, musicPlayer, names), expected);
}

QTEST_GUILESS_MAIN(PlayerFieldsTest)
#include "tst_playerfields.moc"
