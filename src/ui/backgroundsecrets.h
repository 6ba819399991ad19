#pragma once

#include "plextokensaver.h"
#include "wifipasswords.h"

#include <QThreadPool>

class SecretStore;

// Every call to the secret store on one worker thread, one after another in
// the order asked: the keyring may take seconds, and a store that keeps its
// items in a file must not be written from two threads at once. So the last
// token or password asked for is the one stored, and a load sees every save
// asked for before it.
class BackgroundSecrets : public PlexTokenSaver, public WiFiPasswords {
public:
    explicit BackgroundSecrets(SecretStore &store);
    // Waits for the work under way.
    ~BackgroundSecrets() override;

    void save(const QString &token, QObject *context, std::function<void(bool saved)> done) override;
    void load(const QStringList &networks, QObject *context,
              std::function<void(const QHash<QString, QString> &found)> done) override;
    void save(const QString &password, const QString &network) override;
    // The Plex token the store holds; done runs on the main thread, not at
    // all when context is gone by then.
    void loadPlexToken(QObject *context, std::function<void(const QString &token)> done);

private:
    SecretStore &m_store;
    QThreadPool m_queue;
};
