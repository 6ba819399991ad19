#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// The feed server as the core owns it: created on a port, started, dropped.
class FeedServer {
public:
    // Whether the server listens, and its state message; called on the main thread.
    using StateCallback = std::function<void(bool ok, const QString &message)>;

    virtual ~FeedServer() = default;
    virtual void start() = 0;
    // Stops listening; connections already accepted finish on their own.
    virtual void cancel() = 0;
};

// Builds the feed server on a port; whoever composes the app supplies it.
using FeedServerFactory = std::function<std::unique_ptr<FeedServer>(quint16 port, FeedServer::StateCallback onState)>;
