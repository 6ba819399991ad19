#include "textrules.h"

namespace TextRules {

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<int> wholeNumber(const QString &text)
{
    qsizetype i = (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (i >= text.size())
        return std::nullopt;
    for (; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString shownName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ? QChar(u' ') : c);
    out = out.simplified();
    if (out.size() > maxShownName) {
        // Never cut a surrogate pair in half.
        qsizetype cut = maxShownName;
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out = out.left(cut).trimmed();
    }
    return out;
}

} // namespace TextRules

QString TextRules::printable(const QString &line)
{
    // Besides control characters: the bidirectional embeddings, overrides and
    // isolates, which make a terminal show text in another order than it is,
    // and the line and paragraph separators. Other format characters (joiners
    // in emoji, soft hyphens) stay.
    const auto unsafe = [](QChar c) {
        const char16_t u = c.unicode();
        return (c.category() == QChar::Other_Control && c != QLatin1Char('\t')) || (u >= 0x202A && u <= 0x202E)
            || (u >= 0x2066 && u <= 0x2069) || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
    };
    QString text = line;
    for (QChar &c : text) {
        if (unsafe(c))
            c = QChar::ReplacementCharacter;
    }
    return text;
}
