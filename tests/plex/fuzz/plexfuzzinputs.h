#pragma once

// What one fuzz input does to the reader of a Plex server's sessions list;
// shared by the libFuzzer target and the test that replays the kept corpus.

#include "plexsource.h"

#include <cstdlib>

namespace PlexFuzz {

// Any bytes as a sessions answer: a Plex track (or the "unexpected answer"
// error), and a cover address that stays on the server the token is for.
inline void sessionsInput(const QByteArray &data)
{
    const QUrl sessions = *PlexSource::sessionsAddress(QStringLiteral("192.168.1.20:32400"));
    for (const QString &filter : {QString(), QStringLiteral("living room")}) {
        Track track = PlexSource::readSessions(data, filter);
        if (track.source != SourceID::plex)
            std::abort();
        PlexSource::addArtwork(track, sessions, QStringLiteral("token"));
        if (track.artworkKey.isEmpty())
            continue;
        const std::optional<QUrl> &cover = track.artworkURL;
        if (!cover || cover->scheme() != sessions.scheme() || cover->host() != sessions.host()
            || cover->port() != sessions.port())
            std::abort();
    }
}

} // namespace PlexFuzz
