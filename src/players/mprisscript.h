#pragma once

#include <QString>
#include <optional>

// One of the player scripts, recognised by the MPRIS bridge: the two status
// scripts, a command script or the Apple Music artwork script. Any other text
// does not "compile".
struct MprisScript {
    enum class Kind { Status, Command, Artwork };
    enum class Action { PlayPause, Play, Pause, Next, Previous, SetVolume, SetPosition, SeekBy };

    Kind kind = Kind::Status;
    // The application the script talks to: "Music" or "Spotify".
    QString application;
    Action action = Action::PlayPause;
    qint64 value = 0;
    // Artwork: the track id the picture must belong to.
    QString trackId;

    bool isSpotify() const { return application == QLatin1String("Spotify"); }

    static std::optional<MprisScript> parse(const QString &text);
};
