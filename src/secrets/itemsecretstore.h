#pragma once

#include "secretstore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// What a backend found for one item. Unknown is not the same as absent: the
// backend failed or did not answer in time, and the item may well exist.
struct SecretLookup {
    enum class Outcome { Found, Absent, Unknown };
    Outcome outcome = Outcome::Unknown;
    QByteArray value;

    static SecretLookup found(QByteArray value) { return {Outcome::Found, std::move(value)}; }
    static SecretLookup absent() { return {Outcome::Absent, {}}; }
    static SecretLookup unknown() { return {}; }
};

// The secret store's rules over a backend that keeps items keyed by service
// and account: a save replaces the old item in one step (a failed save leaves
// the old one), an empty Plex token only removes, an empty network name
// changes nothing, and values are UTF-8.
class ItemSecretStore : public SecretStore {
public:
    static inline const QString plexService = QStringLiteral("com.veldra.lumasong.plex");
    static inline const QString plexAccount = QStringLiteral("token");
    static inline const QString wifiService = QStringLiteral("com.veldra.lumasong.wifi");
    static QString wifiLabel(const QString &network) { return QStringLiteral("Lumasong: WiFi ") + network; }

    // Empty when no token is stored or it cannot be read.
    QString loadPlexToken() final;
    bool savePlexToken(const QString &token) final;
    std::optional<QString> loadWiFiPassword(const QString &network) final;
    void saveWiFiPassword(const QString &password, const QString &network) final;

    // The stored token (empty when there is none), or nothing when the
    // backend could not say.
    std::optional<QString> readPlexToken();
    // Saves the token, or removes it when empty; false when the backend
    // failed, which leaves the old token in place.
    bool writePlexToken(const QString &token);

    // Where the items live, for the user: "the keyring" or the file's path.
    virtual QString location() const = 0;
    // What the user should hear about since the last call, such as a damaged
    // file that was set aside.
    QStringList takeNotices() { return std::exchange(m_notices, {}); }

    // The backend's item operations.
    virtual SecretLookup readItem(const QString &service, const QString &account) = 0;
    // Puts value in place of any item of that service and account in one
    // step; false when it failed, and then the old item is still there.
    virtual bool writeItem(const QString &service, const QString &account, const QString &label,
                           const QByteArray &value) = 0;
    // Removes every item of that service and account; false when it failed.
    virtual bool removeItem(const QString &service, const QString &account) = 0;

protected:
    void addNotice(const QString &text) { m_notices.append(text); }

private:
    QStringList m_notices;
};
