#pragma once

#include "track.h"

#include <QList>
#include <QPair>
#include <functional>
#include <optional>

// The Roon extension client as the core sees it. All calls on the main thread.
class RoonSource {
public:
    virtual ~RoonSource() = default;
    virtual void start(const QString &preferredZone, const QString &manualCore) = 0;
    virtual void stop() = 0;
    virtual void setPreferredZone(const QString &zone) = 0;
    virtual void setPausedTimeout(double seconds) = 0;
    // Called on the main thread whenever the Core reports a change.
    virtual void setOnChange(std::function<void()> onChange) = 0;
    // The zone's track; with no name the preferred or most active zone.
    virtual Track track(const std::optional<QString> &zoneName) const = 0;
    virtual QStringList zoneNames() const = 0;
    // (name, state) pairs sorted by name.
    virtual QList<QPair<QString, QString>> zoneList() const = 0;
    virtual std::optional<QString> control(const std::optional<QString> &zoneName, const QString &action,
                                           std::optional<int> value) = 0;
};
