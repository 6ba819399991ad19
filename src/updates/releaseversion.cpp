/*
 * Splits a version string into its leading dotted number and the text after it, then orders by
 * number and looks at the text only on a tie.
 */
#include "releaseversion.h"

#include <QVersionNumber>

namespace ReleaseVersion {

namespace {

struct Parsed {
    QVersionNumber number;
    QString suffix;
};

Parsed parse(const QString &version)
{
    const QString text = version.trimmed();
    qsizetype suffixStart = 0;
    Parsed parsed;
    // normalized() drops trailing zeros, which makes 1.2.0 equal 1.2. suffixStart is where the
    // number ended: 2.0-rc1 gives 2 and "-rc1".
    parsed.number = QVersionNumber::fromString(text, &suffixStart).normalized();
    parsed.suffix = text.mid(suffixStart);
    return parsed;
}

} // namespace

bool isValid(const QString &version)
{
    const QString text = version.trimmed();
    return !text.isEmpty() && text.at(0).isDigit() && !QVersionNumber::fromString(text).isNull();
}

int compare(const QString &a, const QString &b)
{
    const Parsed left = parse(a);
    const Parsed right = parse(b);
    if (const int byNumber = QVersionNumber::compare(left.number, right.number))
        return byNumber;
    if (left.suffix == right.suffix)
        return 0;
    if (left.suffix.isEmpty())
        return 1;
    if (right.suffix.isEmpty())
        return -1;
    // Both are pre-releases of the same number; plain text order puts "-beta" before "-rc1".
    return left.suffix.compare(right.suffix);
}

} // namespace ReleaseVersion
