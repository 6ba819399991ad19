/*
 * Builds the blank and the stopped record of a source, and reduces a record to the signature by
 * which changes are noticed.
 */
#include "track.h"

Track Track::empty(std::optional<SourceID> source)
{
    Track t;
    t.source = source;
    return t;
}

Track Track::stopped(std::optional<SourceID> source, const QString &zone)
{
    Track t = empty(source);
    t.state = PlayState::stopped;
    t.zone = zone;
    return t;
}

Track::Signature Track::changeSignature() const
{
    // An absent error and an empty one give the same signature; an unknown queueRemaining becomes
    // -1, which differs from 0 left.
    return {source,      state,      title,   artist,   album,       streamTitle,
            zone,        error.value_or(QString()), playlist, trackNumber, queueIndex,
            queueRemaining.value_or(-1)};
}

size_t qHash(const Track::Signature &s, size_t seed)
{
    return qHashMulti(seed, s.source ? int(*s.source) : -1, int(s.state), s.title, s.artist, s.album, s.streamTitle,
                      s.zone, s.error, s.playlist, s.trackNumber, s.queueIndex, s.queueRemaining);
}
