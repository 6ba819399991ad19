/*
 * Translates finished state texts by way of their English templates.
 */
#include "serverstatetexts.h"

#include "templatedtext.h"

namespace ServerStateTexts {

QString translated(const QString &english)
{
    // A new state text must join this list to be recognised.
    return TemplatedText::translated("ServerStateTexts", {starting, serving, portInUse, portProblem, notAnAddress},
                                     english);
}

} // namespace ServerStateTexts
