#pragma once

#include "clock.h"
#include "track.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <optional>

// The zones a Roon Core reports, with three time stamps per zone of our own,
// and everything decided from them: which zone to show, its track, the name
// lists. No I/O: the session feeds it the Core's zone messages.
class RoonZones {
public:
    // What the track needs to know of the session.
    struct Session {
        std::optional<QString> coreName; // set while registered
        QString statusText;
        std::optional<QString> coreHTTP; // "http://host:port"
    };

    explicit RoonZones(const Clock &clock) : m_clock(clock) {}

    // One reply of the zone subscription ("Subscribed", "Changed"). Returns
    // false when the message had no body and nothing should be announced.
    bool handleZones(const QString &name, const std::optional<QJsonObject> &body);
    // Forget the zones (not the time stamps).
    void clear() { m_zones.clear(); }

    void setPausedTimeout(double seconds) { m_pausedTimeout = seconds; }
    double pausedTimeout() const { return m_pausedTimeout; }
    void setPreferredZone(const QString &zone) { m_preferredZone = zone; }
    QString preferredZone() const { return m_preferredZone; }

    // The zone looked for by name, or the most likely listened-to one.
    std::optional<QJsonObject> findZone(const std::optional<QString> &name) const;
    bool isPausedTooLong(const QJsonObject &zone) const;
    static std::optional<int> volumePercent(const QJsonObject &zone);

    // A zone's track; with no (or an empty) name the preferred or most active zone.
    Track track(const std::optional<QString> &name, const Session &session) const;
    QStringList zoneNames() const;
    QList<QPair<QString, QString>> zoneList() const;

    const QMap<QString, QJsonObject> &zones() const { return m_zones; }
    std::optional<QDateTime> playingSince(const QString &id) const { return lookup(m_playingSince, id); }
    std::optional<QDateTime> lastPlayed(const QString &id) const { return lookup(m_lastPlayed, id); }
    std::optional<QDateTime> pausedAt(const QString &id) const { return lookup(m_pausedAt, id); }

private:
    void upsert(const QJsonObject &zone);
    void forgetTimes(const QString &zoneId);
    void forgetTimesOfAbsentZones();
    void seek(const QJsonObject &entry);
    static std::optional<QDateTime> lookup(const QHash<QString, QDateTime> &map, const QString &id);

    const Clock &m_clock;
    QMap<QString, QJsonObject> m_zones;
    QHash<QString, QDateTime> m_playingSince;
    QHash<QString, QDateTime> m_lastPlayed;
    QHash<QString, QDateTime> m_pausedAt;
    double m_pausedTimeout = 300.0;
    QString m_preferredZone;
};
