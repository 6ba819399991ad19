#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>

class SecretStore;

// Saves the Plex token away from the main thread: the keyring may take
// seconds to answer. Saves run one after another in the order asked, so the
// last token asked for is the one stored.
class PlexTokenSaver {
public:
    virtual ~PlexTokenSaver() = default;
    // done runs on the main thread with whether the store took the token; not
    // at all when context is gone by then.
    virtual void save(const QString &token, QObject *context, std::function<void(bool saved)> done) = 0;
};

class BackgroundTokenSaver : public PlexTokenSaver {
public:
    explicit BackgroundTokenSaver(SecretStore &store);
    // Waits for a save under way.
    ~BackgroundTokenSaver() override;
    void save(const QString &token, QObject *context, std::function<void(bool saved)> done) override;

private:
    SecretStore &m_store;
    QThreadPool m_queue;
};
