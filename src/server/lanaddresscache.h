#pragma once

#include "clock.h"

#include <QString>
#include <functional>

// Keeps the LAN address for a few seconds. Every request without a usable
// Host header needs it, and a fresh lookup reads all interfaces and
// /proc/net/route on the main thread. Main thread only.
class LanAddressCache {
public:
    using Lookup = std::function<QString()>;
    static constexpr qint64 defaultMaxAgeMs = 5000;

    LanAddressCache(const Clock &clock, Lookup lookup, qint64 maxAgeMs = defaultMaxAgeMs);
    QString value();

private:
    const Clock &m_clock;
    Lookup m_lookup;
    qint64 m_maxAgeMs;
    QString m_value;
    QDateTime m_lookedUpAt;
};
