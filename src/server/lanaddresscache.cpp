#include "lanaddresscache.h"

LanAddressCache::LanAddressCache(const Clock &clock, Lookup lookup, qint64 maxAgeMs)
    : m_clock(clock)
    , m_lookup(std::move(lookup))
    , m_maxAgeMs(maxAgeMs)
{
}

QString LanAddressCache::value()
{
    const QDateTime now = m_clock.now();
    if (m_lookedUpAt.isValid()) {
        const qint64 age = m_lookedUpAt.msecsTo(now);
        // A clock set back counts as old: look again rather than trust it.
        if (age >= 0 && age < m_maxAgeMs)
            return m_value;
    }
    m_value = m_lookup();
    m_lookedUpAt = now;
    return m_value;
}
