#pragma once

#include <QDateTime>
#include <QString>

// A moment in words relative to now, named where a name exists and with the
// unit written out: "now", "5 minutes ago", "3 hours ago", "yesterday",
// "last week", "in 2 days". The largest unit that fits is used.
namespace RelativeDate {

QString text(const QDateTime &moment, const QDateTime &now);

} // namespace RelativeDate
