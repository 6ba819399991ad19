#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

class AppState;

// The feed server as the core owns it: created on a port, started, dropped.
class FeedServer {
public:
    virtual ~FeedServer() = default;
    virtual void start() = 0;
    // Stops listening; connections already accepted finish on their own.
    virtual void cancel() = 0;
};

// Builds the feed server for an AppState; supplied by the server library.
using FeedServerFactory = std::function<std::unique_ptr<FeedServer>(quint16 port, AppState *state)>;
