#include "trackrevisions.h"

#include "clock.h"

#include <cmath>

TrackRevisions::TrackRevisions(const QDateTime &startedAt)
    : m_run(QString::number(startedAt.toMSecsSinceEpoch(), 36))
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
        const Seen seen{still, artworkPath, track.position, now, now, next()};
        return m_seen.insert(variant, seen)->revision;
    }
    Seen &seen = *found;
    seen.askedAt = now;
    bool changed = !(seen.still == still) || seen.artworkPath != artworkPath;
    // Sources report positions at their own pace; only a new value can show a seek.
    if (!changed && track.position != seen.position) {
        const double moved =
            track.state == PlayState::playing ? Clock::secondsBetween(seen.positionAt, now) : 0.0;
        changed = std::abs(track.position - (seen.position + moved)) > seekToleranceSeconds;
    }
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
