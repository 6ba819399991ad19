#include "displayboard.h"

namespace DisplayBoards {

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
    for (DisplayBoard board : all()) {
        if (rawValue(board) == raw)
            return board;
    }
    return std::nullopt;
}

QString displayName(DisplayBoard board)
{
    return board == DisplayBoard::oled ? QStringLiteral("OLED") : QStringLiteral("Touch display");
}

QString jsonName(DisplayBoard board)
{
    return board == DisplayBoard::oled ? QStringLiteral("oled") : QStringLiteral("waveshare");
}

std::optional<DisplayBoard> fromJsonName(const QString &name)
{
    for (DisplayBoard board : all()) {
        if (jsonName(board) == name)
            return board;
    }
    return std::nullopt;
}

quint16 chipID(DisplayBoard board)
{
    return board == DisplayBoard::oled ? 5 : 9;
}

} // namespace DisplayBoards
