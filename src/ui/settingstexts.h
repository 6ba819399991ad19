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

// Under the Roon address: when to fill it in, and the extension's name as
// Roon lists it.
QString roonCaption();
// Under the feed's address: its endpoints.
QString serverCaption();
}
