// Transport commands: which requests go out, or which error text comes back.

#include "manualclock.h"
#include "rooncontrol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>
#include <memory>

namespace {

// Takes the volume object as it is, so a row can leave out type or step or give a range that
// cannot be used.
QJsonObject output(const QString &id, const QJsonObject &volume)
{
    return QJsonObject{{"output_id", id}, {"volume", volume}};
}

QJsonObject makeZone(const QString &id, const QString &name, const QJsonArray &outputs)
{
    return QJsonObject{{"zone_id", id}, {"display_name", name}, {"state", "playing"}, {"outputs", outputs}};
}

// Turns a plan into one line of text, so a table row can hold either an error or all requests in
// order. Only the part after the first slash of the path is kept:
// "com.roonlabs.transport:2/control" becomes "control". QJsonObject sorts its keys, so the
// expected texts list them alphabetically.
QString describe(const RoonControl::Plan &plan)
{
    if (plan.error)
        return QStringLiteral("error: ") + *plan.error;
    QStringList parts;
    for (const auto &r : plan.requests)
        parts.append(r.path.section(QLatin1Char('/'), 1) + QLatin1Char(' ')
                     + QString::fromUtf8(QJsonDocument(r.body).toJson(QJsonDocument::Compact)));
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class RoonControlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void actions_data();
    void actions();
    void notRegistered();
    void volumeLevels_data();
    void volumeLevels();

private:
    // Declared before m_owned and therefore destroyed after it, so the zones never outlive their
    // clock.
    ManualClock m_clock;
    std::unique_ptr<RoonZones> m_owned;
    // Points to what m_owned holds and is null until init() has run; zones() may not be called
    // earlier.
    RoonZones *m_zonesPtr = nullptr;
    RoonZones &zones() { return *m_zonesPtr; }
};

// Qt calls this before every test function and every data row. Each starts with fresh zones, so a
// preferred zone set in one test does not reach the next.
void RoonControlTest::init()
{
    m_owned = std::make_unique<RoonZones>(m_clock);
    m_zonesPtr = m_owned.get();
    const QJsonObject range{{"type", "number"}, {"min", -80}, {"max", 0}, {"step", 1}};
    // In Kitchen only o1 and o2 can be set to a level; o2 has no type and still counts. In Attic
    // the width of o5 is 3.4e308, more than a double can hold, and o6 would need 1e300 / 1e-300 =
    // 1e600 steps. The last zone has a name but no zone_id.
    zones().handleZones("Subscribed", QJsonObject{{"zones", QJsonArray{
        makeZone("z1", "Kitchen", {output("o1", range), output("o2", QJsonObject{{"min", 0}, {"max", 100}, {"step", 0.5}}),
                                   output("o3", QJsonObject{{"type", "incremental"}})}),
        makeZone("z2", "Den", {output("o4", QJsonObject{{"type", "incremental"}})}),
        makeZone("z3", "Porch", {}),
        // Ranges whose arithmetic overflows a double, beside one that is fine.
        makeZone("z4", "Attic", {output("o5", QJsonObject{{"min", -1.7e308}, {"max", 1.7e308}}),
                                 output("o6", QJsonObject{{"min", 0}, {"max", 1e300}, {"step", 1e-300}}),
                                 output("o7", QJsonObject{{"min", 0}, {"max", 10}})}),
        makeZone("z5", "Cellar", {output("o8", QJsonObject{{"min", -1.7e308}, {"max", 1.7e308}})}),
        QJsonObject{{"display_name", "Broken"}, {"state", "playing"}}}}});
}

void RoonControlTest::actions_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("value"); // INT_MIN: none
    QTest::addColumn<QString>("expected");
    // Stands for "no value" in an int column; actions() turns it into nullopt. No row may use it
    // as a real value.
    const int none = std::numeric_limits<int>::min();
    const QString k = QStringLiteral("Kitchen");

    // These five names go to the Core unchanged, while "prev" below is sent as "previous".
    for (const char *a : {"playpause", "play", "pause", "next", "stop"})
        QTest::addRow("%s", a) << k << a << none
                               << QStringLiteral("control {\"control\":\"%1\",\"zone_or_output_id\":\"z1\"}").arg(QLatin1String(a));
    QTest::addRow("prev") << k << "prev" << none << "control {\"control\":\"previous\",\"zone_or_output_id\":\"z1\"}";
    QTest::addRow("previous") << k << "previous" << none << "control {\"control\":\"previous\",\"zone_or_output_id\":\"z1\"}";
    QTest::addRow("seek") << k << "seek" << 90 << "seek {\"how\":\"absolute\",\"seconds\":90,\"zone_or_output_id\":\"z1\"}";
    // A relative seek may be negative, so the value must not be clamped at 0.
    QTest::addRow("seekby back") << k << "seekby" << -10 << "seek {\"how\":\"relative\",\"seconds\":-10,\"zone_or_output_id\":\"z1\"}";
    QTest::addRow("seek without value") << k << "seek" << none << "error: seek needs value=seconds";
    QTest::addRow("seekby without value") << k << "seekby" << none << "error: seekby needs value=seconds";
    QTest::addRow("volume without value") << k << "volume" << none << "error: volume needs value=0..100";
    // Each output gets a level in its own range: for o1, 50 percent of -80..0 is -80 + 40 = -40,
    // for o2 it is 50. The incremental o3 has no range and gets no request.
    QTest::addRow("volume 50 on every adjustable output") << k << "volume" << 50
        << "change_volume {\"how\":\"absolute\",\"output_id\":\"o1\",\"value\":-40} | "
           "change_volume {\"how\":\"absolute\",\"output_id\":\"o2\",\"value\":50}";
    // The percentage is limited to 0..100 before it is turned into a level, so both outputs end at
    // their maximum and not beyond.
    QTest::addRow("volume 150 acts as 100") << k << "volume" << 150
        << "change_volume {\"how\":\"absolute\",\"output_id\":\"o1\",\"value\":0} | "
           "change_volume {\"how\":\"absolute\",\"output_id\":\"o2\",\"value\":100}";
    QTest::addRow("volume -5 acts as 0") << k << "volume" << -5
        << "change_volume {\"how\":\"absolute\",\"output_id\":\"o1\",\"value\":-80} | "
           "change_volume {\"how\":\"absolute\",\"output_id\":\"o2\",\"value\":0}";
    QTest::addRow("only incremental outputs") << "Den" << "volume" << 30 << "error: This Roon zone has no adjustable volume";
    QTest::addRow("no outputs") << "Porch" << "volume" << 30 << "error: This Roon zone has no adjustable volume";
    // An output with an unusable range is left out without stopping the others: o7 still gets 50
    // percent of 0..10, which is 5.
    QTest::addRow("overflowing ranges are skipped") << "Attic" << "volume" << 50
                                                    << "change_volume {\"how\":\"absolute\",\"output_id\":\"o7\",\"value\":5}";
    // Even at 0 percent the range is unusable: its width is infinite, and infinity times 0 is not
    // a number.
    QTest::addRow("only overflowing ranges") << "Cellar" << "volume" << 0 << "error: This Roon zone has no adjustable volume";
    // Names are compared exactly here; lower-casing them is up to the caller.
    QTest::addRow("upper-case action") << k << "PLAY" << none << "error: unknown action";
    QTest::addRow("unknown action") << k << "shuffle" << none << "error: unknown action";
    QTest::addRow("zone not found, no fallback") << "Garage" << "play" << none << "error: No Roon zone to control";
    // The zone has no id to address it by, so it is treated as not there even though its name
    // matches.
    QTest::addRow("zone without id") << "Broken" << "play" << none << "error: No Roon zone to control";
    // The empty text becomes nullopt in actions(). That is a different case from a name that is
    // not found, which gets an error above.
    QTest::addRow("no name: most active zone") << "" << "next" << none << "control {\"control\":\"next\",\"zone_or_output_id\":\"z1\"}";
}

void RoonControlTest::actions()
{
    QFETCH(QString, zone);
    QFETCH(QString, action);
    QFETCH(int, value);
    QFETCH(QString, expected);
    const std::optional<int> v = value == std::numeric_limits<int>::min() ? std::nullopt : std::optional<int>(value);
    const std::optional<QString> name = zone.isEmpty() ? std::nullopt : std::optional<QString>(zone);
    const auto plan = RoonControl::plan(zones(), true, name, action, v);
    QCOMPARE(describe(plan), expected);
    // describe() cuts the service off the path, so it is checked here.
    for (const auto &r : plan.requests)
        QVERIFY(r.path.startsWith(QLatin1String("com.roonlabs.transport:2/")));
}

void RoonControlTest::notRegistered()
{
    // The missing connection is reported before the action is looked at; otherwise "nonsense"
    // would give "unknown action".
    for (const QString action : {"play", "volume", "nonsense"})
        QCOMPARE(describe(RoonControl::plan(zones(), false, QStringLiteral("Kitchen"), action, 5)),
                 QStringLiteral("error: Roon is not connected"));
    // The preferred zone is used when no zone is named.
    zones().setPreferredZone("Den");
    QCOMPARE(describe(RoonControl::plan(zones(), true, std::nullopt, "play", std::nullopt)),
             QStringLiteral("control {\"control\":\"play\",\"zone_or_output_id\":\"z2\"}"));
    // A preferred zone that is gone gives an error. The command does not move on to another
    // playing zone, which could start music in the wrong room.
    zones().setPreferredZone("Gone");
    QCOMPARE(describe(RoonControl::plan(zones(), true, std::nullopt, "play", std::nullopt)),
             QStringLiteral("error: No Roon zone to control"));
}

void RoonControlTest::volumeLevels_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("level");
    QTest::addRow("whole steps") << -80.0 << 0.0 << 1.0 << 50 << -40.0;
    // 33 percent of 80 is 26.4, so the level is -53.6; the nearest half step is -53.5.
    QTest::addRow("half steps") << -80.0 << 0.0 << 0.5 << 33 << -53.5;
    // Rounding would divide by the step, so 0 leaves the level at -53.6. A negative step does the
    // same.
    QTest::addRow("step 0: unrounded") << -80.0 << 0.0 << 0.0 << 33 << -53.6;
    QTest::addRow("negative step: unrounded") << -80.0 << 0.0 << -1.0 << 33 << -53.6;
    // 50 percent of 5 is 2.5 and goes up to 3; rounding halves to the even number would give 2.
    QTest::addRow("half away from zero") << 0.0 << 5.0 << 1.0 << 50 << 3.0;
}

void RoonControlTest::volumeLevels()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(int, percent);
    QFETCH(double, level);
    // qFuzzyCompare works relative to the size of its numbers and is of little use near 0. Adding
    // 1000 to both sides keeps them away from it: -53.6 is compared as 946.4.
    QVERIFY(qFuzzyCompare(RoonControl::volumeLevel(min, max, step, percent) + 1000.0, level + 1000.0));
}

QTEST_GUILESS_MAIN(RoonControlTest)
#include "tst_rooncontrol.moc"
