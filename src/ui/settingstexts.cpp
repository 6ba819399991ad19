#include "settingstexts.h"

#include "sourceid.h"
#include "textrules.h"

#include <QVariantMap>

namespace SettingsTexts {

QList<Choice> preferredSourceChoices(const std::function<QString(SourceID)> &name)
{
    QList<Choice> choices{{QStringLiteral("Most recently started"), QStringLiteral("recent")}};
    for (SourceID id : Sources::all())
        choices.append({QStringLiteral("Prefer ") + name(id), Sources::rawValue(id)});
    return choices;
}

QList<Choice> pausedTimeoutChoices()
{
    return {{QStringLiteral("1 minute"), 60},
            {QStringLiteral("5 minutes"), 300},
            {QStringLiteral("15 minutes"), 900},
            {QStringLiteral("1 hour"), 3600},
            {QStringLiteral("Never"), 0}};
}

QList<Choice> zoneChoices(const QStringList &zoneNames, const QString &configuredZone)
{
    QList<Choice> choices{{QStringLiteral("Whichever is playing"), QString()}};
    if (!zoneNames.isEmpty()) {
        choices.append({QString(), QVariant(), true});
        for (const QString &name : zoneNames)
            choices.append({name, name});
    }
    if (!configuredZone.isEmpty() && !zoneNames.contains(configuredZone))
        choices.append({configuredZone + QStringLiteral(" (not found)"), configuredZone});
    return choices;
}

QVariantList toVariant(const QList<Choice> &choices)
{
    QVariantList list;
    for (const Choice &choice : choices)
        list.append(QVariantMap{{QStringLiteral("label"), choice.label},
                                {QStringLiteral("value"), choice.value},
                                {QStringLiteral("divider"), choice.divider}});
    return list;
}

int indexOf(const QList<Choice> &choices, const QVariant &value)
{
    for (int i = 0; i < choices.size(); ++i) {
        if (!choices[i].divider && choices[i].value == value)
            return i;
    }
    return -1;
}

std::optional<int> portFromText(const QString &text)
{
    const std::optional<int> number = TextRules::wholeNumber(text);
    if (!number || *number < 1 || *number > 65535)
        return std::nullopt;
    return number;
}

QString plexCaption(const std::optional<QString> &tokenFile)
{
    const QString where = tokenFile ? QStringLiteral("The token is stored in ") + *tokenFile
            + QStringLiteral(", readable only by you.")
                                    : QStringLiteral("The token is stored in your keyring.");
    return QStringLiteral("Reads what any Plex player on your server is playing. Token: in Plex Web, open a track's "
                          "Get Info > View XML and copy X-Plex-Token from the address bar. ")
        + where;
}
}
