// The play history on a clock the test moves: when a play is logged, once per
// uninterrupted play and per source and zone; what "recent" answers; the file
// across restarts, bad files and a folder that cannot be written.

#include "history.h"
#include "manualclock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The track is always the same artist and album, so tests tell entries apart by title, source and
// zone. At the default 180 s, half the track is far more than 20 s, which leaves 20 s as the time
// a play needs before it is logged.
Track playing(const QString &title, SourceID source = SourceID::spotify, const QString &zone = {}, double duration = 180)
{
    Track t = Track::empty(source);
    t.state = PlayState::playing;
    t.title = title;
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    t.zone = zone;
    t.duration = duration;
    return t;
}

// Takes the track by value, so the caller's copy keeps its own state and can be observed as
// playing again later.
Track withState(Track t, PlayState state)
{
    t.state = state;
    return t;
}

// Observes the track every 1.5 s, as the poll does, for the given seconds;
// the last observation falls exactly at the end.
void play(History &history, ManualClock &clock, const Track &track, double seconds)
{
    // The first observation comes before the clock moves, so the play begins at the caller's
    // current time. For 19.9 s there are thirteen steps of 1.5 s, up to 19.5, and then one of 0.4.
    // A second call with the same track goes on from where the clock stands.
    double done = 0;
    history.observe(track);
    while (done < seconds) {
        const double step = qMin(1.5, seconds - done);
        clock.advance(step);
        done += step;
        history.observe(track);
    }
}

// Newest first, as items() holds them, so expected lists read backwards in time.
QStringList titles(const History &history)
{
    QStringList list;
    for (const HistoryItem &item : history.items())
        list << item.title;
    return list;
}

// A file that is missing or cannot be opened reads as empty bytes, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so the two names must change together. Every test builds its own folder, clock and
// history, and nothing carries over from one to the next.
class HistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threshold_data();
    void threshold();
    void interruptedPlayStartsOver();
    void onePlayIsLoggedOnce();
    void sourcesAndZonesAreTimedApart();
    void trackWithoutTitleChangesNothing();
    void keepsTheNewest200();
    void recent_data();
    void recent();
    void survivesARestart();
    void badFileGivesAnEmptyHistoryAndIsKept_data();
    void badFileGivesAnEmptyHistoryAndIsKept();
    void unwritableFolderLosesNoEntry();
};

// The rows sit on both sides of the limit: half the duration or 20 s, whichever is less, with the
// limit itself counting as reached. A 30 s track needs 15 s. A 39 s track needs 19.5 s, while a 40
// s track needs the full 20, so 19.9 is too little. A duration of zero or below is treated as
// unknown and needs 20 s.
void HistoryTest::threshold_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("played");
    QTest::addColumn<bool>("logged");
    QTest::addRow("3 min, 19 s") << 180.0 << 19.0 << false;
    QTest::addRow("3 min, 20 s") << 180.0 << 20.0 << true;
    QTest::addRow("no duration, 19.9 s") << 0.0 << 19.9 << false;
    QTest::addRow("no duration, 20 s") << 0.0 << 20.0 << true;
    QTest::addRow("30 s track, 14.9 s") << 30.0 << 14.9 << false;
    QTest::addRow("30 s track, 15 s") << 30.0 << 15.0 << true;
    QTest::addRow("39 s track, 19.5 s") << 39.0 << 19.5 << true;
    QTest::addRow("40 s track, 19.9 s") << 40.0 << 19.9 << false;
    QTest::addRow("negative duration, 20 s") << -5.0 << 20.0 << true;
}

void HistoryTest::threshold()
{
    QFETCH(double, duration);
    QFETCH(double, played);
    QFETCH(bool, logged);
    QTemporaryDir dir;
    ManualClock clock;
    History history(dir.path(), clock);
    // Taken before play() moves the clock: an entry carries the time its play began, not the time
    // it reached the limit.
    const QDateTime start = clock.now();
    play(history, clock, playing(QStringLiteral("A"), SourceID::spotify, {}, duration), played);
    QCOMPARE(history.items().size(), logged ? 1 : 0);
    if (logged)
        QCOMPARE(history.items().first().playedAt, History::timeText(start));
}

// A pause before the limit throws away the time played so far. Two stretches of 19 s make 38 s in
// all and still log nothing, because neither reaches 20 s alone.
void HistoryTest::interruptedPlayStartsOver()
{
    QTemporaryDir dir;
    ManualClock clock;
    History history(dir.path(), clock);
    const Track a = playing(QStringLiteral("A"));
    play(history, clock, a, 19);
    // The pause must be observed, since the history learns of it only through observe(). Moving
    // the clock alone would look like 60 s of further playing.
    history.observe(withState(a, PlayState::paused));
    clock.advance(60);
    const QDateTime secondStart = clock.now();
    play(history, clock, a, 19);
    QVERIFY(history.items().isEmpty());

    // The second stretch stands at 19 s, so one more second brings it to exactly 20 and the entry
    // appears.
    clock.advance(1);
    history.observe(a);
    QCOMPARE(titles(history), QStringList{"A"});
    const HistoryItem item = history.items().first();
    QCOMPARE(item.playedAt, History::timeText(secondStart));
    // The clock starts at 22:13:20; 19 s of playing and 60 s of pause give 22:14:39. The literal
    // also pins the text format, which the comparison with timeText() alone would not.
    QCOMPARE(item.playedAt, QStringLiteral("2023-11-14T22:14:39Z"));
    QCOMPARE(item, (HistoryItem{"A", "Artist", "Album", "spotify", "", item.playedAt}));
}

// Once a play is logged, a pause no longer starts it over, unlike a pause before the limit. Only a
// different track makes room for another entry of the same one.
void HistoryTest::onePlayIsLoggedOnce()
{
    QTemporaryDir dir;
    ManualClock clock;
    History history(dir.path(), clock);
    const Track a = playing(QStringLiteral("A"));
    const Track b = playing(QStringLiteral("B"));
    play(history, clock, a, 60);
    QCOMPARE(titles(history), QStringList{"A"});

    // Paused, even for long, and resumed: the same play.
    history.observe(withState(a, PlayState::paused));
    clock.advance(600);
    play(history, clock, a, 60);
    QCOMPARE(titles(history), QStringList{"A"});

    // Played again after another track: a new play. A different track that is
    // only paused ends the old play too.
    play(history, clock, b, 25);
    play(history, clock, a, 25);
    // The paused track is never logged itself, but seeing it is enough to end the play of A.
    // Without this line the next 25 s would belong to the play already logged, and the list would
    // hold one A less.
    history.observe(withState(b, PlayState::paused));
    play(history, clock, a, 25);
    QCOMPARE(titles(history), (QStringList{"A", "A", "B", "A"}));

    // A change of album is another track.
    Track other = a;
    // Title and artist stay the same, so only the album can make this a new entry.
    other.album = QStringLiteral("Live");
    play(history, clock, other, 25);
    QCOMPARE(history.items().first().album, QStringLiteral("Live"));
}

// Three players report the same song in turn at the same moments, as one poll over several sources
// would. If they shared one timer, each observation would interrupt the one before it and none
// would reach 20 s.
void HistoryTest::sourcesAndZonesAreTimedApart()
{
    QTemporaryDir dir;
    ManualClock clock;
    History history(dir.path(), clock);
    const Track kitchen = playing(QStringLiteral("Song"), SourceID::roon, QStringLiteral("Kitchen"));
    const Track den = playing(QStringLiteral("Song"), SourceID::roon, QStringLiteral("Den"));
    const Track local = playing(QStringLiteral("Song"), SourceID::music);
    // Fifteen rounds observe each track at 0, 1.5 and so on up to 21 s. The limit is passed in the
    // last round, as the one before it stands at 19.5 s. The final advance is not observed by
    // anyone.
    for (int tick = 0; tick <= 14; ++tick) {
        for (const Track &t : {kitchen, den, local})
            history.observe(t);
        clock.advance(1.5);
    }
    QCOMPARE(history.items().size(), 3);
    // A set, because the three entries fall in the same round and their order is not part of the
    // test. With the size already checked as 3, equal sets mean one entry for each place.
    QSet<QString> where;
    for (const HistoryItem &item : history.items())
        where.insert(item.source + QLatin1Char('/') + item.zone);
    QCOMPARE(where, (QSet<QString>{"roon/Kitchen", "roon/Den", "music/"}));
}

void HistoryTest::trackWithoutTitleChangesNothing()
{
    QTemporaryDir dir;
    ManualClock clock;
    History history(dir.path(), clock);
    const QDateTime start = clock.now();
    const Track a = playing(QStringLiteral("A"));
    play(history, clock, a, 10);
    // A stopped player reports no title: the play under way is not ended by it.
    history.observe(Track::stopped(a.source, a.zone));
    // Still in the playing state, unlike the stopped track above, so it is the missing title alone
    // that makes the history pass over it.
    Track untitled = a;
    untitled.title.clear();
    history.observe(untitled);
    play(history, clock, a, 10);
    QCOMPARE(titles(history), QStringList{"A"});
    // The two stretches of 10 s count as one play of 20 s, dated from the start of the first.
    QCOMPARE(history.items().first().playedAt, History::timeText(start));
}

void HistoryTest::keepsTheNewest200()
{
    QTemporaryDir dir;
    ManualClock clock;
    History history(dir.path(), clock);
    // One play more than the history holds: 201 entries are logged, and the first, titled 1, has
    // to go. Each play lasts 20 s, just enough to be logged.
    for (int i = 1; i <= History::maxItems + 1; ++i)
        play(history, clock, playing(QString::number(i)), 20);
    QCOMPARE(history.items().size(), History::maxItems);
    QCOMPARE(history.items().first().title, QStringLiteral("201"));
    QCOMPARE(history.items().last().title, QStringLiteral("2"));

    // The writes went out in order: the file holds what memory holds.
    history.waitForWrites();
    const auto onDisk = HistoryFile::parse(readFile(history.filePath()));
    QVERIFY(onDisk);
    QCOMPARE(*onDisk, history.items());
}

// The rows filter the five plays made in recent(), where a higher title is a later play. An empty
// source or zone means no filter. Zones match in any case and sources only exactly, so Roon finds
// nothing where roon finds two.
void HistoryTest::recent_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("titles");
    QTest::addRow("all") << "" << "" << 20 << QStringList{"5", "4", "3", "2", "1"};
    QTest::addRow("limit") << "" << "" << 2 << QStringList{"5", "4"};
    QTest::addRow("zone, any case") << "" << "living room" << 20 << QStringList{"4", "1"};
    QTest::addRow("source exactly") << "roon" << "" << 20 << QStringList{"2", "1"};
    QTest::addRow("source, other case") << "Roon" << "" << 20 << QStringList{};
    QTest::addRow("source and zone") << "roon" << "LIVING ROOM" << 20 << QStringList{"1"};
    // Both 4 and 1 are in this zone, but only 4 is from plex; the limit of 1 would also pick 4 if
    // the source were ignored.
    QTest::addRow("source and zone, limit") << "plex" << "Living Room" << 1 << QStringList{"4"};
    QTest::addRow("no such zone") << "" << "Garage" << 20 << QStringList{};
}

void HistoryTest::recent()
{
    QFETCH(QString, source);
    QFETCH(QString, zone);
    QFETCH(int, limit);
    QFETCH(QStringList, titles);
    QTemporaryDir dir;
    ManualClock clock;
    History history(dir.path(), clock);
    play(history, clock, playing("1", SourceID::roon, "Living Room"), 20);
    play(history, clock, playing("2", SourceID::roon, "Kitchen"), 20);
    play(history, clock, playing("3", SourceID::spotify), 20);
    play(history, clock, playing("4", SourceID::plex, "Living Room"), 20);
    play(history, clock, playing("5", SourceID::music), 20);

    const QJsonArray items = history.recent(source, zone, limit);
    QStringList got;
    for (const QJsonValue &v : items) {
        got << v.toObject().value("title").toString();
        // QJsonObject gives its keys sorted, so the expected list is alphabetical. An added or
        // missing member fails here.
        QCOMPARE(v.toObject().keys(), (QStringList{"album", "artist", "played_at", "source", "title", "zone"}));
    }
    QCOMPARE(got, titles);
}

void HistoryTest::survivesARestart()
{
    QTemporaryDir dir;
    ManualClock clock;
    QList<HistoryItem> before;
    {
        History history(dir.path(), clock);
        play(history, clock, playing("One", SourceID::roon, "Den"), 20);
        // A letter outside ASCII and quotation marks must come back unchanged from the JSON file.
        play(history, clock, playing(QStringLiteral("Tw\u00f6 \"quoted\"")), 20);
        before = history.items();
    } // the writes end before the history goes

    // Read as plain JSON rather than through HistoryFile, so a change to the file's layout fails
    // here even if writing and parsing still agree with each other.
    const QJsonArray file = QJsonDocument::fromJson(readFile(dir.filePath("history.json"))).array();
    QCOMPARE(file.size(), 2);
    // The file is newest first like the list in memory, so the older play is at index 1. Its time
    // is the start of the clock.
    QCOMPARE(file.at(1).toObject(), (QJsonObject{{"title", "One"}, {"artist", "Artist"}, {"album", "Album"},
                                                 {"source", "roon"}, {"zone", "Den"},
                                                 {"played_at", "2023-11-14T22:13:20Z"}}));

    History again(dir.path(), clock);
    QCOMPARE(again.items(), before);
    // An empty path means that the file was accepted and not moved away.
    QVERIFY(again.setAsidePath().isEmpty());
    QCOMPARE(again.recent({}, {}, 1).first().toObject().value("title").toString(), QStringLiteral("Tw\u00f6 \"quoted\""));

    // Members beyond the six are no reason to throw the history away.
    writeFile(dir.filePath("history.json"),
              R"([{"title":"T","artist":"A","album":"B","source":"plex","zone":"","played_at":"x","rating":5}])");
    History extra(dir.path(), clock);
    // The entry's played_at is only x, so a text that is no time does not make the file bad
    // either.
    QCOMPARE(titles(extra), QStringList{"T"});
}

// Each row is a file that must be refused as a whole: broken JSON, the wrong outer type, or a list
// with one unfit member. Where the valid entry stands beside a bad one, it must not be loaded
// alone.
void HistoryTest::badFileGivesAnEmptyHistoryAndIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray entry = R"({"title":"T","artist":"A","album":"B","source":"plex","zone":"","played_at":"2024-01-01T00:00:00Z"})";
    QTest::addRow("not JSON") << QByteArray("this is not json");
    // A file that exists but holds nothing counts as bad and is moved away, unlike a missing one.
    QTest::addRow("empty file") << QByteArray();
    QTest::addRow("cut short") << "[" + entry;
    QTest::addRow("an object") << QByteArray(R"({"items":[]})");
    QTest::addRow("a number in the list") << "[" + entry + ",1]";
    QTest::addRow("entry without played_at")
        << "[" + entry + R"(,{"title":"T","artist":"A","album":"B","source":"plex","zone":""}])";
    QTest::addRow("number as title")
        << QByteArray(R"([{"title":7,"artist":"A","album":"B","source":"plex","zone":"","played_at":"x"}])");
    QTest::addRow("null zone")
        << QByteArray(R"([{"title":"T","artist":"A","album":"B","source":"plex","zone":null,"played_at":"x"}])");
    QTest::addRow("trailing bytes") << "[" + entry + "]]";
}

void HistoryTest::badFileGivesAnEmptyHistoryAndIsKept()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    ManualClock clock;
    // Kept because the plays below move the clock, and the last part needs this same second again.
    const QDateTime start = clock.now();
    const QString path = dir.filePath("history.json");
    writeFile(path, content);

    History history(dir.path(), clock);
    QVERIFY(history.items().isEmpty());
    QVERIFY(history.recent({}, {}, 20).isEmpty());
    const QString aside = history.setAsidePath();
    // The name is the file's own path plus the clock's time in compact form, here 22:13:20 on 14
    // November 2023.
    QCOMPARE(aside, path + QStringLiteral(".bad-20231114T221320Z"));
    QCOMPARE(readFile(aside), content);
    QVERIFY(!QFile::exists(path));

    // The next entry starts a new file; the old one stays where it was put.
    QSignalSpy written(&history, &History::written);
    play(history, clock, playing("New"), 20);
    QVERIFY(written.wait(5000));
    QCOMPARE(written.first().first().toBool(), true);
    QCOMPARE(HistoryFile::parse(readFile(path))->size(), 1);
    QCOMPARE(readFile(aside), content);

    // A second bad file at the same second gets a name of its own.
    history.waitForWrites();
    writeFile(path, content + "x");
    // The play moved the clock on by 20 s. Setting it back makes the second file ask for the name
    // already taken, which gives the suffix -2 in place of overwriting the first.
    clock.set(start);
    History later(dir.path(), clock);
    QCOMPARE(later.setAsidePath(), aside + QStringLiteral("-2"));
    QCOMPARE(readFile(aside), content);
}

void HistoryTest::unwritableFolderLosesNoEntry()
{
    // The data folder cannot be made: a file is where its parent should be.
    // (This holds for root too, unlike file permissions.)
    QTemporaryDir dir;
    const QString blocker = dir.filePath("data");
    writeFile(blocker, "not a folder");
    // Creating this folder fails as long as its parent is a plain file. The history must still be
    // constructed and keep its entries in memory.
    const QString folder = blocker + QStringLiteral("/Lumasong");
    ManualClock clock;
    History history(folder, clock);
    QSignalSpy written(&history, &History::written);

    play(history, clock, playing("A"), 20);
    play(history, clock, playing("B"), 20);
    // Each entry tries its own write and reports it, so two plays give two signals, both false.
    // They arrive later, so the check has to keep the event loop running.
    QTRY_COMPARE(written.size(), 2);
    QCOMPARE(written.at(0).first().toBool(), false);
    QCOMPARE(written.at(1).first().toBool(), false);
    QCOMPARE(titles(history), (QStringList{"B", "A"}));
    QCOMPARE(history.recent({}, {}, 20).size(), 2);

    // Once the folder can be written, the next entry writes them all.
    QVERIFY(QFile::remove(blocker));
    // No retry is asked for: the write for C carries the whole list, and A and B reach the disk
    // with it.
    play(history, clock, playing("C"), 20);
    QVERIFY(written.wait(5000));
    QCOMPARE(written.last().first().toBool(), true);
    QCOMPARE(*HistoryFile::parse(readFile(history.filePath())), history.items());
    QCOMPARE(titles(history), (QStringList{"C", "B", "A"}));
}

// No window system is needed, but an application object is, because the spies wait in an event
// loop.
QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
