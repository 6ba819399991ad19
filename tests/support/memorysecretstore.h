#pragma once

#include "secretstore.h"

#include <QList>
#include <QMap>
#include <QPair>

// Keeps secrets in memory only, for the length of the test, and records every
// WiFi password saved through it, in order.
class MemorySecretStore : public SecretStore {
public:
    QString loadPlexToken() override { return m_plexToken; }
    bool savePlexToken(const QString &token) override
    {
        m_plexToken = token;
        return true;
    }
    std::optional<QString> loadWiFiPassword(const QString &network) override
    {
        const auto it = m_wifi.constFind(network);
        if (it == m_wifi.constEnd())
            return std::nullopt;
        return *it;
    }
    void saveWiFiPassword(const QString &password, const QString &network) override
    {
        saves.append({password, network});
        if (!network.isEmpty())
            m_wifi.insert(network, password);
    }

    QList<QPair<QString, QString>> saves; // (password, network)

private:
    QString m_plexToken;
    QMap<QString, QString> m_wifi;
};
