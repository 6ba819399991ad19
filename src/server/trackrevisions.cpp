/*
 * Decides whether a track answer differs from the last one given for the same variant, and names
 * each distinct answer with a revision. revision() compares the track without its position, then
 * the cover path, then the position against where playback should have taken it. Entries leave the
 * table through forgetIdle() or, when it is full, through forgetLeastAsked().
 */
#include "trackrevisions.h"

#include "clock.h"

#include <algorithm>
#include <cmath>

// The capacity is at least 1: with 0, the loop in revision() that makes room would never end.
TrackRevisions::TrackRevisions(const QDateTime &startedAt, int capacity)
    : m_run(QString::number(startedAt.toMSecsSinceEpoch(), 36))
    , m_capacity(std::max(1, capacity))
{
}

QString TrackRevisions::next()
{
    return m_run + QLatin1Char('-') + QString::number(++m_counter);
}

QString TrackRevisions::revision(const TrackVariant &variant, const Track &track,
                                 const std::optional<QString> &artworkPath, const QDateTime &now)
{
    Track still = track;
    still.position = 0;
    const auto found = m_seen.find(variant);
    if (found == m_seen.end()) {
        // Any client can name new kinds (a zone is any text): the table stays bounded.
        while (m_seen.size() >= m_capacity)
            forgetLeastAsked();
        const Seen seen{still, artworkPath, track.position, now, now, next(), ++m_asked};
        return m_seen.insert(variant, seen)->revision;
    }
    Seen &seen = *found;
    seen.askedAt = now;
    seen.askedSerial = ++m_asked;
    bool changed = !(seen.still == still) || seen.artworkPath != artworkPath;
    // Sources report positions at their own pace; only a new value can show a seek.
    if (!changed && track.position != seen.position) {
        // Position 10 seen 5 s ago while playing predicts 15: a report of 17 keeps the revision,
        // while 19 is 4 s off and counts as a seek.
        const double moved =
            track.state == PlayState::playing ? Clock::secondsBetween(seen.positionAt, now) : 0.0;
        changed = std::abs(track.position - (seen.position + moved)) > seekToleranceSeconds;
    }
    // A repeated position keeps its old time, so the next new one is measured from when the value
    // first appeared.
    if (track.position != seen.position || changed) {
        seen.position = track.position;
        seen.positionAt = now;
    }
    if (changed) {
        seen.still = still;
        seen.artworkPath = artworkPath;
        seen.revision = next();
    }
    return seen.revision;
}

void TrackRevisions::forgetIdle(const QDateTime &now, qint64 idleSeconds)
{
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (it->askedAt.secsTo(now) > idleSeconds)
            it = m_seen.erase(it);
        else
            ++it;
    }
}

void TrackRevisions::forgetLeastAsked()
{
    auto least = m_seen.begin();
    for (auto it = m_seen.begin(); it != m_seen.end(); ++it) {
        if (it->askedSerial < least->askedSerial)
            least = it;
    }
    if (least != m_seen.end())
        m_seen.erase(least);
}
