#pragma once

#include <QString>
#include <optional>
#include <variant>

// A transport command for a player, as the control endpoint's action and value ask for it.
struct PlayerCommand {
    enum class Kind { playPause, play, pause, next, previous, volume, seekTo, seekBy };
    Kind kind = Kind::playPause;
    // volume: percent, held to 0..100; seekTo: seconds from the start, at least 0;
    // seekBy: seconds, may be negative.
    int value = 0;

    // Actions are compared exactly ("prev" and "previous" are the same);
    // returns the command, or the text that says why there is none.
    static std::variant<PlayerCommand, QString> parse(const QString &action, std::optional<int> value);

    // Only the newest of these counts while one waits.
    bool replacesWaiting() const { return kind == Kind::volume || kind == Kind::seekTo; }
    bool operator==(const PlayerCommand &) const = default;
};
