/*
 * Builds the settings window's choice lists and captions, and checks a typed port. A Choice pairs
 * a translated label with the value that is stored, so a change of language never touches the
 * settings. The model passes a list through toVariant for QML and through indexOf to find the
 * current selection; both keep the dividers' places, so an index means the same row in either. The
 * lists are built anew on each call and nothing is cached.
 */
#include "settingstexts.h"

#include <QCoreApplication>

#include "sourceid.h"
#include "textrules.h"
#include "usertexts.h"

#include <QVariantMap>

namespace SettingsTexts {

QList<Choice> preferredSourceChoices(const std::function<QString(SourceID)> &name)
{
    // This first choice has a fixed value of its own, "recent"; the others store the source's raw
    // value, not its shown name, which may change.
    QList<Choice> choices{{QCoreApplication::translate("SettingsTexts", "Most recently started"), QStringLiteral("recent")}};
    for (SourceID id : Sources::all())
        choices.append({QCoreApplication::translate("SettingsTexts", "Prefer %1").arg(name(id)), Sources::rawValue(id)});
    return choices;
}

QList<Choice> pausedTimeoutChoices()
{
    // The English one-form is its own message, so English needs no catalog
    // for plurals; a catalog gives each its language's forms.
    const auto minutes = [](int n) {
        return n == 1 ? QCoreApplication::translate("SettingsTexts", "%n minute", nullptr, n)
                      : QCoreApplication::translate("SettingsTexts", "%n minutes", nullptr, n);
    };
    // The values are seconds, so 15 minutes is 900, and 0 stands for never.
    return {{minutes(1), 60},
            {minutes(5), 300},
            {minutes(15), 900},
            {QCoreApplication::translate("SettingsTexts", "%n hour", nullptr, 1), 3600},
            {QCoreApplication::translate("SettingsTexts", "Never"), 0}};
}

QList<Choice> zoneChoices(const QStringList &zoneNames, const QString &configuredZone)
{
    // The empty value means no fixed zone, so an empty setting selects this row.
    QList<Choice> choices{{QCoreApplication::translate("SettingsTexts", "Whichever is playing"), QString()}};
    if (!zoneNames.isEmpty()) {
        // The divider takes up an index. With Kitchen and Office known and Den configured, the
        // rows are 0 whichever, 1 divider, 2 Kitchen, 3 Office and 4 "Den (not found)". With no
        // known zones the divider is left out and Den is row 1.
        choices.append({QString(), QVariant(), true});
        for (const QString &name : zoneNames)
            choices.append({name, name});
    }
    // The label carries the mark but the value stays the bare name, so choosing this row stores
    // the zone unchanged.
    if (!configuredZone.isEmpty() && !zoneNames.contains(configuredZone))
        choices.append({QCoreApplication::translate("SettingsTexts", "%1 (not found)").arg(configuredZone), configuredZone});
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
        // Dividers are passed over before their value is compared, and the first match wins. A
        // stored timeout of 120, for example, matches no row and gives -1.
        if (!choices[i].divider && choices[i].value == value)
            return i;
    }
    return -1;
}

std::optional<int> portFromText(const QString &text)
{
    const std::optional<int> number = TextRules::wholeNumber(text);
    // Port 0 is refused along with text that is no whole number; 65535 passes and 65536 does not.
    if (!number || *number < 1 || *number > 65535)
        return std::nullopt;
    return number;
}

QString plexCaption(const std::optional<QString> &tokenFile)
{
    // The storage sentence is a message of its own, with the path filled in before it is joined to
    // the fixed help text.
    const QString where = tokenFile ? QCoreApplication::translate("SettingsTexts", "The token is stored in %1, readable only by you.").arg(*tokenFile)
                                    : QCoreApplication::translate("SettingsTexts", "The token is stored in your keyring.");
    return QCoreApplication::translate("SettingsTexts",
                                       "Reads what any Plex player on your server is playing. Token: in Plex Web, "
                                       "open a track's Get Info > View XML and copy X-Plex-Token from the address "
                                       "bar.")
        + QLatin1Char(' ') + where;
}

QString roonCaption()
{
    return QCoreApplication::translate("SettingsTexts",
                                       "Leave the address empty and Lumasong finds Roon on your network. Enter an "
                                       "address like 192.168.1.20:9330 only if it doesn’t. First time: in Roon, open "
                                       "Settings > Extensions and enable “%1”.")
        .arg(UserTexts::roonExtensionName());
}

QString serverCaption()
{
    // The endpoints are written out here, not read from the server, so a change to them has to be
    // repeated in this text.
    return QCoreApplication::translate("SettingsTexts",
                                       "Endpoints: /now, /now?ascii=1, /text, /sources, /zones, /control, /artwork "
                                       "(cover of the current track), /health, and /display (full-screen page for any "
                                       "browser on the network). Add &source=music|spotify|roon|plex to pin one "
                                       "source, or &zone=<Roon zone> to follow one room.");
}
}
