#pragma once

#include "itemsecretstore.h"

#include <memory>

struct _SecretService;

// Secret items in the user's keyring through the Secret Service (libsecret):
// attributes "service" and "account", in the default collection. The calls
// are blocking D-Bus calls; the app waits for each at most a time-out, after
// which it is cancelled and counts as failed (its outcome unknown), so a stuck
// service never hangs the app.
class LibsecretStore : public ItemSecretStore {
public:
    static constexpr int defaultTimeoutMs = 3000;

    // A store when a Secret Service is already running on the session bus and
    // its default collection exists and is unlocked; otherwise nothing (the
    // caller falls back to the file store). Never starts a service and never
    // asks the user to unlock anything.
    static std::unique_ptr<LibsecretStore> open(int timeoutMs = defaultTimeoutMs);
    ~LibsecretStore() override;
    LibsecretStore(const LibsecretStore &) = delete;
    LibsecretStore &operator=(const LibsecretStore &) = delete;

    QString location() const override { return QStringLiteral("the keyring"); }
    SecretLookup readItem(const QString &service, const QString &account) override;
    bool writeItem(const QString &service, const QString &account, const QString &label,
                   const QByteArray &value) override;
    bool removeItem(const QString &service, const QString &account) override;

private:
    LibsecretStore(std::shared_ptr<_SecretService> service, int timeoutMs);

    // Shared with calls still running after their time-out.
    std::shared_ptr<_SecretService> m_service;
    int m_timeoutMs;
};
