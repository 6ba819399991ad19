#pragma once

#include <QList>
#include <QString>
#include <optional>

// The four sources. Declaration order is the order of listing and of tie-breaks.
enum class SourceID { music, spotify, roon, plex };

namespace Sources {
// All sources in declaration order.
const QList<SourceID> &all();
// All sources sorted by raw value (music, plex, roon, spotify).
const QList<SourceID> &byRawValue();
QString rawValue(SourceID id);
// The name a source goes by when nothing more is known; the local player's
// own name comes from the player (PlayerSource::displayName).
QString displayName(SourceID id);
// Exact, case-sensitive match of a raw value.
std::optional<SourceID> fromRawValue(const QString &text);
}
