/*
 * Breaks each dotted version into a list of whole numbers and compares the two lists from the
 * left, so 1.10 ranks above 1.9 where a plain text comparison would not.
 */
#include "firmwareversion.h"

#include <QStringList>
#include <limits>

namespace {

// A decimal number with an optional sign; anything else, or one too large to
// hold, counts as 0.
qint64 pieceValue(const QString &piece)
{
    qsizetype i = 0;
    bool negative = false;
    if (piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-'))) {
        negative = piece.at(0) == QLatin1Char('-');
        i = 1;
    }
    if (i == piece.size())
        return 0;
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        const QChar c = piece.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        const int digit = c.unicode() - '0';
        // Tested before multiplying, because a signed overflow would be undefined behaviour.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

QList<qint64> pieces(const QString &version)
{
    QList<qint64> values;
    // Empty parts are dropped rather than counted as 0, so 1..2 compares like 1.2.
    for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        values.append(pieceValue(piece));
    return values;
}

} // namespace

namespace FirmwareVersion {

int compare(const QString &a, const QString &b)
{
    const QList<qint64> left = pieces(a);
    const QList<qint64> right = pieces(b);
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        // For 1.2 against 1.2.1 the third round compares 0 with 1 and returns -1.
        const qint64 x = left.value(i, 0);
        const qint64 y = right.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace FirmwareVersion
