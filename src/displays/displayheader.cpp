#include "displayheader.h"

#include "textrules.h"

#include <QStringList>

namespace {
QString cut(const QString &field)
{
    if (field.size() <= DisplayHeader::maxFieldLength)
        return field;
    // Never half a surrogate pair.
    const qsizetype length = field.at(DisplayHeader::maxFieldLength - 1).isHighSurrogate()
        ? DisplayHeader::maxFieldLength - 1
        : DisplayHeader::maxFieldLength;
    return field.left(length);
}
} // namespace

std::optional<DisplayHeader> DisplayHeader::parse(const QString &value)
{
    QStringList fields = value.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (QString &field : fields)
        field = TextRules::trimSpacesAndTabs(field);
    if (fields.size() < 3 || fields.at(2).isEmpty())
        return std::nullopt;
    // A board this build does not know must not be mistaken for one it does.
    const QString raw = fields.size() == 3 ? QString() : fields.at(3).toLower();
    const auto board = DisplayBoards::fromRawValue(raw);
    if (!board)
        return std::nullopt;
    return DisplayHeader{cut(fields.at(0)), cut(fields.at(1)), cut(fields.at(2).toUpper()), *board};
}
