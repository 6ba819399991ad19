#pragma once

#include <QObject>
#include <functional>

// Saves the Plex token away from the main thread: the keyring may take
// seconds to answer.
class PlexTokenSaver {
public:
    virtual ~PlexTokenSaver() = default;
    // done runs on the main thread with whether the store took the token; not
    // at all when context is gone by then.
    virtual void save(const QString &token, QObject *context, std::function<void(bool saved)> done) = 0;
};
