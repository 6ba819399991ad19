/*
 * Appends each saved WiFi password to a list that a test can read, and answers lookups by network
 * from the same list.
 */
#pragma once

#include "secretstore.h"

#include <QList>
#include <QPair>

// Keeps the WiFi passwords saved through it, in order.
class RecordingSecrets : public SecretStore {
public:
    QString loadPlexToken() override { return {}; }
    bool savePlexToken(const QString &) override { return true; }
    std::optional<QString> loadWiFiPassword(const QString &network) override
    {
        for (const auto &saved : std::as_const(saves)) {
            if (saved.second == network)
                return saved.first;
        }
        return std::nullopt;
    }
    // Nothing is replaced: saving for the same network again adds another entry, so a test sees
    // every save.
    void saveWiFiPassword(const QString &password, const QString &network) override { saves.append({password, network}); }
    QList<QPair<QString, QString>> saves; // (password, network)
};
