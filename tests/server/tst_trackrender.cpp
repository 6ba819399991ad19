/*
 * Checks how a Track becomes the JSON answer, from the one-line text and ASCII folding through
 * number rounding to whole bodies compared byte for byte. trackJSON builds the object and jsonBody
 * writes it; trackShape and trackBody are the split route that must give the same bytes. Each test
 * builds its own Track and passes the time in, so no state is shared and no result depends on the
 * clock. The table-driven tests come in pairs: Qt Test runs the slot once per row of the table
 * filled by its "_data" namesake.
 */
#include "trackrender.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace TrackRender;

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// "_data" slot is tied to its test by name alone, so both must be renamed together.
class TrackRenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void line_data();
    void line();
    void fold_data();
    void fold();
    void numbers_data();
    void numbers();
    void fullTrackGolden();
    void emptyTrackHasEveryMemberAsNullOrDefault();
    void asciiRequestFoldsTextsButNotSourceOrState();
    void writerOutput();
    void shapeFilledPerRequestMatchesAFullRender_data();
    void shapeFilledPerRequestMatchesAFullRender();
};

void TrackRenderTest::line_data()
{
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("expected");
    QTest::addRow("everything") << "Queen" << "Bohemian Rhapsody" << "A Night at the Opera" << ""
                                << "Queen - Bohemian Rhapsody (A Night at the Opera)";
    QTest::addRow("no artist") << "" << "Bohemian Rhapsody" << "A Night at the Opera" << ""
                               << "Bohemian Rhapsody (A Night at the Opera)";
    // With one part missing its separator goes too: no trailing " - " here, and no brackets round
    // a lone album in the next row.
    QTest::addRow("no title") << "Queen" << "" << "" << "" << "Queen";
    QTest::addRow("only album") << "" << "" << "A Night at the Opera" << "" << "A Night at the Opera";
    // A stream title replaces the whole line; it is not joined with artist, title or album.
    QTest::addRow("stream title wins") << "Queen" << "Bohemian Rhapsody" << "Opera" << "Radio News"
                                       << "Radio News";
    QTest::addRow("empty") << "" << "" << "" << "" << "";
}

void TrackRenderTest::line()
{
    QFETCH(QString, artist);
    QFETCH(QString, title);
    QFETCH(QString, album);
    QFETCH(QString, stream);
    QFETCH(QString, expected);
    Track t = Track::empty(SourceID::music);
    t.artist = artist;
    t.title = title;
    t.album = album;
    t.streamTitle = stream;
    QCOMPARE(displayLine(t), expected);
}

void TrackRenderTest::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("umlaut") << "Motörhead" << "Motorhead";
    QTest::addRow("acute") << "Beyoncé" << "Beyonce";
    QTest::addRow("sharp s") << "Straße" << "Strasse";
    QTest::addRow("quotes and ellipsis") << "Don’t Stop…" << "Don't Stop...";
    // Unicode decomposes ½ into 1, a fraction slash (U+2044) and 2. That slash is not ASCII and
    // drops out, which leaves "12".
    QTest::addRow("fraction") << "½" << "12";
    // Text without ASCII counterparts folds to nothing, so a folded field can be empty although
    // the original was not.
    QTest::addRow("japanese") << "東京事変" << "";
    // The same letter as in "Motörhead", but spelled as a plain o followed by a combining mark;
    // both spellings must fold alike.
    QTest::addRow("combining diaeresis") << QString("Mo") + QChar(0x0308) + "tley" << "Motley";
    // The dotless ı has no Unicode decomposition, so stripping accents alone would lose it; it
    // needs a mapping of its own. The same goes for æ, œ and ø in the next row.
    QTest::addRow("turkish") << "İstanbul ışık şğç ŞĞÇ" << "Istanbul isik sgc SGC";
    QTest::addRow("ligatures") << "Æther œuvre Øre æ Œ ø" << "AEther oeuvre Ore ae OE o";
    QTest::addRow("dashes and double quotes") << "“A” – B — C" << "\"A\" - B - C";
    // The emoji takes two UTF-16 units and both must go, while the space before it stays.
    QTest::addRow("emoji dropped") << "Hi 🎵" << "Hi ";
    QTest::addRow("plain ascii kept") << "AC/DC (Live) #1" << "AC/DC (Live) #1";
}

void TrackRenderTest::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(asciiFold(text), expected);
}

void TrackRenderTest::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QByteArray>("json");
    QTest::addRow("whole") << 185.0 << 1 << QByteArray("185");
    QTest::addRow("round up") << 215.46 << 1 << QByteArray("215.5");
    // 12.04 rounds to 12.0 at one place and is then written without the trailing zero.
    QTest::addRow("round down to whole") << 12.04 << 1 << QByteArray("12");
    QTest::addRow("quarter") << 0.25 << 4 << QByteArray("0.25");
    QTest::addRow("progress over one") << 2.0 << 4 << QByteArray("2");
    // 0.125 is exact in binary, so this is a true tie: rounding to even gives 0.12, where rounding
    // half away from zero would give 0.13.
    QTest::addRow("binary half rounds like printf") << 0.125 << 2 << QByteArray("0.12");
    QTest::addRow("time stamp") << 1700000000.1234 << 3 << QByteArray("1700000000.123");
    // JSON has no way to write NaN, so it becomes 0 and the member stays a number.
    QTest::addRow("not a number") << qQNaN() << 1 << QByteArray("0");
}

// Compares the written text rather than the double, because a value can be rounded correctly and
// still print with surplus digits.
void TrackRenderTest::numbers()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(QByteArray, json);
    const QByteArray body = jsonBody(QJsonObject{{"v", decimalNumber(value, places)}});
    QCOMPARE(body, "{\"v\":" + json + "}");
}

void TrackRenderTest::fullTrackGolden()
{
    Track t = Track::empty(SourceID::music);
    t.state = PlayState::playing;
    t.title = "Bohemian Rhapsody";
    t.artist = "Queen";
    t.album = "A Night at the Opera";
    t.albumArtist = "Queen";
    t.genre = "Rock";
    t.year = 1975;
    // Duration and position are written as 354.9 and 120.1, but progress comes from the unrounded
    // values: 120.06 / 354.94 = 0.33825, written 0.3383. Dividing the rounded ones would give
    // 0.3384.
    t.duration = 354.94;
    t.position = 120.06;
    t.id = "ABC123";
    t.trackNumber = 11;
    t.trackCount = 12;
    t.discNumber = 1;
    t.playlist = "Favourites";
    t.queueIndex = 3;
    t.queueCount = 40;
    t.volume = 65;
    t.artworkKey = "music:ABC123";
    // The headers have no member in the answer; if this value leaked into the body, the byte
    // comparison below would fail.
    t.artworkHeaders.insert("X-Plex-Token", "must-not-appear");
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    const QByteArray body =
        jsonBody(trackJSON(t, false, "http://192.168.1.10:8765", QString("/artwork?id=00ff"), now));
    // Members stand in alphabetical order because QJsonObject sorts its keys. "artists" was not
    // set above and is filled from the other fields, while the unset queue_remaining shows as
    // null.
    const QByteArray golden =
        R"j({"album":"A Night at the Opera","album_artist":"Queen","artist":"Queen","artists":"Queen",)j"
        R"j("artwork_url":"http://192.168.1.10:8765/artwork?id=00ff","disc_number":1,"duration":354.9,"error":null,)j"
        R"j("genre":"Rock","id":"ABC123","playing":true,"playlist":"Favourites","position":120.1,"progress":0.3383,)j"
        R"j("queue_count":40,"queue_index":3,"queue_remaining":null,"running":true,"source":"music","state":"playing",)j"
        R"j("stream_title":"","text":"Queen - Bohemian Rhapsody (A Night at the Opera)",)j"
        R"j("text_ascii":"Queen - Bohemian Rhapsody (A Night at the Opera)","title":"Bohemian Rhapsody",)j"
        R"j("track_count":12,"track_number":11,"updated":1700000000.123,"volume":65,"year":1975,"zone":""})j";
    QCOMPARE(body, golden);
}

void TrackRenderTest::emptyTrackHasEveryMemberAsNullOrDefault()
{
    const QJsonObject o = trackJSON(Track::empty(std::nullopt), false, "http://x", std::nullopt, QDateTime());
    // The member set is fixed: missing data changes a value, never the number of keys. A new
    // member means a new count here and a new golden text above.
    QCOMPARE(o.size(), 30);
    // isNull() is false for an absent key, which reads as undefined, so this proves that the keys
    // are present and hold null.
    for (const char *key : {"year", "error", "queue_remaining", "volume", "artwork_url"})
        QVERIFY2(o.value(key).isNull(), key);
    QCOMPARE(o.value("running").toBool(), false);
    QCOMPARE(o.value("progress").toDouble(), 0.0);
}

void TrackRenderTest::asciiRequestFoldsTextsButNotSourceOrState()
{
    Track t = Track::empty(SourceID::roon);
    t.state = PlayState::playing;
    t.title = "Für Elise";
    t.artist = "Beethoven";
    t.artists = "Beethoven / Brendel";
    t.zone = "Küche";
    t.error = "Zoné";
    // A position past the end is not clamped: 200 / 100 gives a progress of 2.0.
    t.position = 200;
    t.duration = 100;
    const QJsonObject plain = trackJSON(t, false, "http://x", std::nullopt, QDateTime());
    QCOMPARE(plain.value("title").toString(), QString("Für Elise"));
    // text_ascii is folded even when the request did not ask for ASCII; the flag extends folding
    // to the other texts.
    QCOMPARE(plain.value("text_ascii").toString(), QString("Beethoven - Fur Elise"));
    QCOMPARE(plain.value("artists").toString(), QString("Beethoven / Brendel"));
    QCOMPARE(plain.value("progress").toDouble(), 2.0);
    const QJsonObject ascii = trackJSON(t, true, "http://x", std::nullopt, QDateTime());
    QCOMPARE(ascii.value("title").toString(), QString("Fur Elise"));
    QCOMPARE(ascii.value("zone").toString(), QString("Kuche"));
    QCOMPARE(ascii.value("error").toString(), QString("Zone"));
    QCOMPARE(ascii.value("text").toString(), ascii.value("text_ascii").toString());
    QCOMPARE(ascii.value("source").toString(), QString("roon"));
    QCOMPARE(ascii.value("state").toString(), QString("playing"));
}

void TrackRenderTest::writerOutput()
{
    QCOMPARE(jsonBody(QJsonObject{{"b", "a/b"}, {"a", "ü"}}), QByteArray("{\"a\":\"ü\",\"b\":\"a/b\"}"));
    // A value that is not an object is written as an empty object.
    QCOMPARE(jsonBody(QJsonValue(3)), QByteArray("{}"));
}

// The shape is rendered once per track and "updated" spliced in per request;
// the bytes must be those of a whole render at that moment, whatever the
// texts hold and however the writer puts the time.
void TrackRenderTest::shapeFilledPerRequestMatchesAFullRender_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<qint64>("msecs");
    QTest::newRow("plain, milliseconds") << "Bohemian Rhapsody" << false << qint64(1700000000123);
    // The time varies in length: this row gives 1700000000, the next 1700000000.1 and the epoch
    // just 0, so the splice cannot count on a fixed width.
    QTest::newRow("whole second") << "Bohemian Rhapsody" << false << qint64(1700000000000);
    QTest::newRow("tenths") << "Bohemian Rhapsody" << true << qint64(1700000000100);
    QTest::newRow("epoch") << "Bohemian Rhapsody" << false << qint64(0);
    // JSON escapes the quotes inside the title, so this text must not be mistaken for the real
    // member when the time is filled in.
    QTest::newRow("title that looks like the member") << "\"updated\":0,\"x\"" << false << qint64(1700000000999);
    QTest::newRow("accents, folded") << "Für \"updated\":0 Élise" << true << qint64(1765432109876);
}

void TrackRenderTest::shapeFilledPerRequestMatchesAFullRender()
{
    QFETCH(QString, title);
    QFETCH(bool, ascii);
    QFETCH(qint64, msecs);
    Track t = Track::empty(SourceID::roon);
    t.state = PlayState::playing;
    t.title = title;
    // The quoted word also appears as a value, and after the real member since "zone" sorts last.
    // Looking for the word alone could hit the wrong place.
    t.zone = "updated";
    t.volume = 40;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
    const TrackShape shape = trackShape(t, ascii, "http://h:1", QString("/artwork?id=1"));
    QCOMPARE(trackBody(shape, now), jsonBody(trackJSON(t, ascii, "http://h:1", QString("/artwork?id=1"), now)));
    // The same shape serves the next moment too.
    const QDateTime later = now.addMSecs(1);
    // One millisecond can change the length as well: in the .999 row the time goes from
    // 1700000000.999 to 1700000001. Filling the shape the first time must therefore leave it
    // unchanged.
    QCOMPARE(trackBody(shape, later), jsonBody(trackJSON(t, ascii, "http://h:1", QString("/artwork?id=1"), later)));
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TrackRenderTest)
#include "tst_trackrender.moc"
