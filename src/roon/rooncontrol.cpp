/*
 * Translates an action word for a zone into the transport requests that carry it out, without
 * sending anything or keeping state. plan checks the registration first, then the zone, then the
 * action, and the first check that fails decides the error text. The result holds either an error
 * or at least one request; RoonClient::control sends the requests.
 */
#include "rooncontrol.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace RoonControl {

namespace {
const QString controlPath = QStringLiteral("com.roonlabs.transport:2/control");
const QString seekPath = QStringLiteral("com.roonlabs.transport:2/seek");
const QString volumePath = QStringLiteral("com.roonlabs.transport:2/change_volume");
const QString noVolume = QStringLiteral("This Roon zone has no adjustable volume");

Plan failure(const QString &text)
{
    Plan p;
    p.error = text;
    return p;
}
} // namespace

// Maps a percentage onto the output's own range and rounds to a multiple of step, counted from 0.
// With min -80, max 0, step 0.5 and 33 percent, -53.6 becomes -107 steps, so -53.5. A step of 0 or
// less leaves the level unrounded.
double volumeLevel(double min, double max, double step, int percent)
{
    const double level = (max - min) * double(percent) / 100.0 + min;
    if (step > 0)
        return std::round(level / step) * step;
    return level;
}

Plan plan(const RoonZones &zones, bool registered, const std::optional<QString> &zoneName, const QString &action,
          std::optional<int> value)
{
    if (!registered)
        return failure(QStringLiteral("Roon is not connected"));

    // An empty name counts as no name and gives way to the preferred zone. With neither, findZone
    // is asked without a name.
    std::optional<QString> wanted;
    if (zoneName && !zoneName->isEmpty())
        wanted = *zoneName;
    else if (!zones.preferredZone().isEmpty())
        wanted = zones.preferredZone();
    const auto zone = zones.findZone(wanted);
    if (!zone || !zone->value(QStringLiteral("zone_id")).isString())
        return failure(QStringLiteral("No Roon zone to control"));
    const QString zoneId = zone->value(QStringLiteral("zone_id")).toString();
    const QString target = QStringLiteral("zone_or_output_id");

    Plan p;
    if (action == QLatin1String("playpause") || action == QLatin1String("play") || action == QLatin1String("pause")
        || action == QLatin1String("next") || action == QLatin1String("stop")) {
        p.requests.append({controlPath, QJsonObject{{target, zoneId}, {QStringLiteral("control"), action}}});
        return p;
    }
    // The Core is sent "previous" for both spellings, so this action cannot be passed through like
    // those above.
    if (action == QLatin1String("prev") || action == QLatin1String("previous")) {
        p.requests.append({controlPath, QJsonObject{{target, zoneId}, {QStringLiteral("control"), QStringLiteral("previous")}}});
        return p;
    }
    if (action == QLatin1String("seek") || action == QLatin1String("seekby")) {
        if (!value)
            return failure(action + QStringLiteral(" needs value=seconds"));
        // The same value is a position for "seek" and an offset for "seekby", where it may be
        // negative. It is not limited here.
        const QString how = action == QLatin1String("seek") ? QStringLiteral("absolute") : QStringLiteral("relative");
        p.requests.append({seekPath, QJsonObject{{target, zoneId}, {QStringLiteral("how"), how},
                                                 {QStringLiteral("seconds"), *value}}});
        return p;
    }
    if (action == QLatin1String("volume")) {
        if (!value)
            return failure(QStringLiteral("volume needs value=0..100"));
        // A value of 150 is taken as 100 and -5 as 0, so an out-of-range value is not an error.
        const int percent = std::clamp(*value, 0, 100);
        const QJsonValue outputsValue = zone->value(QStringLiteral("outputs"));
        const QJsonArray outputs = outputsValue.isArray() ? outputsValue.toArray() : QJsonArray();
        // Each output is worked out from its own range: 50 percent is 50 on a scale of 0 to 100
        // and -40 on one of -80 to 0.
        for (const QJsonValue &outputValue : outputs) {
            if (!outputValue.isObject())
                continue;
            const QJsonObject output = outputValue.toObject();
            const QJsonValue outputId = output.value(QStringLiteral("output_id"));
            const QJsonValue volumeValue = output.value(QStringLiteral("volume"));
            if (!outputId.isString() || !volumeValue.isObject())
                continue;
            const QJsonObject volume = volumeValue.toObject();
            const QJsonValue type = volume.value(QStringLiteral("type"));
            // An incremental volume only knows up and down, so there is no absolute level to send.
            if (type.isString() && type.toString() == QLatin1String("incremental"))
                continue;
            const QJsonValue min = volume.value(QStringLiteral("min"));
            const QJsonValue max = volume.value(QStringLiteral("max"));
            if (!min.isDouble() || !max.isDouble())
                continue;
            const QJsonValue stepValue = volume.value(QStringLiteral("step"));
            // A missing step means whole numbers, whereas a step given as 0 turns rounding off in
            // volumeLevel.
            const double step = stepValue.isDouble() ? stepValue.toDouble() : 1.0;
            const double level = volumeLevel(min.toDouble(), max.toDouble(), step, percent);
            // A range so wide that the arithmetic overflows names no level the Core could take.
            if (!std::isfinite(level))
                continue;
            p.requests.append({volumePath, QJsonObject{{QStringLiteral("output_id"), outputId.toString()},
                                                       {QStringLiteral("how"), QStringLiteral("absolute")},
                                                       {QStringLiteral("value"), level}}});
        }
        // An error only if every output was passed over; in a mixed zone the adjustable ones are
        // set and the others left alone.
        if (p.requests.isEmpty())
            return failure(noVolume);
        return p;
    }
    return failure(QStringLiteral("unknown action"));
}

} // namespace RoonControl
