#pragma once

#include "templatedtext.h"

#include <QString>
#include <QtGlobal>

// What the sources report instead of a track. The feed carries these in
// English (displays and scripts read them); the panel shows the same text in
// the session's language through shown().
namespace SourceTexts {
inline const char *const plexMissingSettings =
    QT_TRANSLATE_NOOP("SourceTexts", "Add your Plex server address and token in Settings");
inline const char *const plexInvalidAddress = QT_TRANSLATE_NOOP("SourceTexts", "Invalid Plex server address");
inline const char *const plexTokenRejected = QT_TRANSLATE_NOOP("SourceTexts", "Plex token was rejected");
inline const char *const plexUnexpectedAnswer =
    QT_TRANSLATE_NOOP("SourceTexts", "Unexpected answer from the Plex server");
inline const char *const plexUnreachable = QT_TRANSLATE_NOOP("SourceTexts", "Plex server not reachable (%1)");
inline const char *const plexAnswered = QT_TRANSLATE_NOOP("SourceTexts", "Plex server answered %1");

inline const char *const roonOff = QT_TRANSLATE_NOOP("SourceTexts", "Off");
inline const char *const roonLooking = QT_TRANSLATE_NOOP("SourceTexts", "Looking for a Roon Core…");
inline const char *const roonNotFound = QT_TRANSLATE_NOOP("SourceTexts", "No Roon Core found on this network");
inline const char *const roonConnecting = QT_TRANSLATE_NOOP("SourceTexts", "Connecting to Roon Core…");
inline const char *const roonLost = QT_TRANSLATE_NOOP("SourceTexts", "Lost the Roon Core, reconnecting…");
inline const char *const roonRefused = QT_TRANSLATE_NOOP("SourceTexts", "Roon Core refused the connection (%1)");
inline const char *const roonConnectedUnsaved =
    QT_TRANSLATE_NOOP("SourceTexts", "Connected to %1, but could not save the Roon token (%2)");
inline const char *const roonConnected = QT_TRANSLATE_NOOP("SourceTexts", "Connected to %1");
inline const char *const roonApproval =
    QT_TRANSLATE_NOOP("SourceTexts", "Enable \"%1\" in Roon > Settings > Extensions");
inline const char *const roonTurnedOff = QT_TRANSLATE_NOOP("SourceTexts", "Roon is turned off in Lumasong");

inline const char *const playerNotInstalled = QT_TRANSLATE_NOOP("SourceTexts", "%1 is not installed");
inline const char *const playerNotRunning = QT_TRANSLATE_NOOP("SourceTexts", "%1 is not running");
inline const char *const playerNotResponding = QT_TRANSLATE_NOOP("SourceTexts", "%1 is not responding");
inline const char *const playerBusy = QT_TRANSLATE_NOOP("SourceTexts", "%1 is busy");
inline const char *const playerError = QT_TRANSLATE_NOOP("SourceTexts", "Player error %1");
inline const char *const busAccessDenied =
    QT_TRANSLATE_NOOP("SourceTexts", "No permission. The session bus refused Lumasong's call to the player; "
                                     "check the sandbox Lumasong runs in or the D-Bus policy.");

// One of the texts above in English, its placeholders filled in.
using TemplatedText::english;
// A source's English text in the session's language; any other text (a
// player's or a server's own words) comes back as it is.
QString shown(const QString &english);
}
