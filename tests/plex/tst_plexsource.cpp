// PlexSource's rules without a network: the server address, reading a
// sessions answer, the artwork address and the position clock.

#include "manualclock.h"
#include "plexsource.h"
#include "support/statewords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// Device and platform are the same for each player built here, so in the filter rows it is the
// title or product that tells two players apart.
QJsonObject player(const QString &state, const QString &title = QStringLiteral("Kitchen"),
                   const QString &product = QStringLiteral("Plexamp"))
{
    return QJsonObject{{QStringLiteral("state"), state},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("product"), product},
                       {QStringLiteral("device"), QStringLiteral("iPhone")},
                       {QStringLiteral("platform"), QStringLiteral("iOS")}};
}

// Derives the ratingKey from the title, so sessions with different titles get different ids: "A"
// becomes "A-key". There is no viewOffset, duration or thumb; a row that needs one has to add it.
QJsonObject session(const QString &type, const QString &title, const QJsonObject &playerObject)
{
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("ratingKey"), title + QStringLiteral("-key")},
                       {QStringLiteral("Player"), playerObject}};
}

// Wraps the sessions in the MediaContainer/Metadata nesting that readSessions expects and
// serialises them, so the tests go through the real JSON parsing instead of handing over ready
// objects.
QByteArray answer(const QJsonArray &sessions)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("MediaContainer"),
                                      QJsonObject{{QStringLiteral("size"), sessions.size()},
                                                  {QStringLiteral("Metadata"), sessions}}}})
        .toJson();
}

// As a Plex Media Server sends it for one Plexamp session, trimmed of fields
// that are not read.
const QByteArray recordedMusicSession = R"({"MediaContainer":{"size":1,"Metadata":[{
  "addedAt":1690000000,"duration":245000,"grandparentKey":"/library/metadata/100","grandparentRatingKey":"100",
  "grandparentThumb":"/library/metadata/100/thumb/1690000001","grandparentTitle":"The Band",
  "index":4,"key":"/library/metadata/102","librarySectionID":"3",
  "originalTitle":"Guest Singer","parentIndex":2,"parentKey":"/library/metadata/101",
  "parentRatingKey":"101","parentThumb":"/library/metadata/101/thumb/1690000002",
  "parentTitle":"Second Album","parentYear":2019,"ratingKey":"102",
  "thumb":"/library/metadata/101/thumb/1690000002?width=300&url=%2Fx","title":"Fourth Song",
  "type":"track","viewOffset":61500,"year":2021,
  "Genre":[{"id":1,"tag":"Indie Rock"},{"id":2,"tag":"Pop"}],
  "Media":[{"audioCodec":"flac","bitrate":1411,"duration":245000}],
  "User":{"id":"1","title":"someone"},
  "Player":{"address":"192.168.1.30","device":"iPhone","machineIdentifier":"abc","model":"14",
            "platform":"iOS","platformVersion":"17.2","product":"Plexamp","profile":"Plexamp",
            "state":"playing","title":"Living Room Speaker","local":true},
  "Session":{"id":"s1","bandwidth":1500,"location":"lan"}}]}})";
} // namespace

// Qt Test runs the private slots and pairs each test with its rows by name: sessionsAddress_data
// feeds sessionsAddress, so renaming one without the other loses the rows. Address building,
// reading and artwork are checked through static PlexSource functions. The clock and polling tests
// each make their own PlexSource with a ManualClock, so no state passes from one test to another.
class PlexSourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sessionsAddress_data();
    void sessionsAddress();
    void recordedSessionFillsTheTrack();
    void sessionChoice_data();
    void sessionChoice();
    void fieldFallbacks_data();
    void fieldFallbacks();
    void artworkAddress_data();
    void artworkAddress();
    void positionClock_data();
    void positionClock();
    void settingsErrorsDeliverAtOnceAndKeepTheClock();
};

// Rules held by the rows: a missing scheme becomes http, an http address without a port gets
// 32400, https keeps its own default, the path gives way to /status/sessions and the query
// survives. Without a usable host the result is an empty optional.
void PlexSourceTest::sessionsAddress_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("address"); // empty: invalid

    QTest::addRow("bare IPv4 gets http and 32400") << "192.168.1.20" << "http://192.168.1.20:32400/status/sessions";
    QTest::addRow("https keeps its default port") << "https://192.168.1.20/" << "https://192.168.1.20/status/sessions";
    QTest::addRow("explicit port and trailing slashes") << "http://192.168.1.20:1234///"
                                                        << "http://192.168.1.20:1234/status/sessions";
    QTest::addRow("blanks and line breaks trimmed") << "  plex.local \r\n" << "http://plex.local:32400/status/sessions";
    QTest::addRow("host with port, no scheme") << "plex.local:32401" << "http://plex.local:32401/status/sessions";
    QTest::addRow("path replaced") << "http://plex.local/web/index.html" << "http://plex.local:32400/status/sessions";
    QTest::addRow("query kept") << "plex.local:32400?X-Plex-Language=en"
                                << "http://plex.local:32400/status/sessions?X-Plex-Language=en";
    // The colons inside the brackets belong to the host. They must not be taken for a port, or
    // 32400 would not be added.
    QTest::addRow("IPv6 literal") << "http://[::1]" << "http://[::1]:32400/status/sessions";
    QTest::addRow("scheme other than http gets no port") << "HTTPS://plex.local"
                                                         << "https://plex.local/status/sessions";
    // The slashes here belong to the scheme and no host follows them, so there is nothing to add a
    // port or path to.
    QTest::addRow("scheme alone") << "http://" << "";
    QTest::addRow("only slashes") << "///" << "";
    QTest::addRow("blank") << "   " << "";
    QTest::addRow("not a port") << "plex.local:abc" << "";
    QTest::addRow("space in host") << "plex local" << "";
    // This parses as a well-formed URL, so checking validity alone would accept it; the host has
    // to be checked as well.
    QTest::addRow("file address has no host") << "file:///etc/passwd" << "";
}

void PlexSourceTest::sessionsAddress()
{
    QFETCH(QString, server);
    QFETCH(QString, address);
    const std::optional<QUrl> url = PlexSource::sessionsAddress(server);
    if (address.isEmpty()) {
        // The message expression can be evaluated even when the check passes, so it tests the
        // optional before dereferencing it.
        QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        return;
    }
    QVERIFY(url);
    // Compared fully encoded, so that a percent escape that was decoded or added on the way shows
    // up as a difference.
    QCOMPARE(url->toString(QUrl::FullyEncoded), address);
}

void PlexSourceTest::recordedSessionFillsTheTrack()
{
    // An empty filter lets sessions through whatever their player is called.
    Track t = PlexSource::readSessions(recordedMusicSession, QString());
    // Starts from the same empty Plex track, so the assignments below name just the fields this
    // answer is expected to change.
    Track expected = Track::empty(SourceID::plex);
    expected.state = PlayState::playing;
    expected.title = QStringLiteral("Fourth Song");
    // originalTitle, the performer of this one track, wins over grandparentTitle, which still
    // supplies the album artist below.
    expected.artist = QStringLiteral("Guest Singer");
    expected.album = QStringLiteral("Second Album");
    expected.albumArtist = QStringLiteral("The Band");
    // The first entry of the Genre list is used; "Pop" is ignored.
    expected.genre = QStringLiteral("Indie Rock");
    // The album's parentYear, 2019, wins over the track's own year, 2021.
    expected.year = 2019;
    // The server counts in milliseconds and Track in seconds: 245000 becomes 245, and the
    // viewOffset of 61500 becomes 61.5.
    expected.duration = 245;
    expected.position = 61.5;
    expected.id = QStringLiteral("102");
    expected.zone = QStringLiteral("Living Room Speaker");
    expected.trackNumber = 4;
    expected.discNumber = 2;
    // The key is "plex:" followed by the thumb path exactly as received, query included. The %2F
    // stays encoded, because addArtwork later builds the address from this text.
    expected.artworkKey = QStringLiteral("plex:/library/metadata/101/thumb/1690000002?width=300&url=%2Fx");
    QCOMPARE(t, expected);

    // Called after the comparison above, since it fills in artwork fields that the expected track
    // does not have. The sessions address supplies scheme, host and port; its path is replaced by
    // the one in the artwork key.
    PlexSource::addArtwork(t, QUrl(QStringLiteral("http://192.168.1.20:32400/status/sessions")), QStringLiteral("tok"));
    QVERIFY(t.artworkURL);
    QCOMPARE(t.artworkURL->toString(QUrl::FullyEncoded),
             QStringLiteral("http://192.168.1.20:32400/library/metadata/101/thumb/1690000002?width=300&url=%2Fx"));
}

// The choice these rows pin down: drop whatever is not a track, then whatever fails the filter,
// then take the first playing or buffering session, else the first paused one, else the first
// left. With none left the track is stopped and untitled, and that is not an error.
void PlexSourceTest::sessionChoice_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("title"); // of the chosen session; empty: none
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("error");

    const QString track = QStringLiteral("track");
    // B comes second in the list but still wins over the paused A, so state ranks before list
    // order. Its "buffering" is reported as playing.
    QTest::addRow("paused then buffering: buffering wins, as playing")
        << answer({session(track, "A", player("paused")), session(track, "B", player("buffering"))}) << QString()
        << "B" << "playing" << QString();
    // The type is checked before the state; otherwise the playing episode would hide the paused
    // song.
    QTest::addRow("video playing next to a paused track")
        << answer({session(QStringLiteral("episode"), "Show", player("playing")), session(track, "Song", player("paused"))})
        << QString() << "Song" << "paused" << QString();
    QTest::addRow("only video: nothing playing")
        << answer({session(QStringLiteral("movie"), "Film", player("playing"))}) << QString() << QString() << "stopped"
        << QString();
    QTest::addRow("first playing in list order")
        << answer({session(track, "A", player("playing")), session(track, "B", player("playing"))}) << QString() << "A"
        << "playing" << QString();
    QTest::addRow("no playing or paused: the first, stopped")
        << answer({session(track, "A", player("stopped")), session(track, "B", player("idle"))}) << QString() << "A"
        << "stopped" << QString();
    // A is playing and would win without a filter. Filtering comes first, so the paused B is
    // chosen.
    QTest::addRow("filter matches the product")
        << answer({session(track, "A", player("playing", "Desk", "Plex Web")),
                   session(track, "B", player("paused", "Den", "Plexamp"))})
        << "plexamp" << "B" << "paused" << QString();
    // "  Living Room " becomes "living room", which is found inside "living room speaker", so part
    // of a title is enough. Rows such as "kitchen" against "Kitchen" show that the player's side
    // is compared without regard to case too.
    QTest::addRow("filter is trimmed and lowercased")
        << answer({session(track, "A", player("playing", "Desk", "Plex Web")),
                   session(track, "B", player("playing", "living room speaker", "Plex Web"))})
        << "  Living Room " << "B" << "playing" << QString();
    // A filter without a match does not fall back to the other sessions: A is playing, yet nothing
    // is reported.
    QTest::addRow("filter matching nobody")
        << answer({session(track, "A", player("playing"))}) << "bedroom" << QString() << "stopped" << QString();
    QJsonObject noPlayer = session(track, "A", {});
    // session() has already stored an empty Player object. Removing the key tests an absent
    // player, not an empty one.
    noPlayer.remove(QStringLiteral("Player"));
    QTest::addRow("session without a player never matches a filter")
        << answer({noPlayer, session(track, "B", player("paused", "Kitchen"))}) << "kitchen" << "B" << "paused"
        << QString();
    // Without a player there is no state to read, so the track counts as stopped but can still be
    // chosen when no filter is set.
    QTest::addRow("session without a player, no filter") << answer({noPlayer}) << QString() << "A" << "stopped"
                                                          << QString();
    // Written as raw JSON because the list mixes a number, a string and null with one real
    // session; the bad entries must not spoil the good one.
    QTest::addRow("entries that are not objects are skipped")
        << QByteArray(R"({"MediaContainer":{"Metadata":[1,"x",null,{"type":"track","title":"A","Player":{"state":"playing"}}]}})")
        << QString() << "A" << "playing" << QString();
    // A missing Metadata list means that nobody is playing, which is a normal answer and not an
    // error.
    QTest::addRow("empty container") << QByteArray(R"({"MediaContainer":{"size":0}})") << QString() << QString()
                                     << "stopped" << QString();
    QTest::addRow("Metadata of another shape")
        << QByteArray(R"({"MediaContainer":{"Metadata":{"type":"track"}}})") << QString() << QString() << "stopped"
        << QString();
    // Expected when the body is not a JSON object or has no MediaContainer object. Odd content
    // inside a proper MediaContainer, as in the two rows above, gives an empty stopped track
    // without an error.
    const QString unexpected = QStringLiteral("Unexpected answer from the Plex server");
    QTest::addRow("not JSON") << QByteArray("<html>Welcome</html>") << QString() << QString() << "stopped" << unexpected;
    QTest::addRow("empty body") << QByteArray() << QString() << QString() << "stopped" << unexpected;
    QTest::addRow("a list") << QByteArray("[]") << QString() << QString() << "stopped" << unexpected;
    QTest::addRow("no MediaContainer") << QByteArray(R"({"errors":[]})") << QString() << QString() << "stopped"
                                       << unexpected;
    QTest::addRow("MediaContainer not an object") << QByteArray(R"({"MediaContainer":[]})") << QString() << QString()
                                                  << "stopped" << unexpected;
}

void PlexSourceTest::sessionChoice()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, filter);
    QFETCH(QString, title);
    QFETCH(QString, state);
    QFETCH(QString, error);
    const Track t = PlexSource::readSessions(body, filter);
    // Holds for the error rows too: a failed reading still says which source it came from.
    QCOMPARE(t.source, std::optional(SourceID::plex));
    QCOMPARE(t.title, title);
    QCOMPARE(stateWord(t.state), state);
    QCOMPARE(t.error.value_or(QString()), error);
    // value_or above makes an error with empty text look like no error at all, so whether one is
    // set is checked separately.
    QCOMPARE(t.error.has_value(), !error.isEmpty());
}

// Each row's JSON goes into one playing track session, and a single Track field is then compared.
// An invalid QVariant as the value means that the field is expected to be absent.
void PlexSourceTest::fieldFallbacks_data()
{
    QTest::addColumn<QByteArray>("fields"); // merged into one playing track session
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    QTest::addRow("artist from grandparentTitle when originalTitle is empty")
        << QByteArray(R"({"originalTitle":"","grandparentTitle":"Band"})") << "artist" << QVariant("Band");
    QTest::addRow("artist from grandparentTitle when originalTitle is not text")
        << QByteArray(R"({"originalTitle":7,"grandparentTitle":"Band"})") << "artist" << QVariant("Band");
    QTest::addRow("year from year when parentYear is missing") << QByteArray(R"({"year":2001})") << "year"
                                                               << QVariant(2001);
    // 1999.5 is not a whole number, so parentYear counts as missing and year is asked next.
    QTest::addRow("year from year when parentYear is not whole") << QByteArray(R"({"parentYear":1999.5,"year":2001})")
                                                                 << "year" << QVariant(2001);
    // Zero is a whole number, so parentYear is taken and the year 2001 is not consulted; the 0 is
    // then reported as no year. This differs from the fractional and oversized values, which do
    // fall back.
    QTest::addRow("year 0 is absent") << QByteArray(R"({"parentYear":0,"year":2001})") << "year" << QVariant();
    QTest::addRow("year as text is absent") << QByteArray(R"({"parentYear":"2019"})") << "year" << QVariant();
    // A ratingKey is accepted as text only. The number 102 is not converted, so the id comes from
    // key, path and all.
    QTest::addRow("id from key when ratingKey is a number")
        << QByteArray(R"({"ratingKey":102,"key":"/library/metadata/102"})") << "id" << QVariant("/library/metadata/102");
    QTest::addRow("no id") << QByteArray(R"({"ratingKey":null})") << "id" << QVariant(QString());
    QTest::addRow("track number not whole") << QByteArray(R"({"index":3.5})") << "trackNumber" << QVariant(0);
    // Converting a double outside the range of int is undefined behaviour in C++, so the range has
    // to be checked before the conversion. The next row does the same for the lower end.
    QTest::addRow("track number huge") << QByteArray(R"({"index":1e300})") << "trackNumber" << QVariant(0);
    QTest::addRow("track number huge negative") << QByteArray(R"({"index":-1e300})") << "trackNumber" << QVariant(0);
    QTest::addRow("disc number") << QByteArray(R"({"parentIndex":3})") << "discNumber" << QVariant(3);
    // 2147483648 is one more than the largest 32-bit int, so this tests the exact edge of the
    // range.
    QTest::addRow("disc number beyond an int") << QByteArray(R"({"parentIndex":2147483648})") << "discNumber" << QVariant(0);
    // This value fits a 64-bit integer, so a check against that wider range would let it through.
    // It must fit an int to count as a year.
    QTest::addRow("year beyond an int falls back")
        << QByteArray(R"({"parentYear":9223372036854775807,"year":2001})") << "year" << QVariant(2001);
    QTest::addRow("duration negative is 0") << QByteArray(R"({"duration":-5000})") << "duration" << QVariant(0.0);
    // Seconds are kept as a double, so there is no integer limit here: 1e300 milliseconds is
    // simply divided by 1000.
    QTest::addRow("duration 1e300") << QByteArray(R"({"duration":1e300})") << "duration" << QVariant(1e297);
    QTest::addRow("offset negative is 0") << QByteArray(R"({"viewOffset":-5000})") << "position" << QVariant(0.0);
    QTest::addRow("offset 1e300") << QByteArray(R"({"viewOffset":1e300})") << "position" << QVariant(1e297);
    QTest::addRow("duration as text is 0") << QByteArray(R"({"duration":"245000"})") << "duration" << QVariant(0.0);
    QTest::addRow("genre list empty") << QByteArray(R"({"Genre":[]})") << "genre" << QVariant(QString());
    QTest::addRow("genre of another shape") << QByteArray(R"({"Genre":{"tag":"Rock"}})") << "genre"
                                            << QVariant(QString());
    // A thumb counts only when it is text starting with "/", a path on the server. A full address
    // is passed over and the next candidate is tried.
    QTest::addRow("thumb not starting with / gives way to parentThumb")
        << QByteArray(R"({"thumb":"http://elsewhere/x.jpg","parentThumb":"/library/metadata/5/thumb/1"})")
        << "artworkKey" << QVariant("plex:/library/metadata/5/thumb/1");
    // Shows the whole order: thumb is a number, parentThumb is empty, so grandparentThumb is used.
    QTest::addRow("grandparentThumb last")
        << QByteArray(R"({"thumb":5,"parentThumb":"","grandparentThumb":"/library/metadata/4/thumb/2"})")
        << "artworkKey" << QVariant("plex:/library/metadata/4/thumb/2");
    QTest::addRow("no thumb") << QByteArray(R"({"thumb":"x"})") << "artworkKey" << QVariant(QString());
    // An unknown state does not remove the session; it is the only one, so it is still chosen and
    // reads as stopped.
    QTest::addRow("player state unknown is stopped")
        << QByteArray(R"({"Player":{"state":"error","title":"Desk"}})") << "state" << QVariant("stopped");
    QTest::addRow("zone is the player title") << QByteArray(R"({"Player":{"state":"paused","title":"Desk"}})")
                                              << "zone" << QVariant("Desk");
}

void PlexSourceTest::fieldFallbacks()
{
    QFETCH(QByteArray, fields);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QJsonObject s = session(QStringLiteral("track"), QStringLiteral("T"), player(QStringLiteral("playing")));
    // session() sets the id "T-key", which would hide the fallback to key and the row without an
    // id.
    s.remove(QStringLiteral("ratingKey"));
    const QJsonObject extra = QJsonDocument::fromJson(fields).object();
    // insert replaces a key that is already there, so a row with a Player swaps the whole player
    // object instead of merging into it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    const Track t = PlexSource::readSessions(answer({s}), QString());

    // A row that names a new field needs its own branch here; without one it ends in QFAIL instead
    // of passing unchecked.
    if (field == QLatin1String("artist"))
        QCOMPARE(t.artist, value.toString());
    else if (field == QLatin1String("year"))
        QCOMPARE(t.year.has_value() ? QVariant(*t.year) : QVariant(), value);
    else if (field == QLatin1String("id"))
        QCOMPARE(t.id, value.toString());
    else if (field == QLatin1String("trackNumber"))
        QCOMPARE(t.trackNumber, value.toInt());
    else if (field == QLatin1String("discNumber"))
        QCOMPARE(t.discNumber, value.toInt());
    else if (field == QLatin1String("duration"))
        QCOMPARE(t.duration, value.toDouble());
    else if (field == QLatin1String("position"))
        QCOMPARE(t.position, value.toDouble());
    else if (field == QLatin1String("genre"))
        QCOMPARE(t.genre, value.toString());
    else if (field == QLatin1String("artworkKey"))
        QCOMPARE(t.artworkKey, value.toString());
    else if (field == QLatin1String("state"))
        QCOMPARE(stateWord(t.state), value.toString());
    else if (field == QLatin1String("zone"))
        QCOMPARE(t.zone, value.toString());
    else
        QFAIL("unknown field");
}

// The server gives scheme, host and port, while path and query come from the artwork key.
void PlexSourceTest::artworkAddress_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("artworkKey");
    QTest::addColumn<QString>("address"); // empty: none

    QTest::addRow("thumb with a query") << "192.168.1.20" << "plex:/library/metadata/7/thumb/99?x=1"
                                        << "http://192.168.1.20:32400/library/metadata/7/thumb/99?x=1";
    // The server's "a=b" is replaced by the key's query, and %2F must stay encoded: decoded, the
    // nested url value would no longer be the text that was received.
    QTest::addRow("encoded query kept as it is") << "https://plex.example:8443?a=b"
                                                 << "plex:/photo/:/transcode?url=%2Flibrary%2F7&w=300&h=300"
                                                 << "https://plex.example:8443/photo/:/transcode?url=%2Flibrary%2F7&w=300&h=300";
    // The server's query must not leak into the artwork address, even when the key has none to
    // replace it.
    QTest::addRow("no query: the server's query is dropped") << "plex.local?X-Plex-Token=secret"
                                                             << "plex:/library/metadata/7/thumb/99"
                                                             << "http://plex.local:32400/library/metadata/7/thumb/99";
    // Everything after the first question mark is query: the path is "/a/b" and the query "c=d?e",
    // where the second mark is ordinary text.
    QTest::addRow("splits at the first question mark") << "plex.local" << "plex:/a/b?c=d?e"
                                                       << "http://plex.local:32400/a/b?c=d?e";
    QTest::addRow("no artwork key") << "plex.local" << "" << "";
}

void PlexSourceTest::artworkAddress()
{
    QFETCH(QString, server);
    QFETCH(QString, artworkKey);
    QFETCH(QString, address);
    Track t = Track::empty(SourceID::plex);
    t.artworkKey = artworkKey;
    // The optional is dereferenced without a check, so each row needs a server that
    // sessionsAddress accepts.
    PlexSource::addArtwork(t, *PlexSource::sessionsAddress(server), QStringLiteral("the-token"));
    if (address.isEmpty()) {
        // Without a key neither address nor headers are set, so no headers are left without an
        // address to go with.
        QVERIFY(!t.artworkURL);
        QVERIFY(t.artworkHeaders.isEmpty());
        return;
    }
    QVERIFY(t.artworkURL);
    QCOMPARE(t.artworkURL->toString(QUrl::FullyEncoded), address);
    // The token travels in a header, and the address compared above does not contain it. The whole
    // map is compared, so an extra header would fail as well.
    QCOMPARE(t.artworkHeaders, (QMap<QString, QString>{{QStringLiteral("X-Plex-Token"), QStringLiteral("the-token")},
                                                       {QStringLiteral("Accept"), QStringLiteral("image/*")}}));
}

namespace {
// One answer at a time: seconds since the previous one, then what the server says.
struct Answer {
    // Counted from the previous answer, not from the start; 0 means two answers at the same
    // moment.
    double after;
    QString state;
    // An empty id stands for a track that cannot be recognised in the next answer.
    QString id;
    // The server's own position in seconds, before the clock corrects it.
    double raw;
    // 0 means the length is unknown, and then the position is not capped.
    double duration;
    double reported; // expected position; < 0: clock cleared
};
} // namespace
// addColumn and QFETCH carry the list through Qt's meta-type system, which has to know the type.
// The macro belongs at global scope, hence after the unnamed namespace closes.
Q_DECLARE_METATYPE(QList<Answer>)

void PlexSourceTest::positionClock_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    const QString p = QStringLiteral("playing");
    const QString z = QStringLiteral("paused");
    const QString s = QStringLiteral("stopped");
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");

    // From 100, 1.5 s of play gives 101.5 while the server still says 100. At the next answer the
    // estimate is 103 and the server's 102 is near enough to keep it. At the last one the estimate
    // is 104.5 and 30 is far away, as after a seek, so the server's value is taken.
    QTest::addRow("server still, playing: estimate; near value: estimate; far value: server")
        << QList<Answer>{{0, p, a, 100, 300, 100}, {1.5, p, a, 100, 300, 101.5}, {1.5, p, a, 102, 300, 103},
                         {1.5, p, a, 30, 300, 30}};
    // The third answer is 2.9 s from the estimate of 103, so the estimate stays. The fourth is 108
    // against 104.5, a gap of 3.5 s, so the server wins.
    QTest::addRow("server moves within 3 s of the estimate")
        << QList<Answer>{{0, p, a, 100, 300, 100}, {1.5, p, a, 100, 300, 101.5}, {1.5, p, a, 105.9, 300, 103},
                         {1.5, p, a, 108, 300, 108}};
    // Time does not count while paused, so even after 30 s the estimate is still 50. A move to 51
    // is within the 3 s and ignored; 80 is followed.
    QTest::addRow("paused holds still until the server moves")
        << QList<Answer>{{0, z, a, 50, 300, 50}, {1.5, z, a, 50, 300, 50}, {30, z, a, 50, 300, 50},
                         {1.5, z, a, 51, 300, 50}, {1.5, z, a, 80, 300, 80}};
    // The estimate of 200.5 is cut to 200. The cap applies to the server's value as well: 250 is
    // far from the estimate and is taken, then cut to 200.
    QTest::addRow("capped at the duration")
        << QList<Answer>{{0, p, a, 199, 200, 199}, {1.5, p, a, 199, 200, 200}, {0, p, a, 250, 200, 200}};
    // The new id makes the server's 5 the new starting point, and counting goes on from there to
    // 6.5.
    QTest::addRow("another track restarts the clock")
        << QList<Answer>{{0, p, a, 100, 300, 100}, {1.5, p, b, 5, 300, 5}, {1.5, p, b, 5, 300, 6.5}};
    // The last answer repeats the raw value 100. Had the clock survived the stop, it would have
    // given an estimate ahead of 100, so exactly 100 shows a fresh start.
    QTest::addRow("stopped clears the clock")
        << QList<Answer>{{0, p, a, 100, 300, 100}, {1.5, s, a, 100, 300, -1}, {1.5, p, a, 100, 300, 100}};
    QTest::addRow("no id clears the clock")
        << QList<Answer>{{0, p, a, 100, 300, 100}, {1.5, p, QString(), 100, 300, -1}, {1.5, p, a, 100, 300, 100}};
    QTest::addRow("no duration: no cap") << QList<Answer>{{0, p, a, 1000, 0, 1000}, {2, p, a, 1000, 0, 1002}};
}

void PlexSourceTest::positionClock()
{
    QFETCH(QList<Answer>, answers);
    ManualClock time;
    PlexSource source(nullptr, &time);
    for (const Answer &answer : answers) {
        // Moves the time before applyClock runs, so the seconds in the row have passed when the
        // estimate is made.
        time.advance(answer.after);
        Track t = Track::empty(SourceID::plex);
        t.state = stateFrom(answer.state);
        t.id = answer.id;
        t.position = answer.raw;
        t.duration = answer.duration;
        source.applyClock(t);
        if (answer.reported < 0) {
            // With the clock cleared the position is not corrected, so the track keeps what the
            // server said.
            QVERIFY(!source.positionClock());
            QCOMPARE(t.position, answer.raw);
            continue;
        }
        QVERIFY(qAbs(t.position - answer.reported) < 1e-9);
        QVERIFY(source.positionClock());
        // raw keeps the server's value even when the position differs: in the capped row it is 250
        // while base is 200. The next answer can then be compared with what the server really
        // said.
        QCOMPARE(source.positionClock()->raw, answer.raw);
        // Each answer moves the starting point to the reported position and the present time, so
        // the next estimate adds just the time since this answer.
        QCOMPARE(source.positionClock()->base, t.position);
        QCOMPARE(source.positionClock()->at, time.now());
    }
}

void PlexSourceTest::settingsErrorsDeliverAtOnceAndKeepTheClock()
{
    ManualClock time;
    PlexSource source(nullptr, &time);
    Track playing = Track::empty(SourceID::plex);
    playing.state = PlayState::playing;
    playing.id = QStringLiteral("a");
    playing.position = 10;
    // Gives the source a clock to lose; without this the last check in the loop would have nothing
    // to hold on to.
    source.applyClock(playing);

    const struct {
        QString server, token, error;
    } cases[] = {
        {QString(), QStringLiteral("tok"), QStringLiteral("Add your Plex server address and token in Settings")},
        {QStringLiteral("plex.local"), QString(), QStringLiteral("Add your Plex server address and token in Settings")},
        {QStringLiteral("http://"), QStringLiteral("tok"), QStringLiteral("Invalid Plex server address")},
    };
    for (const auto &c : cases) {
        // New for each case, so a delivery from an earlier case cannot pass for this one.
        std::optional<Track> delivered;
        source.poll(c.server, c.token, QString(), [&](const Track &t) { delivered = t; });
        // No event loop has run since poll was called, so the callback must have been called
        // before poll returned.
        QVERIFY(delivered);
        // A settings error reports notRunning, unlike an unexpected answer from the server, which
        // reads as stopped.
        QCOMPARE(delivered->state, PlayState::notRunning);
        QCOMPARE(delivered->error, std::optional<QString>(c.error));
        QVERIFY(!source.inFlight());
        // The clock was set once before the loop, so it has to survive all three failed polls in a
        // row.
        QVERIFY(source.positionClock());
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PlexSourceTest)
#include "tst_plexsource.moc"
