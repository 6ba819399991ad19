/*
 * Maps each board to its header value, JSON name, readable names and chip number, and maps the
 * first two back. The reverse lookups run the forward function over all(), so both directions
 * share one definition, and a board absent from all() is never found.
 */
#include "displayboard.h"

#include <QCoreApplication>

namespace DisplayBoards {

namespace {
// The board whose name of the given kind is value.
std::optional<DisplayBoard> boardNamed(QString (*nameOf)(DisplayBoard), const QString &value)
{
    for (DisplayBoard board : all()) {
        // The comparison is exact, case included, so "OLED" is not the JSON name "oled"; an
        // unknown name yields no board rather than a default.
        if (nameOf(board) == value)
            return board;
    }
    return std::nullopt;
}
} // namespace

const QList<DisplayBoard> &all()
{
    static const QList<DisplayBoard> boards{DisplayBoard::waveshare, DisplayBoard::oled};
    return boards;
}

QString rawValue(DisplayBoard board)
{
    return board == DisplayBoard::oled ? QStringLiteral("oled-ssd1322") : QString();
}

std::optional<DisplayBoard> fromRawValue(const QString &raw)
{
    // DisplayHeader::parse() lower-cases the field before it calls this.
    return boardNamed(&rawValue, raw);
}

namespace {
const char *nameSource(DisplayBoard board)
{
    return board == DisplayBoard::oled ? QT_TRANSLATE_NOOP("DisplayBoards", "OLED")
                                       : QT_TRANSLATE_NOOP("DisplayBoards", "Touch display");
}
} // namespace

QString displayName(DisplayBoard board)
{
    return QString::fromUtf8(nameSource(board));
}

QString shownName(DisplayBoard board)
{
    return QCoreApplication::translate("DisplayBoards", nameSource(board));
}

QString jsonName(DisplayBoard board)
{
    return board == DisplayBoard::oled ? QStringLiteral("oled") : QStringLiteral("waveshare");
}

std::optional<DisplayBoard> fromJsonName(const QString &name)
{
    return boardNamed(&jsonName, name);
}

quint16 chipID(DisplayBoard board)
{
    return board == DisplayBoard::oled ? 5 : 9;
}

} // namespace DisplayBoards
