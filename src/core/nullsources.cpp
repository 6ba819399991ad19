/*
 * Refuses commands to absent players with a text to show, and keeps Wi-Fi passwords in a map.
 */
#include "nullsources.h"

std::optional<ControlRefusal> NullPlayer::control(const QString &, std::optional<int>)
{
    return ControlRefusal{displayName() + QStringLiteral(" is not running")};
}

std::optional<QString> NullRoon::control(const std::optional<QString> &, const QString &, std::optional<int>)
{
    return QStringLiteral("Roon is not connected");
}

std::optional<QString> MemorySecretStore::loadWiFiPassword(const QString &network)
{
    auto it = m_wifi.constFind(network);
    // An unknown network gives nothing, which callers can tell from a stored empty password.
    if (it == m_wifi.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::saveWiFiPassword(const QString &password, const QString &network)
{
    // No entry gets an empty key; saving a known network again replaces its password.
    if (network.isEmpty())
        return;
    m_wifi.insert(network, password);
}
