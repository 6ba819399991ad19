#pragma once

#include <QString>
#include <optional>

// Small text rules shared by the feed, the players and the Roon client.
namespace TextRules {
// Removes spaces and tabs (only those) from both ends.
QString trimSpacesAndTabs(const QString &text);
// A whole decimal number with an optional sign and nothing else, that fits an int.
std::optional<int> wholeNumber(const QString &text);
}
