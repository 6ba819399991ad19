#pragma once

// A private Secret Service for tests: a session bus of its own whose config
// has no service folders (so nothing is activated behind the test's back) and
// gnome-keyring-daemon on it with its own data and runtime folders. Both are
// stopped by their process ids.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SecretServiceDaemon {
public:
    SecretServiceDaemon();
    ~SecretServiceDaemon();
    SecretServiceDaemon(const SecretServiceDaemon &) = delete;
    SecretServiceDaemon &operator=(const SecretServiceDaemon &) = delete;

    // Starts the bus; false with the reason in why when it cannot.
    bool startBus(QString *why);
    // Starts the keyring on the bus. Unlocked: a login keyring with a password
    // given on standard input, which is the default collection. Locked: no
    // password, so there is no usable default collection.
    bool startKeyring(bool unlocked, QString *why);
    void stopKeyring();
    void stopBus();

    QString busAddress() const { return m_busAddress; }
    // The keyring's own data folder (holds its keyring files).
    QString keyringDataHome() const;

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_busAddress;
    int m_keyringRuns = 0;
};
