#pragma once

#include "track.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace TrackRender {
// The feed's names of a source ("music", ..., "none" for no source) and of a
// state ("playing", "paused", "stopped", "not_running", "unknown").
QString sourceName(std::optional<SourceID> source);
QString stateName(PlayState state);
// Artist - Title (Album), or the stream title alone.
QString displayLine(const Track &track);
// Plain ASCII for displays without accented glyphs.
QString asciiFold(const QString &text);
// value with at most `places` decimals, rounded as printf's %.Nf does.
QJsonValue decimalNumber(double value, int places);
// The thirty-member object of a track. artworkPath is the cached picture's
// path, if any; base is "http://host[:port]".
QJsonObject trackJSON(const Track &track, bool ascii, const QString &base,
                      const std::optional<QString> &artworkPath, const QDateTime &now);
// The feed's JSON writer: compact, keys sorted, "/" not escaped.
QByteArray jsonBody(const QJsonValue &value);

// A track's JSON body around its "updated" member, which alone moves with the
// clock: rendered once per track, filled in per request.
struct TrackShape {
    QByteArray before; // up to and with "updated":
    QByteArray after;
};
TrackShape trackShape(const Track &track, bool ascii, const QString &base, const std::optional<QString> &artworkPath);
// The same bytes as jsonBody(trackJSON(…, now)).
QByteArray trackBody(const TrackShape &shape, const QDateTime &now);
}
