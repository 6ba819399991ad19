#pragma once

#include <QString>

namespace FirmwareVersion {
// Compares dotted decimal versions piece by piece: -1 when a is older, 0 when
// equal, 1 when newer. A missing piece counts as 0, and so does a piece that
// is not a whole number, so 1.2 equals 1.2.0 and 1.2b counts as 1.0.
int compare(const QString &a, const QString &b);
}
