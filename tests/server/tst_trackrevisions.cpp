// What counts as a change of a track answer, and what is only the clock.

#include "fakesources.h"
#include "trackrevisions.h"

#include <QTest>
#include <QTimeZone>
#include <functional>

namespace {
const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

Track playingAt(double position)
{
    Track t = makeTrack(SourceID::music, PlayState::playing, QStringLiteral("Song"));
    t.duration = 300;
    t.position = position;
    t.volume = 50;
    return t;
}
} // namespace

class TrackRevisionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changesAndTheClock();
    void variantsAndRunsAreApart();
};

void TrackRevisionsTest::changesAndTheClock()
{
    // Each step: seconds later, the track then shown, and whether that is a change.
    struct Step {
        const char *what;
        double later;
        std::function<void(Track &)> edit;
        bool changed;
    };
    const std::vector<Step> steps{
        {"position moves on with the clock", 10, [](Track &t) { t.position += 10; }, false},
        {"a poll that has not caught up yet", 1.5, [](Track &) {}, false},
        {"and then has", 0, [](Track &t) { t.position += 1.5; }, false},
        {"a little drift between sources' clocks", 5, [](Track &t) { t.position += 7; }, false},
        {"seek forward", 1, [](Track &t) { t.position += 40; }, true},
        {"seek back", 1, [](Track &t) { t.position -= 30; }, true},
        {"pause", 1, [](Track &t) { t.state = PlayState::paused; }, true},
        {"time passes while paused", 60, [](Track &) {}, false},
        {"seek while paused", 1, [](Track &t) { t.position = 5; }, true},
        {"volume", 1, [](Track &t) { t.volume = 40; }, true},
        {"new track", 1, [](Track &t) { t.title = QStringLiteral("Next"); t.position = 0; }, true},
    };
    TrackRevisions revisions(start);
    QDateTime now = start;
    Track track = playingAt(20);
    QString last = revisions.revision(TrackVariant{QStringLiteral("v"), {}}, track, std::nullopt, now);
    for (const Step &step : steps) {
        now = now.addMSecs(qint64(step.later * 1000));
        step.edit(track);
        const QString revision = revisions.revision(TrackVariant{QStringLiteral("v"), {}}, track, std::nullopt, now);
        QVERIFY2((revision != last) == step.changed, step.what);
        last = revision;
    }
    // A cover that arrives is a change of what the answer shows.
    QVERIFY(revisions.revision(TrackVariant{QStringLiteral("v"), {}}, track, QStringLiteral("/artwork?id=1"), now) != last);
}

void TrackRevisionsTest::variantsAndRunsAreApart()
{
    TrackRevisions revisions(start);
    const Track track = playingAt(0);
    const QString a = revisions.revision(TrackVariant{QStringLiteral("a"), {}}, track, std::nullopt, start);
    const QString b = revisions.revision(TrackVariant{QStringLiteral("b"), {}}, track, std::nullopt, start);
    QVERIFY(a != b);
    QCOMPARE(revisions.revision(TrackVariant{QStringLiteral("a"), {}}, track, std::nullopt, start), a);
    // Another run never names the same revision.
    TrackRevisions restarted(start.addSecs(1));
    QVERIFY(restarted.revision(TrackVariant{QStringLiteral("a"), {}}, track, std::nullopt, start) != a);
    // A forgotten variant starts again under a new revision: an extra answer, never a missed one.
    revisions.forgetIdle(start.addSecs(700), 600);
    QVERIFY(revisions.revision(TrackVariant{QStringLiteral("a"), {}}, track, std::nullopt, start.addSecs(700)) != a);
}

QTEST_GUILESS_MAIN(TrackRevisionsTest)
#include "tst_trackrevisions.moc"
