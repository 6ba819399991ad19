#include "displaysetuptexts.h"

#include "textrules.h"

namespace DisplaySetupTexts {

QString offerLine(const QList<NearbyDisplay> &offered)
{
    if (offered.isEmpty())
        return {};
    if (offered.size() == 1)
        return offered.first().name;
    return offered.first().name + QStringLiteral(" and ") + QString::number(offered.size() - 1)
        + QStringLiteral(" more");
}

QString connecting(const std::optional<NearbyDisplay> &target)
{
    return QStringLiteral("Connecting to ") + (target ? target->name : QStringLiteral("the display"))
        + QStringLiteral("…");
}

QString joining(const QString &text)
{
    return QStringLiteral("The display is joining ") + text + QStringLiteral("…");
}

QString doneText(const QString &text)
{
    return QStringLiteral("It restarts once and then shows what’s playing. Its settings page: ") + text;
}

QString formHeader(const std::optional<NearbyDisplay> &target)
{
    return target ? target->name : QStringLiteral("Display");
}

QList<SettingsTexts::Choice> networkChoices(const QList<WiFiNetwork> &networks)
{
    QList<SettingsTexts::Choice> choices;
    for (const WiFiNetwork &network : networks)
        choices.append({network.locked ? network.ssid : network.ssid + QStringLiteral("  (open)"), network.ssid});
    if (!networks.isEmpty())
        choices.append({QString(), QVariant(), true});
    choices.append({otherNetwork, QString()});
    return choices;
}

QString networkName(const QString &network, const QString &typedNetwork)
{
    return TextRules::trimSpacesAndTabs(network.isEmpty() ? typedNetwork : network);
}

bool needsPassword(const QList<WiFiNetwork> &networks, const QString &network)
{
    bool listed = false;
    for (const WiFiNetwork &entry : networks) {
        if (entry.ssid != network)
            continue;
        if (entry.locked)
            return true;
        listed = true;
    }
    return !listed;
}

bool canSend(const QList<WiFiNetwork> &networks, const QString &network, const QString &typedNetwork,
             const QString &password)
{
    if (networkName(network, typedNetwork).isEmpty())
        return false;
    return !needsPassword(networks, network) || password.size() >= minimumPassword;
}

std::optional<QString> automaticChoice(const QList<WiFiNetwork> &networks, const QHash<QString, QString> &stored)
{
    for (const WiFiNetwork &network : networks) {
        if (stored.contains(network.ssid))
            return network.ssid;
    }
    if (networks.isEmpty())
        return std::nullopt;
    return networks.first().ssid;
}
}
