#include "relativedate.h"

#include <QCoreApplication>

namespace RelativeDate {

namespace {

struct Unit {
    qint64 seconds;
    const char *name;
    const char *ago;   // "%n years ago", for the catalogs
    const char *ahead; // "in %n years"
    const char *last;  // the named form for one unit back
    const char *next;  // the named form for one unit ahead
};

// Months and years by their average length; a relative date is not a calendar.
constexpr Unit units[] = {
    {365 * 86400 + 20952, "year", QT_TRANSLATE_N_NOOP("RelativeDate", "%n year(s) ago"),
     QT_TRANSLATE_N_NOOP("RelativeDate", "in %n year(s)"), QT_TRANSLATE_NOOP("RelativeDate", "last year"),
     QT_TRANSLATE_NOOP("RelativeDate", "next year")},
    {2629746, "month", QT_TRANSLATE_N_NOOP("RelativeDate", "%n month(s) ago"),
     QT_TRANSLATE_N_NOOP("RelativeDate", "in %n month(s)"), QT_TRANSLATE_NOOP("RelativeDate", "last month"),
     QT_TRANSLATE_NOOP("RelativeDate", "next month")},
    {7 * 86400, "week", QT_TRANSLATE_N_NOOP("RelativeDate", "%n week(s) ago"),
     QT_TRANSLATE_N_NOOP("RelativeDate", "in %n week(s)"), QT_TRANSLATE_NOOP("RelativeDate", "last week"),
     QT_TRANSLATE_NOOP("RelativeDate", "next week")},
    {86400, "day", QT_TRANSLATE_N_NOOP("RelativeDate", "%n day(s) ago"),
     QT_TRANSLATE_N_NOOP("RelativeDate", "in %n day(s)"), QT_TRANSLATE_NOOP("RelativeDate", "yesterday"),
     QT_TRANSLATE_NOOP("RelativeDate", "tomorrow")},
    {3600, "hour", QT_TRANSLATE_N_NOOP("RelativeDate", "%n hour(s) ago"),
     QT_TRANSLATE_N_NOOP("RelativeDate", "in %n hour(s)"), nullptr, nullptr},
    {60, "minute", QT_TRANSLATE_N_NOOP("RelativeDate", "%n minute(s) ago"),
     QT_TRANSLATE_N_NOOP("RelativeDate", "in %n minute(s)"), nullptr, nullptr},
    {1, "second", QT_TRANSLATE_N_NOOP("RelativeDate", "%n second(s) ago"),
     QT_TRANSLATE_N_NOOP("RelativeDate", "in %n second(s)"), nullptr, nullptr},
};

QString translated(const char *text, qint64 count = -1)
{
    return QCoreApplication::translate("RelativeDate", text, nullptr, int(qMin<qint64>(count, INT_MAX)));
}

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
            return translated(delta > 0 ? unit.last : unit.next);
        const char *source = delta > 0 ? unit.ago : unit.ahead;
        const QString shown = translated(source, count);
        // Without a catalog the source comes back with %n filled in; the
        // English forms are made here.
        if (shown != QString::fromUtf8(source).replace(QLatin1String("%n"), QString::number(count)))
            return shown;
        const QString amount = QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit.name),
                                                              count == 1 ? QString() : QStringLiteral("s"));
        return delta > 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return translated(QT_TRANSLATE_NOOP("RelativeDate", "now"));
}

} // namespace RelativeDate
