#pragma once

#include "templatedtext.h"

#include <QString>
#include <QtGlobal>

// The feed server's state as a person and the journal read it. The listener
// reports it in English (the journal's line); the windows show the same text
// in the session's language.
namespace ServerStateTexts {
inline const char *const starting = QT_TRANSLATE_NOOP("ServerStateTexts", "Starting…");
inline const char *const serving = QT_TRANSLATE_NOOP("ServerStateTexts", "Serving on port %1");
inline const char *const portInUse
    = QT_TRANSLATE_NOOP("ServerStateTexts", "Port %1 is already in use by another program");
inline const char *const portProblem = QT_TRANSLATE_NOOP("ServerStateTexts", "Port %1: %2");
inline const char *const notAnAddress = QT_TRANSLATE_NOOP("ServerStateTexts", "Listen address %1 is not an IP address");

// One of the texts above in English, its placeholders filled in.
using TemplatedText::english;
// An English state text in the session's language; a text not made from
// the ones above comes back as it is.
QString translated(const QString &english);
} // namespace ServerStateTexts
