#pragma once

#include <QList>
#include <QString>
#include <optional>

// The two kinds of display hardware, in the order they are listed everywhere.
enum class DisplayBoard { waveshare, oled };

namespace DisplayBoards {
// Every board in listing order.
const QList<DisplayBoard> &all();
// The board field of the display header: "" for the touch display.
QString rawValue(DisplayBoard board);
std::optional<DisplayBoard> fromRawValue(const QString &raw);
// "Touch display" or "OLED", in English (logs, the firmware check's status).
QString displayName(DisplayBoard board);
// The same in the session's language, for a person to read.
QString shownName(DisplayBoard board);
// "waveshare" or "oled", as the feed's JSON names the board.
QString jsonName(DisplayBoard board);
std::optional<DisplayBoard> fromJsonName(const QString &name);
// The chip identifier a firmware image for the board carries.
quint16 chipID(DisplayBoard board);
}
