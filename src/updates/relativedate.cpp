#include "relativedate.h"

namespace RelativeDate {

namespace {

struct Unit {
    qint64 seconds;
    const char *name;
    const char *last; // the named form for one unit back
    const char *next; // the named form for one unit ahead
};

// Months and years by their average length; a relative date is not a calendar.
constexpr Unit units[] = {
    {365 * 86400 + 20952, "year", "last year", "next year"},
    {2629746, "month", "last month", "next month"},
    {7 * 86400, "week", "last week", "next week"},
    {86400, "day", "yesterday", "tomorrow"},
    {3600, "hour", nullptr, nullptr},
    {60, "minute", nullptr, nullptr},
    {1, "second", nullptr, nullptr},
};

} // namespace

QString text(const QDateTime &moment, const QDateTime &now)
{
    const qint64 delta = moment.secsTo(now); // positive: in the past
    const qint64 distance = delta < 0 ? -delta : delta;
    for (const Unit &unit : units) {
        const qint64 count = distance / unit.seconds;
        if (count == 0)
            continue;
        if (count == 1 && unit.last)
            return QLatin1String(delta > 0 ? unit.last : unit.next);
        const QString amount = QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit.name),
                                                              count == 1 ? QString() : QStringLiteral("s"));
        return delta > 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

} // namespace RelativeDate
