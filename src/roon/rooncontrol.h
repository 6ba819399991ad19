#pragma once

#include "roonzones.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Turns a transport command into the requests for the Core's transport
// service, or into the error text the caller shows. Sends nothing itself.
namespace RoonControl {

struct Request {
    QString path;
    QJsonObject body;
    bool operator==(const Request &) const = default;
};

struct Plan {
    std::optional<QString> error;
    QList<Request> requests;
};

Plan plan(const RoonZones &zones, bool registered, const std::optional<QString> &zoneName, const QString &action,
          std::optional<int> value);

// The absolute level for a percentage on one output's volume range, rounded to its step.
double volumeLevel(double min, double max, double step, int percent);

} // namespace RoonControl
