// Which player stands for `music` when several run: rounds of what the bus
// shows, and the choice after each.

#include "playerchoice.h"

#include <QTest>

// Plays a series of bus snapshots to PlayerChoice and checks which player it settles on after each
// one. One PlayerChoice object lives through all the rounds of a row, because the answer depends
// on earlier rounds as well as on the current statuses. The data function writes each snapshot as
// text and rounds() decodes it, so a new case needs only a new row.
class PlayerChoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rounds_data();
    void rounds();
};

void PlayerChoiceTest::rounds_data()
{
    // Each round: "name=Status name=Status …" (candidates in name order), then
    // the expected choice.
    QTest::addColumn<QStringList>("rounds");
    QTest::addColumn<QStringList>("chosen");
    QTest::addRow("none") << QStringList{""} << QStringList{""};
    QTest::addRow("playing before stopped, whatever the name order")
        << QStringList{"a=Stopped b=Playing"} << QStringList{"b"};
    QTest::addRow("paused before stopped") << QStringList{"a=Stopped b=Paused"} << QStringList{"b"};
    QTest::addRow("all alike: name order") << QStringList{"a=Paused b=Paused"} << QStringList{"a"};
    QTest::addRow("a stopped player is left when another starts")
        << QStringList{"a=Stopped", "a=Stopped b=Stopped", "a=Stopped b=Playing", "a=Playing b=Playing"}
        << QStringList{"a", "b", "b", "b"};
    QTest::addRow("two playing: the first keeps it, no flapping")
        << QStringList{"a=Playing b=Stopped", "a=Playing b=Playing", "a=Playing b=Playing", "a=Playing b=Paused"}
        << QStringList{"a", "a", "a", "a"};
    // The choice sticks among equals: once b has taken over in round 2, a playing again in round 3
    // does not win it back.
    QTest::addRow("the kept one pauses: the playing one takes over")
        << QStringList{"a=Playing b=Playing", "a=Paused b=Playing", "a=Playing b=Playing"}
        << QStringList{"a", "b", "b"};
    QTest::addRow("both paused: the one that changed last")
        << QStringList{"a=Playing b=Playing", "a=Playing b=Paused", "a=Paused b=Paused"}
        << QStringList{"a", "a", "a"};
    QTest::addRow("both stopped: the one that stopped last")
        << QStringList{"a=Paused b=Paused", "a=Paused b=Stopped", "a=Stopped b=Stopped"}
        << QStringList{"a", "a", "a"};
    // In round 2 b wins because paused ranks above stopped. In round 3 both are stopped, and b
    // keeps the choice since it stopped later, although name order would give a.
    QTest::addRow("stopped last wins among stopped")
        << QStringList{"a=Playing b=Paused", "a=Stopped b=Paused", "a=Stopped b=Stopped"}
        << QStringList{"a", "b", "b"};
    QTest::addRow("the chosen player quits")
        << QStringList{"a=Playing b=Paused", "b=Paused"} << QStringList{"a", "b"};
    QTest::addRow("a new player counts as a change")
        << QStringList{"a=Stopped", "a=Stopped b=Stopped"} << QStringList{"a", "b"};
    QTest::addRow("an instance is a player of its own")
        << QStringList{"vlc=Paused vlc.instance42=Playing"} << QStringList{"vlc.instance42"};
    QTest::addRow("unknown status ranks with stopped")
        << QStringList{"a= b=Paused"} << QStringList{"b"};
}

void PlayerChoiceTest::rounds()
{
    QFETCH(QStringList, rounds);
    QFETCH(QStringList, chosen);
    PlayerChoice choice;
    for (int i = 0; i < rounds.size(); ++i) {
        QList<PlayerChoice::Seen> players;
        // Skipping empty parts turns the round "" into no players at all instead of one without a
        // name. The name is what stands before the first "=", so "a=" gives player a with an empty
        // status.
        for (const QString &word : rounds.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            players.append({word.section(QLatin1Char('='), 0, 0), word.section(QLatin1Char('='), 1)});
        // Both lists of a row need the same length, as chosen is indexed by the round. choose()
        // must also leave its answer in current().
        QCOMPARE(choice.choose(players), chosen.at(i));
        QCOMPARE(choice.current(), chosen.at(i));
    }
}

QTEST_GUILESS_MAIN(PlayerChoiceTest)
#include "tst_playerchoice.moc"
