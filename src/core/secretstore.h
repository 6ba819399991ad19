#pragma once

#include <QString>
#include <optional>

// Secrets kept outside the settings file.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QString loadPlexToken() = 0;
    // True when the token is stored (or removed, for an empty one).
    virtual bool savePlexToken(const QString &token) = 0;
    virtual std::optional<QString> loadWiFiPassword(const QString &network) = 0;
    virtual void saveWiFiPassword(const QString &password, const QString &network) = 0;
};
