#pragma once

#include "track.h"

#include <QByteArray>
#include <functional>
#include <optional>

// Why a player did not take a command.
struct ControlRefusal {
    QString error;
    // Only because commands it took earlier still wait for the player: the same
    // command may be taken a little later.
    bool busy = false;
};

// Why a player could not be read or asked. Turned into the user's text in one
// place (UserTexts::playerFailure).
struct PlayerFailure {
    enum class Kind {
        notInstalled,
        notRunning,
        notResponding,
        busy, // earlier commands still wait for the player
        denied, // the bus refused the call
        error, // any other failure, known by its code
    };
    Kind kind = Kind::error;
    qint64 code = 0;
};

// A local player read over the session bus (music, spotify).
class PlayerSource {
public:
    using Completion = std::function<void(const Track &)>;
    using CoverDone = std::function<void(std::optional<QByteArray>)>;
    virtual ~PlayerSource() = default;

    // Reads the player's state without blocking and calls completion on the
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
    // The picture of the track with this id (Track::id) while the player still
    // plays it, for tracks that name no cover address. done runs once on the
    // main thread, with nothing when there is no picture; not at all when the
    // source is gone by then.
    virtual void fetchCover(const QString &trackId, CoverDone done)
    {
        Q_UNUSED(trackId);
        done(std::nullopt);
    }
};
