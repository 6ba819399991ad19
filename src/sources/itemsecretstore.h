#pragma once

#include "secretstore.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The secret store's rules over a backend that keeps items keyed by service
// and account: every save deletes the old item first, an empty Plex token
// only removes, an empty network name changes nothing, values are UTF-8 and
// any failure reads as "no item".
class ItemSecretStore : public SecretStore {
public:
    static inline const QString plexService = QStringLiteral("com.veldra.lumasong.plex");
    static inline const QString plexAccount = QStringLiteral("token");
    static inline const QString wifiService = QStringLiteral("com.veldra.lumasong.wifi");
    static QString wifiLabel(const QString &network) { return QStringLiteral("Lumasong: WiFi ") + network; }

    QString loadPlexToken() final;
    void savePlexToken(const QString &token) final;
    std::optional<QString> loadWiFiPassword(const QString &network) final;
    void saveWiFiPassword(const QString &password, const QString &network) final;

    // Where the items live, for the user: "the keyring" or the file's path.
    virtual QString location() const = 0;

    // The backend's item operations. None of them reports failure: a failed
    // read is an absent item, a failed write leaves no item (or the old one).
    virtual std::optional<QByteArray> readItem(const QString &service, const QString &account) = 0;
    virtual void deleteItem(const QString &service, const QString &account) = 0;
    virtual void addItem(const QString &service, const QString &account, const QString &label,
                         const QByteArray &value) = 0;
};
