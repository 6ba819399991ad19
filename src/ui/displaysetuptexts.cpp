/*
 * Builds the setup texts that depend on state and holds the form's rules. The functions keep no
 * state: results follow from the arguments and the translation catalog. networkName, needsPassword
 * and canSend build on one another, and an empty network stands for "Other…" in them.
 */
#include "displaysetuptexts.h"

#include <QCoreApplication>

#include "textrules.h"

namespace DisplaySetupTexts {

QString offerLine(const QList<NearbyDisplay> &offered)
{
    if (offered.isEmpty())
        return {};
    if (offered.size() == 1)
        return offered.first().name;
    // Three displays, the first named Kitchen, give "Kitchen and 2 more"; translate fills in %n
    // and arg then the name.
    const int more = int(offered.size()) - 1;
    // The English one-form is a message of its own: English needs no catalog.
    return (more == 1 ? QCoreApplication::translate("DisplaySetupTexts", "%1 and %n more", "one more", more)
                      : QCoreApplication::translate("DisplaySetupTexts", "%1 and %n more", "several more", more))
        .arg(offered.first().name);
}

QString connecting(const std::optional<NearbyDisplay> &target)
{
    return target ? QCoreApplication::translate("DisplaySetupTexts", "Connecting to %1…").arg(target->name) : QCoreApplication::translate("DisplaySetupTexts", "Connecting to the display…");
}

QString joining(const QString &text)
{
    return QCoreApplication::translate("DisplaySetupTexts", "The display is joining %1…").arg(text);
}

QString doneText(const QString &text)
{
    return QCoreApplication::translate("DisplaySetupTexts", "It restarts once and then shows what’s playing. Its settings page: %1").arg(text);
}

QString formHeader(const std::optional<NearbyDisplay> &target)
{
    return target ? target->name : QCoreApplication::translate("DisplaySetupTexts", "Display");
}

QList<SettingsTexts::Choice> networkChoices(const QList<WiFiNetwork> &networks)
{
    QList<SettingsTexts::Choice> choices;
    // The "(open)" mark is in the label alone; the value stays the bare SSID, which is what gets
    // compared and sent.
    for (const WiFiNetwork &network : networks)
        choices.append({network.locked ? network.ssid : QCoreApplication::translate("DisplaySetupTexts", "%1  (open)").arg(network.ssid), network.ssid});
    // Two networks give rows 0 and 1, the divider at 2 and "Other…" at 3. Without networks,
    // "Other…" is row 0.
    if (!networks.isEmpty())
        choices.append({QString(), QVariant(), true});
    choices.append({text(otherNetwork), QString()});
    return choices;
}

QString networkName(const QString &network, const QString &typedNetwork)
{
    // A picked network wins over typed text, which may be left from an earlier "Other…".
    return TextRules::trimSpacesAndTabs(network.isEmpty() ? typedNetwork : network);
}

bool needsPassword(const QList<WiFiNetwork> &networks, const QString &network)
{
    bool listed = false;
    for (const WiFiNetwork &entry : networks) {
        if (entry.ssid != network)
            continue;
        // The same SSID can be listed more than once; one locked entry is enough to ask, so an
        // open one does not end the search.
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
    // Where a password is needed, 7 characters are refused and 8 accepted; otherwise its length
    // does not matter.
    return !needsPassword(networks, network) || password.size() >= minimumPassword;
}

std::optional<QString> automaticChoice(const QList<WiFiNetwork> &networks, const QHash<QString, QString> &stored)
{
    // List order decides between several networks with stored passwords.
    for (const WiFiNetwork &network : networks) {
        if (stored.contains(network.ssid))
            return network.ssid;
    }
    if (networks.isEmpty())
        return std::nullopt;
    return networks.first().ssid;
}
}
