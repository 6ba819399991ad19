/*
 * Turns a finished English status text into the session's language by handing
 * TemplatedText::translated the list of known templates.
 */
#include "sourcetexts.h"

#include "templatedtext.h"

namespace SourceTexts {

QString shown(const QString &english)
{
    // The longer of two texts with the same beginning comes first.
    static const QList<const char *> templates{
        plexMissingSettings, plexInvalidAddress, plexTokenRejected,  plexUnexpectedAnswer, plexUnreachable,
        plexAnswered,        roonOff,            roonLooking,        roonNotFound,         roonConnecting,
        roonLost,            roonRefused,        roonConnectedUnsaved, roonConnected,      roonApproval,
        roonTurnedOff,       playerNotInstalled, playerNotRunning,   playerNotResponding,  playerBusy,
        playerError,         busAccessDenied};
    // The context name has to equal the one in the QT_TRANSLATE_NOOP marks, or no translation is
    // found.
    return TemplatedText::translated("SourceTexts", templates, english);
}

} // namespace SourceTexts
