// What the players make of MPRIS: property maps as real players send them to
// Tracks, the names that stand for a player, and the commands.

#include "mprisplayer.h"
#include "mpristrack.h"
#include "playercommand.h"

#include <QTest>
#include <cmath>
#include <limits>

// Checks conversions by direct calls, with no bus involved: property maps become Tracks in
// mpristrack, bus names are sorted out per source in MprisPlayer::playerNames, and action words
// become commands in PlayerCommand::parse. The Track tables start from one known map and its
// expected Track and change a few entries, so a row shows what makes the difference. toString
// serves QCOMPARE, which prints both Tracks with it when they differ. QTest frees the text with
// delete[], hence qstrdup; -99 or "-" marks an absent value.
char *toString(const Track &t)
{
    return qstrdup(QStringList{t.source ? Sources::rawValue(*t.source) : QStringLiteral("none"), QString::number(int(t.state)), t.title, t.artist, t.album, t.albumArtist, t.genre,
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

namespace {

// The track id and the address joined by a bar, as expected when the metadata has both.
const QString id = QStringLiteral("/0|file:///m/a.flac");

// A player's metadata with tags the way real players write them.
QVariantMap quirkyMetadata()
{
    // The oddities each have an expected reading in quirkyTrack: an artist with a semicolon, a
    // genre that is plain text where a list is usual, two album artists, a lower-case
    // "tracknumber" key holding "4/12" as text, and a length of 215500000 microseconds for 215.5
    // s.
    return {{QStringLiteral("mpris:trackid"), QStringLiteral("/0")},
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
}

// Wraps metadata into a full property map at 1.5 s and volume 0.654. Expected Tracks built
// elsewhere rely on these two numbers as position 1.5 and volume 65.
QVariantMap playing(const QVariantMap &meta, const QString &status = QStringLiteral("Playing"))
{
    return {{QStringLiteral("PlaybackStatus"), status},
            {QStringLiteral("Metadata"), meta},
            {QStringLiteral("Position"), qlonglong(1500000)},
            {QStringLiteral("Volume"), 0.654}};
}

// What the quirky metadata gives the music player.
Track quirkyTrack()
{
    // Begins with the empty Track, so fields not set below are expected to stay at their empty
    // values.
    Track t = Track::empty(SourceID::music);
    t.state = PlayState::playing;
    t.title = QStringLiteral("Tone");
    // The semicolon does not split the name: the list has one entry and it is taken whole.
    t.artist = QStringLiteral("A;B");
    t.album = QStringLiteral("Album");
    // The metadata lists AA and BB; the first one is kept.
    t.albumArtist = QStringLiteral("AA");
    t.duration = 215.5;
    t.position = 1.5;
    t.genre = QStringLiteral("Ambient");
    t.year = 2019;
    t.id = id;
    // "4/12" is taken apart into number 4 and count 12.
    t.trackNumber = 4;
    t.trackCount = 12;
    t.discNumber = 2;
    // 0.654 is 65.4 percent, which comes out as the whole number 65.
    t.volume = 65;
    // With no cover address in the metadata the key still names the track, so a cover can be asked
    // for by its id.
    t.artworkKey = QStringLiteral("music:") + id;
    return t;
}

} // namespace

// The rows of a table are independent of each other and the class holds no state. A new case is
// normally one more row in the matching _data method.
class MprisTrackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tracks_data();
    void tracks();
    void extremeNumbers_data();
    void extremeNumbers();
    void trackIdNamesTheTrack();
    void busNames_data();
    void busNames();
    void commands_data();
    void commands();
};

void MprisTrackTest::tracks_data()
{
    QTest::addColumn<SourceID>("source");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<Track>("expected");

    QTest::addRow("music, quirky tags") << SourceID::music << playing(quirkyMetadata()) << quirkyTrack();

    QVariantMap meta = quirkyMetadata();
    // For Spotify a web address alone makes the artwork key, without the track id, so tracks
    // sharing one cover share the key.
    meta.insert(QStringLiteral("mpris:artUrl"), QStringLiteral("https://i.scdn.co/image/x"));
    meta.insert(QStringLiteral("xesam:genre"), QStringList{QStringLiteral("Pop"), QStringLiteral("Rock")});
    Track spotify = quirkyTrack();
    spotify.source = SourceID::spotify;
    spotify.state = PlayState::paused;
    // Genre, year and track count are left empty for Spotify even though the map holds Pop and
    // Rock, 2019 and "4/12". The track number 4 is still taken.
    spotify.genre.clear();
    spotify.year.reset();
    spotify.trackCount = 0;
    spotify.artworkURL = QUrl(QStringLiteral("https://i.scdn.co/image/x"));
    spotify.artworkKey = QStringLiteral("spotify:https://i.scdn.co/image/x");
    QTest::addRow("spotify") << SourceID::spotify << playing(meta, QStringLiteral("Paused")) << spotify;

    // None of these four serves as a Spotify cover: a local file, words that are no address, a
    // broken percent escape and an empty text. Address and key must both stay empty, so nothing is
    // fetched.
    for (const char *address : {"file:///tmp/a.jpg", "no cover", "https://x.test/%zz", ""}) {
        QVariantMap noCover = quirkyMetadata();
        noCover.insert(QStringLiteral("mpris:artUrl"), QString::fromLatin1(address));
        Track none = spotify;
        // The Spotify Track copied here is paused, while these rows are sent as playing.
        none.state = PlayState::playing;
        none.artworkURL.reset();
        none.artworkKey.clear();
        QTest::addRow("spotify, cover \"%s\"", address) << SourceID::spotify << playing(noCover) << none;
    }

    // The music player's cover address is part of the key, so a cover named
    // late or changed is fetched anew; an http(s) one is fetched by address.
    QVariantMap fileCover = quirkyMetadata();
    // The blank in front and the line break behind are trimmed, but the space inside the file name
    // has to survive.
    fileCover.insert(QStringLiteral("mpris:artUrl"), QStringLiteral(" file:///tmp/mpv cover.jpg\n"));
    Track withFile = quirkyTrack();
    // A local file goes into the key but not into artworkURL, which is kept for web addresses.
    withFile.artworkKey = QStringLiteral("music:") + id + QStringLiteral(" file:///tmp/mpv cover.jpg");
    QTest::addRow("music, file cover") << SourceID::music << playing(fileCover) << withFile;

    QVariantMap httpCover = quirkyMetadata();
    httpCover.insert(QStringLiteral("mpris:artUrl"), QStringLiteral("https://covers.test/a.jpg"));
    Track withHttp = quirkyTrack();
    // A web cover fills both fields: the address to fetch from, and the key that changes along
    // with it.
    withHttp.artworkURL = QUrl(QStringLiteral("https://covers.test/a.jpg"));
    withHttp.artworkKey = QStringLiteral("music:") + id + QStringLiteral(" https://covers.test/a.jpg");
    QTest::addRow("music, http cover") << SourceID::music << playing(httpCover) << withHttp;

    // The metadata holds nothing but a cover, as with a radio station. Position and volume are not
    // metadata and still come through.
    Track onlyCover = Track::empty(SourceID::music);
    onlyCover.state = PlayState::playing;
    onlyCover.position = 1.5;
    onlyCover.volume = 65;
    onlyCover.artworkURL = QUrl(QStringLiteral("http://radio.test/now.png"));
    // There is no track id to put in front, so the address follows the prefix directly, without
    // the separating space.
    onlyCover.artworkKey = QStringLiteral("music:http://radio.test/now.png");
    QTest::addRow("music, http cover of no track")
        << SourceID::music << playing({{QStringLiteral("mpris:artUrl"), QStringLiteral("http://radio.test/now.png")}})
        << onlyCover;
    // A file cover without a track has neither an id to ask by nor a web address, so there is no
    // key.
    Track noKey = onlyCover;
    noKey.artworkURL.reset();
    noKey.artworkKey.clear();
    QTest::addRow("music, file cover of no track")
        << SourceID::music << playing({{QStringLiteral("mpris:artUrl"), QStringLiteral("file:///tmp/c.png")}}) << noKey;

    // Stopped drops what the player still reports: the map has complete metadata, position and
    // volume, yet the expected Track has a state and no more.
    Track stopped = Track::empty(SourceID::music);
    stopped.state = PlayState::stopped;
    QTest::addRow("stopped: nothing else") << SourceID::music << playing(quirkyMetadata(), QStringLiteral("Stopped"))
                                           << stopped;

    // Missing properties are no error. The Track stays as empty() made it, with the volume absent
    // and not zero.
    Track bare = Track::empty(SourceID::music);
    bare.state = PlayState::playing;
    QTest::addRow("nothing but a state")
        << SourceID::music << QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}} << bare;
    Track unknown = Track::empty(SourceID::music);
    unknown.state = PlayState::unknown;
    QTest::addRow("no state") << SourceID::music << QVariantMap{} << unknown;
    // An unfamiliar status becomes unknown but does not discard the rest, unlike "Stopped" above:
    // tags, position and volume are read as usual.
    Track notShown = quirkyTrack();
    notShown.state = PlayState::unknown;
    QTest::addRow("a state MPRIS does not know")
        << SourceID::music << playing(quirkyMetadata(), QStringLiteral("Buffering")) << notShown;

    // A bare date, no address (the id takes title, artist and album), the
    // track number as a number, a length as a double, loud volume.
    QVariantMap odd = quirkyMetadata();
    odd.insert(QStringLiteral("xesam:contentCreated"), QStringLiteral("1987-06"));
    // Removed so that the usual spelling "trackNumber", inserted next, is the one being read. A
    // plain number names no total, which puts the count back to 0.
    odd.remove(QStringLiteral("xesam:tracknumber"));
    odd.insert(QStringLiteral("xesam:trackNumber"), 7);
    // An empty address counts as none. The id then falls back on the tags and becomes
    // "/0|Tone|A;B|Album".
    odd.insert(QStringLiteral("xesam:url"), QString());
    // The type must not matter: one million microseconds as a double is 1 s.
    odd.insert(QStringLiteral("mpris:length"), 1.0e6);
    QVariantMap oddProps{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                         {QStringLiteral("Metadata"), odd},
                         {QStringLiteral("Volume"), 1.3}};
    Track oddTrack = quirkyTrack();
    oddTrack.year = 1987;
    oddTrack.trackNumber = 7;
    oddTrack.trackCount = 0;
    oddTrack.duration = 1;
    // These properties were written out without playing(), so there is no Position and it reads as
    // 0.
    oddTrack.position = 0;
    oddTrack.volume = 100;
    oddTrack.id = QStringLiteral("/0|Tone|A;B|Album");
    oddTrack.artworkKey = QStringLiteral("music:") + oddTrack.id;
    QTest::addRow("odd values") << SourceID::music << oddProps << oddTrack;

    // Hands back the full property map with one date exchanged, ready to go into a row.
    const auto withDate = [](const QVariant &created) {
        QVariantMap m = quirkyMetadata();
        m.insert(QStringLiteral("xesam:contentCreated"), created);
        return playing(m);
    };
    Track zoned = quirkyTrack();
    zoned.year = 2004;
    // The year is the one written in the text, whatever the zone. The same Track serves the next
    // row, where the year arrives as a number.
    QTest::addRow("date with a zone") << SourceID::music << withDate(QStringLiteral("2004-02-29T23:00:00+02:00")) << zoned;
    QTest::addRow("year as a number") << SourceID::music << withDate(2004) << zoned;
    // Year 0000 and a missing date both have to end as an absent year, so that 0 is not shown as
    // one.
    Track noYear = quirkyTrack();
    noYear.year.reset();
    QTest::addRow("year 0000") << SourceID::music << withDate(QStringLiteral("0000-01-01")) << noYear;
    QTest::addRow("no date") << SourceID::music << withDate(QVariant()) << noYear;
}

void MprisTrackTest::tracks()
{
    QFETCH(SourceID, source);
    QFETCH(QVariantMap, properties);
    QFETCH(Track, expected);
    // Compares complete Tracks, so a field that should have stayed empty fails a row just like a
    // wrong one.
    QCOMPARE(mpristrack(source, properties), expected);
}

void MprisTrackTest::extremeNumbers_data()
{
    // property: a player property, or "Metadata/<key>"; field: the Track field
    // it ends in; expected: that field's value, -1 for "absent".
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("expected");

    // Such values can come from a player over the bus. Converting a double outside the target
    // range to an integer is undefined in C++, so the range has to be checked before the
    // conversion.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const qlonglong int64Max = std::numeric_limits<qlonglong>::max();
    const qlonglong int64Min = std::numeric_limits<qlonglong>::min();
    const QString trackNumber = QStringLiteral("Metadata/xesam:trackNumber");
    QTest::addRow("track number 1e300") << trackNumber << QVariant(1e300) << "trackNumber" << 0.0;
    QTest::addRow("track number -1e300") << trackNumber << QVariant(-1e300) << "trackNumber" << 0.0;
    QTest::addRow("track number NaN") << trackNumber << QVariant(nan) << "trackNumber" << 0.0;
    QTest::addRow("track number inf") << trackNumber << QVariant(inf) << "trackNumber" << 0.0;
    // Whole numbers need the check as well: cut down to an int, the largest int64 would turn into
    // -1.
    QTest::addRow("track number largest int64") << trackNumber << QVariant(int64Max) << "trackNumber" << 0.0;
    QTest::addRow("track number largest uint64")
        << trackNumber << QVariant(std::numeric_limits<qulonglong>::max()) << "trackNumber" << 0.0;
    // This row and the next mark the edge: 2147483648 no longer fits an int and gives 0, while
    // 2147483647 is kept as it is.
    QTest::addRow("track number just past int") << trackNumber << QVariant(qlonglong(2147483648LL)) << "trackNumber" << 0.0;
    QTest::addRow("track number largest int") << trackNumber << QVariant(2147483647) << "trackNumber" << 2147483647.0;
    QTest::addRow("track number negative") << trackNumber << QVariant(-3) << "trackNumber" << 0.0;
    // Text is held to the same limits as a number; the row below shows that blanks around a number
    // do no harm.
    QTest::addRow("track number as text 1e300") << trackNumber << QVariant(QStringLiteral("1e300")) << "trackNumber" << 0.0;
    QTest::addRow("track number as text") << trackNumber << QVariant(QStringLiteral(" 9 ")) << "trackNumber" << 9.0;
    QTest::addRow("disc number 1e300") << QStringLiteral("Metadata/xesam:discNumber") << QVariant(1e300) << "discNumber" << 0.0;
    QTest::addRow("disc number NaN") << QStringLiteral("Metadata/xesam:discNumber") << QVariant(nan) << "discNumber" << 0.0;
    // An impossible year ends as absent, written -1 here, and not as 0 like the counters above.
    QTest::addRow("year 1e300") << QStringLiteral("Metadata/xesam:contentCreated") << QVariant(1e300) << "year" << -1.0;
    QTest::addRow("year -1e300") << QStringLiteral("Metadata/xesam:contentCreated") << QVariant(-1e300) << "year" << -1.0;

    const QString length = QStringLiteral("Metadata/mpris:length");
    QTest::addRow("length 1e300") << length << QVariant(1e300) << "duration" << 0.0;
    QTest::addRow("length -1e300") << length << QVariant(-1e300) << "duration" << 0.0;
    QTest::addRow("length inf") << length << QVariant(inf) << "duration" << 0.0;
    // A length has the full int64 range, so this one is valid: 9223372036854775807 microseconds
    // divided by a million. The largest uint64 in the next row is beyond it and gives 0.
    QTest::addRow("length largest int64") << length << QVariant(int64Max) << "duration" << 9223372036854.775807;
    QTest::addRow("length largest uint64")
        << length << QVariant(std::numeric_limits<qulonglong>::max()) << "duration" << 0.0;
    QTest::addRow("length negative") << length << QVariant(qlonglong(-5000000)) << "duration" << 0.0;
    // An ordinary long recording must not fall victim to the limits: 36000000000 microseconds is
    // more than an int holds, and it is 36000 s.
    QTest::addRow("length ten hours") << length << QVariant(qlonglong(36000000000LL)) << "duration" << 36000.0;
    // A position that makes no sense becomes 0, the start of the track, and leaves the other
    // fields alone.
    QTest::addRow("position 1e300") << QStringLiteral("Position") << QVariant(1e300) << "position" << 0.0;
    QTest::addRow("position smallest int64") << QStringLiteral("Position") << QVariant(int64Min) << "position" << 0.0;
    QTest::addRow("position NaN") << QStringLiteral("Position") << QVariant(nan) << "position" << 0.0;

    // Volume is treated differently from the counters: a finite value that is too large or too
    // small is moved to the nearest limit, 100 or 0. NaN and infinity say nothing about loudness
    // and leave the volume absent.
    QTest::addRow("volume 1e300") << QStringLiteral("Volume") << QVariant(1e300) << "volume" << 100.0;
    QTest::addRow("volume -1e300") << QStringLiteral("Volume") << QVariant(-1e300) << "volume" << 0.0;
    QTest::addRow("volume NaN") << QStringLiteral("Volume") << QVariant(nan) << "volume" << -1.0;
    QTest::addRow("volume -inf") << QStringLiteral("Volume") << QVariant(-inf) << "volume" << -1.0;
    QTest::addRow("volume largest int64") << QStringLiteral("Volume") << QVariant(int64Max) << "volume" << 100.0;
    QTest::addRow("volume as text") << QStringLiteral("Volume") << QVariant(QStringLiteral("0.25")) << "volume" << 25.0;
}

void MprisTrackTest::extremeNumbers()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QFETCH(double, expected);

    // Sensible values that the row then overwrites one at a time. Apart from the year, which has
    // no base value, the expected results differ from these, so a row cannot pass because its
    // value was ignored.
    QVariantMap meta{{QStringLiteral("xesam:title"), QStringLiteral("Tone")},
                     {QStringLiteral("xesam:trackNumber"), 4},
                     {QStringLiteral("xesam:discNumber"), 1},
                     {QStringLiteral("mpris:length"), qlonglong(215000000)}};
    QVariantMap props{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                      {QStringLiteral("Position"), qlonglong(1000000)},
                      {QStringLiteral("Volume"), 0.5}};
    // The prefix "Metadata/" is nine characters long, and mid(9) leaves the key behind it.
    if (property.startsWith(QLatin1String("Metadata/")))
        meta.insert(property.mid(9), value);
    else
        props.insert(property, value);
    // Inserted after the change, because the property map keeps a copy of the metadata as it is at
    // this moment.
    props.insert(QStringLiteral("Metadata"), meta);

    const Track t = mpristrack(SourceID::music, props);
    // Turns the fields into doubles under their names, so one column can hold the expected value
    // whatever its type; absent year and volume become -1.
    const QMap<QString, double> fields{{"trackNumber", t.trackNumber},
                                       {"discNumber", t.discNumber},
                                       {"year", t.year.value_or(-1)},
                                       {"duration", t.duration},
                                       {"position", t.position},
                                       {"volume", t.volume.value_or(-1)}};
    // A name not in the map would read as 0.0, which many rows expect, so the names in the table
    // must match the ones above exactly.
    QCOMPARE(fields.value(field), expected);
    QCOMPARE(t.title, QStringLiteral("Tone")); // the rest still reads
}

void MprisTrackTest::trackIdNamesTheTrack()
{
    // mpv reuses "/0" for whatever plays first: the id must differ per track.
    const QVariantMap a{{QStringLiteral("mpris:trackid"), QStringLiteral("/0")},
                        {QStringLiteral("xesam:url"), QStringLiteral("file:///m/a.flac")}};
    QVariantMap b = a;
    // Both maps share the track id and differ in the address alone, so the address has to be part
    // of the result.
    b.insert(QStringLiteral("xesam:url"), QStringLiteral("file:///m/b.flac"));
    QVERIFY(Mpris::trackId(a) != Mpris::trackId(b));
    // MPRIS reserves this path for "no track". It gives an empty id, the same as metadata without
    // one.
    QCOMPARE(Mpris::trackId({{QStringLiteral("mpris:trackid"), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")}}),
             QString());
    QCOMPARE(Mpris::trackId({}), QString());
}

void MprisTrackTest::busNames_data()
{
    QTest::addColumn<SourceID>("source");
    QTest::addColumn<QString>("musicPlayer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    // Deliberately unsorted, with traps: names of no player, "vlcx", which merely begins like
    // "vlc", and the bare prefix with no player name behind it.
    const QStringList bus{":1.4", "org.freedesktop.DBus", "org.mpris.MediaPlayer2.spotify.instance99",
                          "org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.spotify", "org.mpris.MediaPlayer2.mpv",
                          "org.mpris.MediaPlayer2.vlcx", "org.mpris.MediaPlayer2.vlc.instance7", "org.mpris.MediaPlayer2."};
    // The instance stands first on the bus, but the plain name has to lead the result.
    QTest::addRow("spotify and its instance") << SourceID::spotify << "" << bus
        << QStringList{"org.mpris.MediaPlayer2.spotify", "org.mpris.MediaPlayer2.spotify.instance99"};
    // Both Spotify names and the bare prefix are left out. Plain names come sorted and instances
    // follow after them: simple sorting would have put "vlc.instance7" before "vlcx".
    QTest::addRow("music: every other player") << SourceID::music << "" << bus
        << QStringList{"org.mpris.MediaPlayer2.mpv", "org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.vlcx",
                       "org.mpris.MediaPlayer2.vlc.instance7"};
    // "vlc" matches its own name or that name followed by a dot and an instance, which keeps
    // "vlcx" out.
    QTest::addRow("music: chosen player and its instance") << SourceID::music << "vlc" << bus
        << QStringList{"org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.vlc.instance7"};
    // The setting may hold the full bus name, and the blank in front of it is ignored.
    QTest::addRow("music: chosen by full name") << SourceID::music << " org.mpris.MediaPlayer2.mpv" << bus
        << QStringList{"org.mpris.MediaPlayer2.mpv"};
    // A chosen player that is absent gives an empty list; another player does not step in for it.
    QTest::addRow("music: chosen, absent") << SourceID::music << "rhythmbox" << bus << QStringList{};
    QTest::addRow("nothing on the bus") << SourceID::spotify << "" << QStringList{":1.1"} << QStringList{};
}

void MprisTrackTest::busNames()
{
    QFETCH(SourceID, source);
    QFETCH(QString, musicPlayer);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QCOMPARE(MprisPlayer::playerNames(source, musicPlayer, names), expected);
}

void MprisTrackTest::commands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::optional<int>>("value");
    QTest::addColumn<int>("kind"); // -1: refused
    // 0 where the action takes no value or is refused.
    QTest::addColumn<int>("commandValue");
    QTest::addColumn<QString>("error");
    using K = PlayerCommand::Kind;
    const std::optional<int> none;
    QTest::addRow("next") << "next" << none << int(K::next) << 0 << "";
    QTest::addRow("playpause") << "playpause" << none << int(K::playPause) << 0 << "";
    // A value that the action has no use for is dropped and not refused, so the command equals one
    // given without it.
    QTest::addRow("play ignores value") << "play" << std::optional<int>(5) << int(K::play) << 0 << "";
    QTest::addRow("pause") << "pause" << none << int(K::pause) << 0 << "";
    QTest::addRow("prev") << "prev" << none << int(K::previous) << 0 << "";
    QTest::addRow("previous") << "previous" << none << int(K::previous) << 0 << "";
    // Volumes are brought into 0..100 while parsing, so 150 becomes 100 and -5 becomes 0.
    QTest::addRow("volume 150") << "volume" << std::optional<int>(150) << int(K::volume) << 100 << "";
    QTest::addRow("volume -5") << "volume" << std::optional<int>(-5) << int(K::volume) << 0 << "";
    QTest::addRow("volume 40") << "volume" << std::optional<int>(40) << int(K::volume) << 40 << "";
    // A target before the start becomes 0. The end of the track is not considered at this stage,
    // as parse is given no length.
    QTest::addRow("seek -3") << "seek" << std::optional<int>(-3) << int(K::seekTo) << 0 << "";
    QTest::addRow("seek 90") << "seek" << std::optional<int>(90) << int(K::seekTo) << 90 << "";
    // A distance may be negative, so unlike "seek" it is left as it is.
    QTest::addRow("seekby -10") << "seekby" << std::optional<int>(-10) << int(K::seekBy) << -10 << "";
    // Where a value is required, its absence is an error that says what to supply; it is not
    // filled in with 0, which would mute the player or jump to the start.
    QTest::addRow("volume without value") << "volume" << none << -1 << 0 << "volume needs value=0..100";
    QTest::addRow("seek without value") << "seek" << none << -1 << 0 << "seek needs value=seconds";
    QTest::addRow("seekby without value") << "seekby" << none << -1 << 0 << "seekby needs value=seconds";
    QTest::addRow("stop") << "stop" << none << -1 << 0 << "unknown action";
    // Action words are matched with their case: "previous" is accepted above, while "Previous" and
    // "PLAY" are unknown.
    QTest::addRow("Previous") << "Previous" << none << -1 << 0 << "unknown action";
    QTest::addRow("PLAY") << "PLAY" << none << -1 << 0 << "unknown action";
    QTest::addRow("empty") << "" << none << -1 << 0 << "unknown action";
}

void MprisTrackTest::commands()
{
    QFETCH(QString, action);
    QFETCH(std::optional<int>, value);
    QFETCH(int, kind);
    QFETCH(int, commandValue);
    QFETCH(QString, error);
    const auto parsed = PlayerCommand::parse(action, value);
    if (kind < 0) {
        // parse returns either a command or an error text. std::get throws if the other one is
        // there, so an action wrongly accepted fails the row at this line.
        QCOMPARE(std::get<QString>(parsed), error);
        return;
    }
    // The outer parentheses are needed: the comma inside the braces would otherwise split the
    // macro's arguments.
    QCOMPARE(std::get<PlayerCommand>(parsed), (PlayerCommand{PlayerCommand::Kind(kind), commandValue}));
}

QTEST_GUILESS_MAIN(MprisTrackTest)
#include "tst_mpristrack.moc"
