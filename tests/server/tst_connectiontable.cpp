// The connection lifecycle over scripted clients: every call the table makes
// is checked by the world around it (nothing after a release, nothing released
// twice or never, no answer bytes out of order, no time-out missed, no event
// that reads without bound). Also replays the kept fuzz corpus.

#include "fuzz/connectionscript.h"

#include <QDir>
#include <QTest>

using ConnectionScript::World;

// Prints what went wrong, not just how many things did.
#define VERIFY_NO_PROBLEMS(problems) QVERIFY2((problems).isEmpty(), qPrintable((problems).join(QLatin1Char('\n'))))

namespace {
const QByteArray goodHead = "GET /now HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class ConnectionTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headThenEndOfInput_data();
    void headThenEndOfInput();
    void answerFromWithinTheHandOff_data();
    void answerFromWithinTheHandOff();
    void headTimeOut();
    void answerTimeOutAndLateAnswer();
    void evictsTheOldestHead();
    void inputAfterTheHeadIsTakenInBoundedTurns();
    void heldConnectionOutlivesTimeOutsUntilItsClientLeaves_data();
    void heldConnectionOutlivesTimeOutsUntilItsClientLeaves();
    void everyConnectionCountsUnderTheCap();
    void onePeerHoldsItsShareAtMost();
    void heldOutputThatIsNotTakenIsBounded();
    void replayCorpus_data();
    void replayCorpus();
};

// A head that arrives in pieces (so the table waits for readiness), a pause,
// then the client stops sending in one way or another.
void ConnectionTableTest::headThenEndOfInput_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("handedOff");

    using Pieces = QList<QByteArray>;
    QTest::newRow("undecodable head, half-close") << Pieces{"\xff\xfe"} << false << false;
    QTest::newRow("rejected head with a vertical tab, half-close") << Pieces{"HEAD /tex\x0b HT.0\n\x97"} << false << false;
    QTest::newRow("nothing, half-close") << Pieces{} << false << false;
    QTest::newRow("head without its blank line, half-close")
        << Pieces{"GET /now HTTP/1.1\r\n", "Host: a"} << false << true;
    QTest::newRow("head split in the blank line") << Pieces{"GET /now HTTP/1.1\r\n\r", "\n"} << false << true;
    QTest::newRow("half a head, reset") << Pieces{"GET /now HT"} << true << false;
    QTest::newRow("whole head, reset before the answer") << Pieces{"GET /now", " HTTP/1.1\n\n"} << true << true;
}

void ConnectionTableTest::headThenEndOfInput()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, reset);
    QFETCH(bool, handedOff);

    World world;
    const int client = world.connect();
    for (const QByteArray &piece : pieces) {
        world.send(client, piece);
        world.pause(50);
    }
    reset ? world.reset(client) : world.end(client);
    VERIFY_NO_PROBLEMS(world.problems());
    QCOMPARE(world.peer(client).handedOff, handedOff);
    QCOMPARE(world.peer(client).released, !handedOff || reset);

    world.answer(client, 10);
    const bool answered = handedOff && !reset;
    QCOMPARE(world.peer(client).received, answered ? ConnectionScript::answerFor(10) : QByteArray());
    QVERIFY(world.peer(client).released);
    // The table goes on serving.
    const int next = world.connect();
    world.send(next, goodHead);
    world.answer(next, 3);
    QCOMPARE(world.peer(next).received, ConnectionScript::answerFor(3));
    world.stop();
    VERIFY_NO_PROBLEMS(world.problems());
}

// The answering side may answer, write and close the connection before the
// hand-off call has even returned into the read loop.
void ConnectionTableTest::answerFromWithinTheHandOff_data()
{
    QTest::addColumn<qint64>("window");
    QTest::addColumn<bool>("inOnePiece");
    QTest::addColumn<bool>("lateCalls");
    QTest::newRow("whole answer at once, head at accept") << ConnectionScript::unlimited << true << false;
    QTest::newRow("whole answer at once, head after a wait") << ConnectionScript::unlimited << false << false;
    QTest::newRow("answer blocks, head after a wait") << qint64(0) << false << false;
    // The answer is the last word: a hold, a stream or a second answer that
    // come while it is still going out change nothing, and nothing is reported gone.
    QTest::newRow("answer blocks, then a hold and a second answer") << qint64(0) << true << true;
}

void ConnectionTableTest::answerFromWithinTheHandOff()
{
    QFETCH(qint64, window);
    QFETCH(bool, inOnePiece);
    QFETCH(bool, lateCalls);

    World world;
    const int client = world.connect();
    world.answerInline(client);
    world.setWindow(client, window);
    if (inOnePiece) {
        world.send(client, goodHead + "trailing bytes");
    } else {
        world.send(client, goodHead.left(5));
        world.send(client, goodHead.mid(5));
    }
    QVERIFY(world.peer(client).handedOff);
    QCOMPARE(world.peer(client).released, window != 0);
    if (lateCalls) {
        world.hold(client);
        world.stream(client, 5);
        world.answer(client, 40);
        world.pause(ConnectionScript::headTimeoutMs);
        QVERIFY(!world.peer(client).released);
    }
    world.setWindow(client, 7); // the client takes it in small bites
    world.setWindow(client, ConnectionScript::unlimited);
    QVERIFY(world.peer(client).released);
    QVERIFY(!world.peer(client).dropped);
    QCOMPARE(world.peer(client).received, *world.peer(client).answer);
    world.stop();
    VERIFY_NO_PROBLEMS(world.problems());
}

void ConnectionTableTest::headTimeOut()
{
    World world;
    const int slow = world.connect();
    world.send(slow, "GET /now HTTP/1.1\r\n");
    world.pause(ConnectionScript::headTimeoutMs - 1);
    QVERIFY(!world.peer(slow).released);
    world.pause(1);
    QVERIFY(world.peer(slow).released);
    QVERIFY(!world.peer(slow).handedOff);
    // The rest of the head, too late, goes nowhere.
    world.send(slow, "\r\n");
    world.spuriousReadable(world.peer(slow).id);
    VERIFY_NO_PROBLEMS(world.problems());
}

void ConnectionTableTest::answerTimeOutAndLateAnswer()
{
    World world;
    const int stuck = world.connect();
    world.setWindow(stuck, 0);
    world.send(stuck, goodHead);
    world.pause(ConnectionScript::headTimeoutMs);
    QVERIFY2(!world.peer(stuck).released, "a handed-off connection has twice the head time-out");
    world.answer(stuck, 100);
    world.pause(ConnectionScript::headTimeoutMs - 1);
    QVERIFY(!world.peer(stuck).released);
    world.pause(1);
    QVERIFY(world.peer(stuck).released);

    // An answer that comes after its connection timed out is dropped.
    const int late = world.connect();
    world.send(late, goodHead);
    world.pause(2 * ConnectionScript::headTimeoutMs);
    QVERIFY(world.peer(late).released);
    QVERIFY2(world.peer(late).abandoned, "the answering side is told, so it need not render the answer");
    QVERIFY(!world.peer(stuck).abandoned);
    world.answer(late, 5);
    world.spuriousWritable(world.peer(late).id);
    QCOMPARE(world.peer(late).received, QByteArray());
    VERIFY_NO_PROBLEMS(world.problems());
}

void ConnectionTableTest::evictsTheOldestHead()
{
    World world;
    const int waitingForAnswer = world.connect();
    world.send(waitingForAnswer, goodHead);
    QList<int> heads;
    for (int i = 1; i < ConnectionScript::maxConnections; ++i) {
        heads.append(world.connect());
        world.send(heads.last(), "GET");
    }
    QCOMPARE(world.openCount(), ConnectionScript::maxConnections);
    const int newcomer = world.connect();
    QVERIFY(world.peer(heads.first()).released);
    QVERIFY(!world.peer(waitingForAnswer).released);
    QVERIFY(!world.peer(heads.at(1)).released);
    world.send(newcomer, goodHead);
    world.answer(newcomer, 1);
    world.answer(waitingForAnswer, 1);
    QCOMPARE(world.peer(waitingForAnswer).received, ConnectionScript::answerFor(1));
    world.stop();
    VERIFY_NO_PROBLEMS(world.problems());
}

// A client that keeps sending after its head must not hold the network thread:
// each readiness event takes at most one budget, the rest waits its turn; and
// at close only one budget of unread input is taken.
void ConnectionTableTest::inputAfterTheHeadIsTakenInBoundedTurns()
{
    const QByteArray flood(1 << 20, 'z');
    World world;
    const int watched = world.connect();
    world.send(watched, goodHead.left(3)); // so the table watches for more
    world.send(watched, goodHead.mid(3) + flood);
    QVERIFY(world.peer(watched).handedOff);
    QCOMPARE(world.peer(watched).taken.size(), goodHead.size() + flood.size());
    QCOMPARE(world.mostTakenInOneEvent(), ConnectionTable::discardBudget);
    world.answer(watched, 10);
    QCOMPARE(world.peer(watched).received, ConnectionScript::answerFor(10));

    const int unwatched = world.connect(goodHead + flood);
    QVERIFY(world.peer(unwatched).handedOff);
    world.answer(unwatched, 10);
    QVERIFY(world.peer(unwatched).released);
    QCOMPARE(world.peer(unwatched).received, ConnectionScript::answerFor(10));
    QCOMPARE(world.peer(unwatched).taken.size(), HttpHead::readChunk + ConnectionTable::discardBudget);
    QCOMPARE(world.mostTakenInOneEvent(), ConnectionTable::discardBudget);
    VERIFY_NO_PROBLEMS(world.problems());
}

// A held connection (long poll, event stream) is kept past every answer
// time-out, takes streamed bytes, and ends when its answer is written or when
// its client leaves; a client that left is reported so nothing waits for it.
void ConnectionTableTest::heldConnectionOutlivesTimeOutsUntilItsClientLeaves_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("answered") << "answer";
    QTest::newRow("client resets") << "reset";
    QTest::newRow("client half-closes") << "end";
    QTest::newRow("client had half-closed before the hold") << "end before hold";
    QTest::newRow("client reset before the hold") << "reset before hold";
}

void ConnectionTableTest::heldConnectionOutlivesTimeOutsUntilItsClientLeaves()
{
    QFETCH(QString, end);
    World world;
    const int client = world.connect();
    world.send(client, goodHead);
    if (end.endsWith(QLatin1String("before hold"))) {
        end.startsWith(QLatin1String("reset")) ? world.reset(client) : world.end(client);
        world.hold(client);
        QVERIFY(world.peer(client).released);
        QVERIFY(world.peer(client).dropped);
        world.stream(client, 3); // goes nowhere
        world.stop();
        VERIFY_NO_PROBLEMS(world.problems());
        return;
    }
    world.hold(client);
    world.stream(client, 2);
    world.pause(5 * ConnectionScript::headTimeoutMs);
    world.stream(client, 1);
    QVERIFY(!world.peer(client).released);
    QCOMPARE(world.peer(client).received, *world.peer(client).answer);
    if (end == QLatin1String("answer")) {
        world.answer(client, 9);
        QVERIFY(world.peer(client).received.endsWith(ConnectionScript::answerFor(9)));
        QVERIFY(!world.peer(client).dropped);
    } else {
        end == QLatin1String("reset") ? world.reset(client) : world.end(client);
        QVERIFY(world.peer(client).dropped);
    }
    QVERIFY(world.peer(client).released);
    world.stop();
    VERIFY_NO_PROBLEMS(world.problems());
}

// Every open connection holds a descriptor and counts. At the cap the oldest
// head reader makes room, then the stalled writer furthest behind (an answer
// or held output); a connection waiting for its answer, or held with nothing
// owed, stays, and when only such are left the newcomer is closed instead.
void ConnectionTableTest::everyConnectionCountsUnderTheCap()
{
    World world;
    const int waiting = world.connect(goodHead);
    const int heldQuiet = world.connect(goodHead);
    world.hold(heldQuiet);
    const int heldBehind = world.connect(goodHead);
    world.hold(heldBehind);
    world.setWindow(heldBehind, 0);
    world.stream(heldBehind, 500);
    const int writerBehind = world.connect(goodHead);
    world.setWindow(writerBehind, 0);
    world.answer(writerBehind, 2000);
    const int head1 = world.connect();
    world.send(head1, "GET");
    const int head2 = world.connect();
    world.send(head2, "GE");
    QCOMPARE(world.openCount(), ConnectionScript::maxConnections);

    const auto released = [&](QList<int> clients) {
        QList<bool> flags;
        for (int client : clients)
            flags.append(world.peer(client).released);
        return flags;
    };
    QList<int> newcomers;
    for (int i = 0; i < 5; ++i)
        newcomers.append(world.connect(goodHead)); // each waits for its answer from then on
    QCOMPARE(released({head1, head2, writerBehind, heldBehind}), QList<bool>({true, true, true, true}));
    QVERIFY(world.peer(heldBehind).dropped);
    QCOMPARE(released({waiting, heldQuiet}), QList<bool>({false, false}));
    QCOMPARE(released(newcomers), QList<bool>({false, false, false, false, true}));
    QVERIFY(!world.peer(newcomers.last()).handedOff);
    QCOMPARE(world.openCount(), ConnectionScript::maxConnections);

    world.answer(waiting, 4);
    QCOMPARE(world.peer(waiting).received, ConnectionScript::answerFor(4));
    world.stop();
    VERIFY_NO_PROBLEMS(world.problems());
}

// One peer address holds at most its share of held connections: its oldest
// makes room for its newest.
void ConnectionTableTest::onePeerHoldsItsShareAtMost()
{
    World world(2);
    QList<int> held;
    for (int i = 0; i < 3; ++i) {
        held.append(world.connect(goodHead));
        world.hold(held.last());
    }
    QVERIFY(world.peer(held[0]).dropped);
    QVERIFY(world.peer(held[0]).released);
    QVERIFY(!world.peer(held[1]).released);
    QVERIFY(!world.peer(held[2]).released);
    world.stream(held[2], 3);
    QCOMPARE(world.peer(held[2]).received, *world.peer(held[2]).answer);
    world.stop();
    VERIFY_NO_PROBLEMS(world.problems());
}

void ConnectionTableTest::heldOutputThatIsNotTakenIsBounded()
{
    World world;
    // A client that takes nothing for twice the head time-out is dropped.
    const int stalled = world.connect(goodHead);
    world.hold(stalled);
    world.setWindow(stalled, 0);
    world.stream(stalled, 4);
    world.pause(2 * ConnectionScript::headTimeoutMs - ConnectionScript::sweepIntervalMs);
    QVERIFY(!world.peer(stalled).released);
    world.pause(ConnectionScript::sweepIntervalMs);
    QVERIFY(world.peer(stalled).dropped);

    // One that takes a little, but falls further behind than the backlog allows, too.
    const int slow = world.connect(goodHead);
    world.hold(slow);
    world.setWindow(slow, 16);
    const int piece = 4096;
    for (qint64 sent = 0; sent <= ConnectionTable::maxBacklog && !world.peer(slow).dropped; sent += piece)
        world.stream(slow, piece);
    QVERIFY(world.peer(slow).dropped);
    QVERIFY(world.peer(slow).released);
    world.stop();
    VERIFY_NO_PROBLEMS(world.problems());
}

void ConnectionTableTest::replayCorpus_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(CONNECTION_CORPUS_DIR));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

void ConnectionTableTest::replayCorpus()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList problems = ConnectionScript::run(file.readAll());
    VERIFY_NO_PROBLEMS(problems);
}

QTEST_GUILESS_MAIN(ConnectionTableTest)
#include "tst_connectiontable.moc"
