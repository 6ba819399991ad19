#pragma once

#include <QChar>

// The status scripts' line: fields separated by U+001F, in this order. Both
// the MPRIS bridge that writes the line and the reader that turns it into a
// Track take the positions from here.
namespace FieldLine {

inline constexpr QChar separator = QChar(0x1F);

enum Field : int {
    State,
    Title,
    Artist,
    Album,
    AlbumArtist,
    Duration,
    Position,
    Genre,
    Year,
    Id,
    StreamTitle,
    TrackNumber,
    TrackCount,
    DiscNumber,
    Playlist,
    QueueIndex,
    QueueCount,
    Volume,
    ArtworkURL, // Spotify's always; the local player's when it names a cover
};

// A line carries the fields up to one of these counts; a reader takes each
// group only when the line reaches its end.
inline constexpr int basicFields = StreamTitle + 1;
inline constexpr int numberedFields = QueueCount + 1;
inline constexpr int musicFields = Volume + 1;
inline constexpr int coverFields = ArtworkURL + 1;

} // namespace FieldLine
