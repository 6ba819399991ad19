#pragma once

#include "playersource.h"

#include <QList>
#include <QString>

// Texts shown to the user that name what a Linux desktop really has: the
// player's own name, the session bus, the keyring, BlueZ. They stand where
// the product's first wording named another system's settings and terms, and
// live in one place so that translations and the user interface find them.
// README's table of differing texts lists each with its reason.
namespace UserTexts {

// The local player's name when neither the player nor a desktop entry gave one.
QString musicPlayerFallback();
// What Roon lists the extension as, and the text that waits for its approval.
QString roonExtensionName();
QString roonWaitingForApproval();
// A player call the session bus refused.
QString busAccessDenied();
// A player failed without a message of its own.
QString playerError(qint64 number);
// What the user reads when a player could not be read or asked; name: the
// player's own name.
QString playerFailure(const PlayerFailure &failure, const QString &name);
// Bluetooth adapter states.
QString bluetoothUnsupported();
QString bluetoothNotAllowed();
QString bluetoothOff();
QString bluetoothServiceMissing();
// Where a secret is kept: location is "the keyring" or a file's path.
QString plexTokenHint(const QString &location);
// network: the one chosen, named in the command that shows its password.
QString wifiPasswordHint(const QString &location, const QString &network);
// The settings' note on the local players, and the about header's line.
QString localPlayersNote(const QString &musicName);
QString aboutTagline();

struct Entry {
    QString name;
    QString text;
};
// Every text above (with sample arguments), for checks that cover them all.
QList<Entry> all();

} // namespace UserTexts
