#pragma once

#include "track.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <optional>

// The rules of the poll cycle as plain functions of tracks, times and the
// preference: what a source's answer is stored as, and which stored track is
// the current one.
namespace TrackSelection {

// When a source's track last turned "playing", and when its current pause began.
struct Times {
    std::optional<QDateTime> playingSince;
    std::optional<QDateTime> pausedSince;
};

struct Stored {
    Track track;
    Times times;
};

// A pause longer than the time-out (whole seconds; below 1 never) ends as "stopped".
bool pausedTooLong(const QDateTime &pausedSince, const QDateTime &now, int pausedTimeout);

// What a source's answer is stored as, given what was stored before (none
// before its first answer) and the source's times.
Stored receive(const Track *previous, const Times &times, const Track &incoming, const QDateTime &now,
               int pausedTimeout);

// The source whose stored track is the current one among the enabled sources
// (declaration order) that have a track; none when none has.
std::optional<SourceID> current(const QList<SourceID> &enabled, const QHash<SourceID, Track> &tracks,
                                const QHash<SourceID, Times> &times, const QString &preferredSource);

} // namespace TrackSelection
