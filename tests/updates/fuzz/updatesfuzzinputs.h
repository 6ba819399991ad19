#pragma once

// What one fuzz input does to the update feed reader and the choice of the
// release offered; shared by the libFuzzer target and the test that replays
// the kept corpus.

#include "appcast.h"
#include "releaseversion.h"
#include "updateoffer.h"

#include <cstdlib>

namespace UpdatesFuzz {

// Any bytes as the update feed: either refused with a reason, or a feed from
// which the offer for each kind of package is a release newer than the
// running one, of that kind and within the size limit, or none.
inline void feedInput(const QByteArray &data)
{
    QString error;
    const std::optional<Appcast> appcast = Appcast::parse(data, &error);
    if (!appcast) {
        if (error.isEmpty())
            std::abort();
        return;
    }
    constexpr qint64 maxBytes = 1 << 20;
    const QString running = QStringLiteral("1.0.0");
    for (const char *type : {UpdateOffer::appImageType, UpdateOffer::debianPackageType}) {
        const UpdateOffer::Choice choice = UpdateOffer::choose(*appcast, running, QLatin1String(type), maxBytes);
        if (!choice.available)
            continue;
        const UpdateOffer &offer = choice.offer;
        if (ReleaseVersion::compare(offer.version, running) <= 0 || offer.length <= 0 || offer.length > maxBytes
            || offer.signature.size() != 64 || offer.releaseSignature.size() != 64 || !offer.packageUrl.isValid())
            std::abort();
    }
}

} // namespace UpdatesFuzz
