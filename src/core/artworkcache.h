#pragma once

#include "track.h"

#include <QByteArray>
#include <optional>

// Cache of cover pictures as JPEG thumbnails, keyed by artwork id.
class ArtworkCache {
public:
    virtual ~ArtworkCache() = default;
    virtual void prefetch(const Track &track) = 0;
    virtual std::optional<QByteArray> cachedImage(const Track &track) const = 0;
    virtual std::optional<QByteArray> imageById(const QString &id) const = 0;
    // "/artwork?id=…" once the picture is cached, else nothing.
    virtual std::optional<QString> artworkPath(const Track &track) const = 0;
};
