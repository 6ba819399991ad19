/*
 * Gives the sources two fixed orders and converts between a source and its text. Parsing walks
 * all() and compares with rawValue, so each spelling is held in one place. A new source has to be
 * added to both lists and both switches.
 */
#include "sourceid.h"

#include "usertexts.h"

namespace Sources {

const QList<SourceID> &all()
{
    static const QList<SourceID> list{SourceID::music, SourceID::spotify, SourceID::roon, SourceID::plex};
    return list;
}

const QList<SourceID> &byRawValue()
{
    // Sorted by hand, so a new source must be put in its alphabetical place.
    static const QList<SourceID> list{SourceID::music, SourceID::plex, SourceID::roon, SourceID::spotify};
    return list;
}

QString rawValue(SourceID id)
{
    switch (id) {
    case SourceID::music: return QStringLiteral("music");
    case SourceID::spotify: return QStringLiteral("spotify");
    case SourceID::roon: return QStringLiteral("roon");
    case SourceID::plex: return QStringLiteral("plex");
    }
    return {};
}

QString displayName(SourceID id)
{
    switch (id) {
    case SourceID::music: return UserTexts::musicPlayerFallback();
    case SourceID::spotify: return QStringLiteral("Spotify");
    case SourceID::roon: return QStringLiteral("Roon");
    case SourceID::plex: return QStringLiteral("Plex");
    }
    return {};
}

std::optional<SourceID> fromRawValue(const QString &text)
{
    for (SourceID id : all()) {
        if (rawValue(id) == text)
            return id;
    }
    return std::nullopt;
}

} // namespace Sources
