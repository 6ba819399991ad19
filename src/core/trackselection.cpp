/*
 * Decides what a source's answer is stored as and which stored track is the current one. receive()
 * takes the earlier track and times and returns both anew; the playing start it keeps is what
 * current() later compares. Nothing is held here between calls, so the caller has to store the
 * returned times and pass them in again.
 */
#include "trackselection.h"

#include "clock.h"

namespace TrackSelection {

bool pausedTooLong(const QDateTime &pausedSince, const QDateTime &now, int pausedTimeout)
{
    // Strictly longer: with a time-out of 300, a pause of exactly 300 seconds still counts as
    // paused.
    return pausedTimeout >= 1 && Clock::secondsBetween(pausedSince, now) > double(pausedTimeout);
}

Stored receive(const Track *previous, const Times &times, const Track &incoming, const QDateTime &now,
               int pausedTimeout)
{
    Stored out{incoming, times};
    if (incoming.state == PlayState::playing) {
        // Only the change to playing sets the start, so a new song in a source that keeps playing
        // does not make it the latest.
        if (!previous || previous->state != PlayState::playing)
            out.times.playingSince = now;
    } else {
        out.times.playingSince.reset();
    }
    if (incoming.state == PlayState::paused) {
        // The first pause answer starts the pause; later ones keep its start,
        // also once the time-out has replaced the track.
        const QDateTime since = times.pausedSince.value_or(now);
        out.times.pausedSince = since;
        if (pausedTooLong(since, now, pausedTimeout))
            out.track = Track::stopped(incoming.source, incoming.zone);
    } else {
        out.times.pausedSince.reset();
    }
    return out;
}

std::optional<SourceID> current(const QList<SourceID> &enabled, const QHash<SourceID, Track> &tracks,
                                const QHash<SourceID, Times> &times, const QString &preferredSource)
{
    QList<SourceID> candidates;
    for (SourceID id : enabled) {
        if (tracks.contains(id))
            candidates.append(id);
    }
    if (candidates.isEmpty())
        return std::nullopt;

    const auto preferred = Sources::fromRawValue(preferredSource);
    // Needs an id that is in tracks, which holds for the candidates.
    const auto stateOf = [&tracks](SourceID id) { return tracks.find(id)->state; };

    std::optional<SourceID> latest;
    std::optional<QDateTime> latestSince;
    for (SourceID id : candidates) {
        if (stateOf(id) != PlayState::playing)
            continue;
        if (preferred == id)
            return id;
        // A source without a start time counts as the earliest possible; ties keep the earlier candidate.
        const std::optional<QDateTime> since = times.value(id).playingSince;
        if (!latest || (since && (!latestSince || *since > *latestSince))) {
            latest = id;
            latestSince = since;
        }
    }
    if (latest)
        return latest;

    if (preferred && candidates.contains(*preferred) && stateOf(*preferred) == PlayState::paused)
        return preferred;
    for (SourceID id : candidates) {
        if (stateOf(id) == PlayState::paused)
            return id;
    }
    // Stopped and unknown rank alike here, in the order of enabled; the preference no longer
    // counts.
    for (SourceID id : candidates) {
        if (stateOf(id) != PlayState::notRunning)
            return id;
    }
    return candidates.first();
}

} // namespace TrackSelection
