/*
 * Turns an action word and an optional number into a PlayerCommand, or into the error text when
 * the word is unknown or its number is missing.
 */
#include "playercommand.h"

#include <algorithm>

std::variant<PlayerCommand, QString> PlayerCommand::parse(const QString &action, std::optional<int> value)
{
    using K = Kind;
    if (action == QLatin1String("playpause"))
        return PlayerCommand{K::playPause};
    if (action == QLatin1String("play"))
        return PlayerCommand{K::play};
    if (action == QLatin1String("pause"))
        return PlayerCommand{K::pause};
    if (action == QLatin1String("next"))
        return PlayerCommand{K::next};
    if (action == QLatin1String("prev") || action == QLatin1String("previous"))
        return PlayerCommand{K::previous};
    if (action == QLatin1String("volume")) {
        // A missing value is refused rather than read as 0, which would mute the player.
        if (!value)
            return QStringLiteral("volume needs value=0..100");
        // Out-of-range numbers are pulled in, not refused: 150 becomes 100 and -5 becomes 0.
        return PlayerCommand{K::volume, std::clamp(*value, 0, 100)};
    }
    if (action == QLatin1String("seek")) {
        if (!value)
            return QStringLiteral("seek needs value=seconds");
        return PlayerCommand{K::seekTo, std::max(*value, 0)};
    }
    if (action == QLatin1String("seekby")) {
        if (!value)
            return QStringLiteral("seekby needs value=seconds");
        // Left unclamped, because a negative number means a step back.
        return PlayerCommand{K::seekBy, *value};
    }
    return QStringLiteral("unknown action");
}
