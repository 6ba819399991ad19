#pragma once

#include "track.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Cache of cover pictures as JPEG thumbnails, keyed by artwork id.
class ArtworkCache {
public:
    virtual ~ArtworkCache() = default;
    virtual void prefetch(const Track &track) = 0;
    virtual std::optional<QByteArray> cachedImage(const Track &track) const = 0;
    virtual std::optional<QByteArray> imageById(const QString &id) const = 0;
    // The id of the track's picture once it is cached, else nothing.
    virtual std::optional<QString> cachedArtworkId(const Track &track) const = 0;
    // Where the feed serves that picture: "/artwork?id=…".
    std::optional<QString> artworkPath(const Track &track) const
    {
        const std::optional<QString> id = cachedArtworkId(track);
        return id ? std::optional<QString>(QStringLiteral("/artwork?id=") + *id) : std::nullopt;
    }
};
