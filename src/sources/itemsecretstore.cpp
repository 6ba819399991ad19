/*
 * Maps the Plex token and the WiFi passwords to service and account pairs, and converts between
 * text and UTF-8 bytes around the backend's item operations.
 */
#include "itemsecretstore.h"

QString ItemSecretStore::loadPlexToken()
{
    const std::optional<QByteArray> value = readItem(plexService, plexAccount);
    // fromUtf8 puts U+FFFD in place of every invalid sequence.
    return value ? QString::fromUtf8(*value) : QString();
}

void ItemSecretStore::savePlexToken(const QString &token)
{
    deleteItem(plexService, plexAccount);
    if (token.isEmpty())
        return;
    addItem(plexService, plexAccount, QString(), token.toUtf8());
}

std::optional<QString> ItemSecretStore::loadWiFiPassword(const QString &network)
{
    const std::optional<QByteArray> value = readItem(wifiService, network);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value);
}

void ItemSecretStore::saveWiFiPassword(const QString &password, const QString &network)
{
    if (network.isEmpty())
        return;
    deleteItem(wifiService, network);
    // An empty password is stored like any other, whereas an empty token ends as no item.
    addItem(wifiService, network, wifiLabel(network), password.toUtf8());
}
