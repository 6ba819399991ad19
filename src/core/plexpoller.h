#pragma once

#include "track.h"

#include <functional>

// Reads the sessions of a Plex Media Server.
class PlexPoller {
public:
    using Completion = std::function<void(const Track &)>;
    virtual ~PlexPoller() = default;
    // Delivers a Track on the main thread (at once or later); does nothing while
    // a previous request is still under way.
    virtual void poll(const QString &server, const QString &token, const QString &player, Completion completion) = 0;
};
