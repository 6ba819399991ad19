#pragma once

#include "track.h"

#include <QJsonArray>

// The play history: every received track is observed; "/history" reads it.
class HistoryLog {
public:
    virtual ~HistoryLog() = default;
    virtual void observe(const Track &track) = 0;
    // Up to limit entries, newest first, as JSON objects.
    virtual QJsonArray recent(const QString &source, const QString &zone, int limit) = 0;
};
