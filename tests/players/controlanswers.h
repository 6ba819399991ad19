#pragma once

// How a player answered commands: the text of one refusal, and the count of
// answers to one command sent many times in a row, as a display hammering
// "/control" would send it.

#include "playersource.h"

#include <QString>
#include <optional>

// The text of a refusal, or none when the command was taken.
inline std::optional<QString> said(const std::optional<ControlRefusal> &refusal)
{
    return refusal ? std::optional<QString>(refusal->error) : std::nullopt;
}

struct FloodAnswers {
    int taken = 0;
    int busy = 0; // refused as busy with exactly busyText
    int other = 0;
};

inline FloodAnswers floodWith(PlayerSource &player, const QString &action, int times, const QString &busyText)
{
    FloodAnswers answers;
    for (int i = 0; i < times; ++i) {
        const auto refusal = player.control(action, std::nullopt);
        if (!refusal)
            ++answers.taken;
        else if (refusal->busy && refusal->error == busyText)
            ++answers.busy;
        else
            ++answers.other;
    }
    return answers;
}
