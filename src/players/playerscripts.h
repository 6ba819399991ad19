#pragma once

#include "sourceid.h"

#include <QString>
#include <optional>
#include <variant>

// The script texts sent to the players.
class PlayerScripts {
public:
    // The status script: one line of fields separated by U+001F.
    static QString statusScript(SourceID source);
    // "Music" for music, "Spotify" for every other source.
    static QString applicationName(SourceID source);

    struct Command {
        QString script;
    };
    struct Refusal {
        QString error;
    };
    // The command script for an action (compared exactly), or why there is none.
    static std::variant<Command, Refusal> command(SourceID source, const QString &action, std::optional<int> value);

    // The script that returns the cover of the current Apple Music track, but
    // only while it is still the track with this id.
    static QString musicArtworkScript(const QString &trackId);
};
