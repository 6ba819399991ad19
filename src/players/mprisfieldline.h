#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Builds the status scripts' field line from a player's MPRIS properties
// (the result of one GetAll on org.mpris.MediaPlayer2.Player).
class MprisFieldLine {
public:
    // The field line of the Apple Music (18 fields, 19 with the player's cover
    // address) or Spotify (19 fields) status script; "stopped" alone when the
    // player is stopped.
    static QString build(const QVariantMap &properties, bool spotify);
    // An id that names the track rather than its place in a list: the
    // player's track id joined with its address (else title, artist, album).
    static QString trackId(const QVariantMap &metadata);
    static QString artUrl(const QVariantMap &metadata);
    // A length or position in microseconds (MPRIS's 64-bit "x"), read from a
    // number or a numeric text; negative, out-of-range or unreadable values give 0.
    static qint64 microseconds(const QVariant &value);
    // Turns what QtDBus hands back (arguments, variants, object paths) into
    // plain maps, lists, texts and numbers.
    static QVariant plain(const QVariant &value);
};
