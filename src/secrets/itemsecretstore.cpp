/*
 * Maps a backend's three-way lookup to what callers see and converts values to and from UTF-8. An
 * absent Plex token reads as an empty string and an unknown one as nothing, a difference that
 * loadPlexToken() drops.
 */
#include "itemsecretstore.h"

QString ItemSecretStore::loadPlexToken()
{
    return readPlexToken().value_or(QString());
}

bool ItemSecretStore::savePlexToken(const QString &token)
{
    return writePlexToken(token);
}

std::optional<QString> ItemSecretStore::readPlexToken()
{
    const SecretLookup lookup = readItem(plexService, plexAccount);
    switch (lookup.outcome) {
    case SecretLookup::Outcome::Found:
        // fromUtf8 puts U+FFFD in place of every invalid sequence.
        return QString::fromUtf8(lookup.value);
    case SecretLookup::Outcome::Absent:
        return QString();
    case SecretLookup::Outcome::Unknown:
        break;
    }
    return std::nullopt;
}

bool ItemSecretStore::writePlexToken(const QString &token)
{
    if (token.isEmpty())
        return removeItem(plexService, plexAccount);
    return writeItem(plexService, plexAccount, QString(), token.toUtf8());
}

std::optional<QString> ItemSecretStore::loadWiFiPassword(const QString &network)
{
    const SecretLookup lookup = readItem(wifiService, network);
    // Absent and Unknown both give nothing here, so the caller cannot tell a network with no
    // password from a failed backend.
    if (lookup.outcome != SecretLookup::Outcome::Found)
        return std::nullopt;
    return QString::fromUtf8(lookup.value);
}

void ItemSecretStore::saveWiFiPassword(const QString &password, const QString &network)
{
    if (network.isEmpty())
        return;
    // An empty password is still written as an item, whereas an empty token removes one.
    writeItem(wifiService, network, wifiLabel(network), password.toUtf8());
}
