#pragma once

#include "track.h"

#include <functional>
#include <optional>

// Why a player did not take a command.
struct ControlRefusal {
    QString error;
    // Only because commands it took earlier still wait for the player: the same
    // command may be taken a little later.
    bool busy = false;
};

// A local player read through its scripting interface (music, spotify).
class PlayerSource {
public:
    using Completion = std::function<void(const Track &)>;
    virtual ~PlayerSource() = default;

    // Reads the player's state off the main thread and calls completion on the
    // main thread. While a previous poll is still under way the call does nothing.
    virtual void poll(Completion completion) = 0;
    // Queues a transport command; returns why not, or nothing when queued.
    virtual std::optional<ControlRefusal> control(const QString &action, std::optional<int> value) = 0;
    // Called on the main thread when the player reports a change between ticks
    // (track, state, volume, started or quit). Sources that cannot tell ignore it.
    virtual void setOnChange(std::function<void()>) {}
    // The player's name for messages and labels (main thread): the local
    // player names itself, so this may change while the program runs.
    virtual QString displayName() const = 0;
};
