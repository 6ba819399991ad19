/*
 * Checks how a text becomes a source, in which orders the sources are listed, and which fields of
 * a track count as a change. Functions ending in _data fill a table, and Qt Test runs the function
 * of the same name once per row. The signature is checked from three sides: its exact value, edits
 * that must leave it equal, and edits that must make it differ.
 */
#include "track.h"

#include <QTest>

class TrackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sourceFromText_data();
    void sourceFromText();
    void ordersAndNames();
    void signature();
    void signatureIgnoresWhatMovesOften();
    void signatureSeesWhatUsersNotice_data();
    void signatureSeesWhatUsersNotice();
};

void TrackTest::sourceFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: no source
    QTest::addRow("music") << "music" << int(SourceID::music);
    QTest::addRow("spotify") << "spotify" << int(SourceID::spotify);
    QTest::addRow("roon") << "roon" << int(SourceID::roon);
    QTest::addRow("plex") << "plex" << int(SourceID::plex);
    // The match is exact: neither case nor blanks are evened out, so "Music", " plex" and "roon "
    // find nothing.
    QTest::addRow("upper case") << "Music" << -1;
    QTest::addRow("leading blank") << " plex" << -1;
    QTest::addRow("trailing blank") << "roon " << -1;
    QTest::addRow("none") << "none" << -1;
    QTest::addRow("empty") << "" << -1;
}

void TrackTest::sourceFromText()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto id = Sources::fromRawValue(text);
    QCOMPARE(id ? int(*id) : -1, expected);
}

void TrackTest::ordersAndNames()
{
    QStringList declared, raw, names;
    for (SourceID id : Sources::all()) {
        declared << Sources::rawValue(id);
        names << Sources::displayName(id);
    }
    for (SourceID id : Sources::byRawValue())
        raw << Sources::rawValue(id);
    QCOMPARE(declared, QStringList({"music", "spotify", "roon", "plex"}));
    QCOMPARE(names, QStringList({"Music player", "Spotify", "Roon", "Plex"}));
    // Sorted, the list is music, plex, roon, spotify; byRawValue must give that order and not the
    // declared one.
    QStringList sorted = declared;
    sorted.sort();
    QCOMPARE(raw, sorted);
}

void TrackTest::signature()
{
    // The values go by position: source, state, seven texts, three numbers. Swapping two members
    // of the same type would still compile but compare the wrong fields.
    QCOMPARE(Track::empty(SourceID::music).changeSignature(),
             (Track::Signature{SourceID::music, PlayState::notRunning, "", "", "", "", "", "", "", 0, 0, -1}));

    Track t = Track::empty(SourceID::roon);
    t.state = PlayState::playing;
    t.title = "T";
    t.error = "E";
    t.trackNumber = 3;
    t.queueIndex = 4;
    t.queueRemaining = 5;
    QCOMPARE(t.changeSignature(), (Track::Signature{SourceID::roon, PlayState::playing, "T", "", "", "", "", "E", "", 3, 4, 5}));
    // Equal signatures must hash alike under the same seed, or a hash lookup would miss them.
    QCOMPARE(qHash(t.changeSignature(), 7), qHash(Track(t).changeSignature(), 7));

    Track minusOne = Track::empty(SourceID::roon);
    // An empty track already counts as -1 here, so setting -1 is no change.
    minusOne.queueRemaining = -1;
    QCOMPARE(minusOne.changeSignature(), Track::empty(SourceID::roon).changeSignature());

    const Track stopped = Track::stopped(SourceID::plex, "Kitchen");
    QCOMPARE(stopped.state, PlayState::stopped);
    QCOMPARE(stopped.zone, QString("Kitchen"));
    QCOMPARE(stopped.title, QString());
}

void TrackTest::signatureIgnoresWhatMovesOften()
{
    Track a = Track::empty(SourceID::spotify);
    a.state = PlayState::playing;
    a.title = "Song";
    Track b = a;
    // All of these change at once: a single one reaching the signature would break the comparison.
    b.position = 99;
    b.duration = 200;
    b.volume = 40;
    b.artworkKey = "spotify:x";
    b.artworkURL = QUrl("http://127.0.0.1/x.jpg");
    b.id = "other";
    b.year = 1999;
    b.genre = "Rock";
    b.discNumber = 2;
    b.queueCount = 9;
    QCOMPARE(b.changeSignature(), a.changeSignature());
}

void TrackTest::signatureSeesWhatUsersNotice_data()
{
    // Picks a case in the switch; a row without its case would leave both tracks equal and fail.
    QTest::addColumn<int>("change");
    QTest::addRow("error appears") << 0;
    QTest::addRow("queue index") << 1;
    QTest::addRow("state") << 2;
    QTest::addRow("stream title") << 3;
    QTest::addRow("queue remaining") << 4;
}

void TrackTest::signatureSeesWhatUsersNotice()
{
    QFETCH(int, change);
    Track a = Track::empty(SourceID::music);
    a.state = PlayState::playing;
    Track b = a;
    switch (change) {
    case 0: b.error = "Music player is not responding"; break;
    case 1: b.queueIndex = 2; break;
    case 2: b.state = PlayState::paused; break;
    case 3: b.streamTitle = "News"; break;
    case 4: b.queueRemaining = 0; break;
    }
    QVERIFY(a.changeSignature() != b.changeSignature());
}

QTEST_GUILESS_MAIN(TrackTest)
#include "tst_track.moc"
