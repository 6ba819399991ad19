/*
 * Builds the AppleScript texts that read and control the two player applications; nothing here
 * runs them. The status scripts are fixed texts that return their fields in one shared order, so
 * one reader can split both. command() first turns an action into an AppleScript verb, then wraps
 * that verb in a tell block for the application of the source. The artwork script is filled in
 * with a track id, so that a late request does not return the cover of another track.
 */
#include "playerscripts.h"

#include <algorithm>

namespace {

// Returns 18 fields, or just the word "stopped" with no separators. Every field has a default
// before the try blocks, because a property that cannot be read ends its block: if the year fails,
// the persistent ID after it stays empty, but the track numbers in the next block are still read.
// A volume of -1 means it could not be read, as 0 is a real volume. The playlist fields are filled
// only when its special kind is "none".
const QString musicStatus = QStringLiteral(R"(set sep to (character id 31)
with timeout of 3 seconds
tell application "Music"
    set st to (player state as text)
    if st is "stopped" then return st
    set nm to ""
    set ar to ""
    set al to ""
    set aa to ""
    set du to 0
    set ge to ""
    set yr to 0
    set pid to ""
    set tn to 0
    set tc to 0
    set dn to 0
    set pl to ""
    set ix to 0
    set pc to 0
    set vol to -1
    set stt to ""
    set pos to 0
    try
        set ct to current track
        set nm to name of ct
        set ar to artist of ct
        set al to album of ct
        set aa to album artist of ct
        set du to duration of ct
        set ge to genre of ct
        set yr to year of ct
        set pid to persistent ID of ct
    end try
    try
        set tn to track number of ct
        set tc to track count of ct
        set dn to disc number of ct
    end try
    try
        set cp to current playlist
        if ((special kind of cp) as text) is "none" then
            set pl to name of cp
            set ix to index of current track
            set pc to count of tracks of cp
        end if
    end try
    try
        set vol to sound volume
    end try
    try
        set s to current stream title
        if s is not missing value then set stt to s
    end try
    try
        set p to player position
        if p is not missing value then set pos to p
    end try
    return st & sep & nm & sep & ar & sep & al & sep & aa & sep & (du as text) & sep & (pos as text) & sep & ge & sep & (yr as text) & sep & pid & sep & stt & sep & (tn as text) & sep & (tc as text) & sep & (dn as text) & sep & pl & sep & (ix as text) & sep & (pc as text) & sep & (vol as text)
end tell
end timeout)");

// Keeps the field order of the Music script: fields that are not read here are sent as "" or "0"
// to hold their places, and the artwork address is added as a 19th field. A change to the order in
// one script must be made in the other too. Spotify gives the duration in milliseconds, so 215000
// is divided down to 215 seconds.
const QString spotifyStatus = QStringLiteral(R"(set sep to (character id 31)
with timeout of 3 seconds
tell application "Spotify"
    set st to (player state as text)
    if st is "stopped" then return st
    set nm to ""
    set ar to ""
    set al to ""
    set aa to ""
    set du to 0
    set tid to ""
    set tn to 0
    set dn to 0
    set pos to 0
    set vol to -1
    set art to ""
    try
        set ct to current track
        set nm to name of ct
        set ar to artist of ct
        set al to album of ct
        set aa to album artist of ct
        set du to (duration of ct) / 1000
        set tid to id of ct
    end try
    try
        set tn to track number of current track
        set dn to disc number of current track
    end try
    try
        set p to player position
        if p is not missing value then set pos to p
    end try
    try
        set vol to sound volume
    end try
    try
        set a to artwork url of current track
        if a is not missing value then set art to a
    end try
    return st & sep & nm & sep & ar & sep & al & sep & aa & sep & (du as text) & sep & (pos as text) & sep & "" & sep & "0" & sep & tid & sep & "" & sep & (tn as text) & sep & "0" & sep & (dn as text) & sep & "" & sep & "0" & sep & "0" & sep & (vol as text) & sep & art
end tell
end timeout)");

} // namespace

QString PlayerScripts::statusScript(SourceID source)
{
    return source == SourceID::music ? musicStatus : spotifyStatus;
}

QString PlayerScripts::applicationName(SourceID source)
{
    return source == SourceID::music ? QStringLiteral("Music") : QStringLiteral("Spotify");
}

std::variant<PlayerScripts::Command, PlayerScripts::Refusal>
PlayerScripts::command(SourceID source, const QString &action, std::optional<int> value)
{
    QString verb;
    if (action == QLatin1String("playpause") || action == QLatin1String("play") || action == QLatin1String("pause")) {
        // The action is one of three known words here, and each is also the AppleScript command.
        verb = action;
    } else if (action == QLatin1String("next")) {
        verb = QStringLiteral("next track");
    } else if (action == QLatin1String("prev") || action == QLatin1String("previous")) {
        verb = QStringLiteral("previous track");
    } else if (action == QLatin1String("volume")) {
        if (!value)
            return Refusal{QStringLiteral("volume needs value=0..100")};
        verb = QStringLiteral("set sound volume to ") + QString::number(std::clamp(*value, 0, 100));
    } else if (action == QLatin1String("seek")) {
        if (!value)
            return Refusal{QStringLiteral("seek needs value=seconds")};
        verb = QStringLiteral("set player position to ") + QString::number(std::max(*value, 0));
    } else if (action == QLatin1String("seekby")) {
        if (!value)
            return Refusal{QStringLiteral("seekby needs value=seconds")};
        // The inner parentheses keep a negative step readable to AppleScript: -10 gives "player
        // position + (-10)".
        verb = QStringLiteral("set player position to (player position + (") + QString::number(*value)
            + QStringLiteral("))");
    } else {
        // Unknown words stop here, so the caller's action text gets into a script only when it is
        // one of the three words above.
        return Refusal{QStringLiteral("unknown action")};
    }
    // For Music and a volume of 150 the middle line reads: tell application "Music" to set sound
    // volume to 100. The timeout limits how long the script waits for the player to answer.
    return Command{QStringLiteral("with timeout of 3 seconds\ntell application \"") + applicationName(source)
                   + QStringLiteral("\" to ") + verb + QStringLiteral("\nend timeout")};
}

QString PlayerScripts::musicArtworkScript(const QString &trackId)
{
    QString id = trackId;
    // A quote inside the id would end the string literal in the script early.
    id.remove(QLatin1Char('"'));
    // Gives an empty text when the track has changed or has no artwork. The raw data is tried
    // first; if reading it fails, the try block swallows the error and the plain data is returned
    // instead.
    return QStringLiteral("with timeout of 5 seconds\n"
                          "tell application \"Music\"\n"
                          "    set t to current track\n"
                          "    if (persistent ID of t) is not \"%1\" then return \"\"\n"
                          "    if (count of artworks of t) is 0 then return \"\"\n"
                          "    try\n"
                          "        return raw data of artwork 1 of t\n"
                          "    end try\n"
                          "    return data of artwork 1 of t\n"
                          "end tell\n"
                          "end timeout")
        .arg(id);
}
