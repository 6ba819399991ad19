#pragma once

#include "sourceid.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// The settings window's choices, Apply rules and fixed texts.
namespace SettingsTexts {
struct Choice {
    QString label;
    QVariant value;
    bool divider = false; // a separator line in place of a choice
    bool operator==(const Choice &) const = default;
};

// name: a source's shown name (the local player's own, once it gave one).
QList<Choice> preferredSourceChoices(const std::function<QString(SourceID)> &name = Sources::displayName);
QList<Choice> pausedTimeoutChoices();
// "Whichever is playing", the known zones, and a configured zone that is not
// among them marked " (not found)" so it stays selected and visible.
QList<Choice> zoneChoices(const QStringList &zoneNames, const QString &configuredZone);
// For QML: each choice as {label, value, divider}.
QVariantList toVariant(const QList<Choice> &choices);
// The index of value among the choices that are not dividers' places; -1 when absent.
int indexOf(const QList<Choice> &choices, const QVariant &value);

// A port the field may apply: a whole decimal number from 1 to 65535.
std::optional<int> portFromText(const QString &text);

// The caption under the Plex fields, saying where the token really is: the
// keyring, or the file (none: the keyring).
QString plexCaption(const std::optional<QString> &tokenFile);

inline const QString roonCaption = QStringLiteral(
    "Leave the address empty and Lumasong finds Roon on your network. Enter an address like 192.168.1.20:9330 "
    "only if it doesn’t. First time: in Roon, open Settings > Extensions and enable “Lumasong”.");
inline const QString serverCaption = QStringLiteral(
    "Endpoints: /now, /now?ascii=1, /text, /sources, /zones, /control, /artwork (cover of the current track), "
    "/health, and /display (full-screen page for any browser on the network). Add &source=music|spotify|roon|plex "
    "to pin one source, or &zone=<Roon zone> to follow one room.");
}
