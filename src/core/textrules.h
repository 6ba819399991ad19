#pragma once

#include <QString>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

// Small text and number rules shared by the feed, the players and the Roon client.
namespace TextRules {
// Removes spaces and tabs (only those) from both ends.
QString trimSpacesAndTabs(const QString &text);
// A name a peer gives for itself, fit to show in one line: control characters
// dropped, white space runs made one blank, at most maxShownName characters.
constexpr int maxShownName = 80;
QString shownName(const QString &text);
// A line fit for a terminal: control characters (escape sequences, bells,
// line breaks), bidirectional overrides and isolates, and line and paragraph
// separators shown as U+FFFD; tabs kept. Everything a peer wrote passes
// through it before it is printed.
QString printable(const QString &line);
// A whole decimal number with an optional sign and nothing else, that fits an int.
std::optional<int> wholeNumber(const QString &text);

// A peer's number truncated toward zero, when that fits Int; none for NaN,
// infinities and anything outside Int's range (converting those is undefined).
template <typename Int>
std::optional<Int> wholePart(double value)
{
    static_assert(std::is_integral_v<Int> && std::is_signed_v<Int>);
    // 2^(bits-1) is exact as a double; Int's maximum may not be.
    constexpr double limit = -double(std::numeric_limits<Int>::min());
    const double whole = std::trunc(value);
    if (!(whole >= -limit && whole < limit))
        return std::nullopt;
    return Int(whole);
}
}
