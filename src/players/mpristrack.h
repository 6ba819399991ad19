#pragma once

#include "sourceid.h"
#include "track.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The MPRIS player's properties (org.mpris.MediaPlayer2.Player, with D-Bus
// types already made plain: maps, lists, texts, numbers) as a Track.
//
// Real players stray from the MPRIS text, and every form they send is read:
// genre and artists as a text or a list; a track number missing, as text
// ("4", "4/12") or under a lower-case key; dates with or without a zone, or
// bare ("1987-06"); numbers out of range; no cover address.
Track mpristrack(SourceID source, const QVariantMap &properties);

namespace Mpris {
// What names the current track: the player's track id joined with its
// address, else with title, artist and album ("/0" alone would name
// whatever plays first). Empty when the player names no track.
QString trackId(const QVariantMap &metadata);
// The cover address the player names (mpris:artUrl), trimmed.
QString artUrl(const QVariantMap &metadata);
// A time in microseconds as a whole number of at least 0 (0 when it is
// negative, not a number or beyond 64 bits).
qint64 microseconds(const QVariant &value);
}
