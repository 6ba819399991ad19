#include "serverstatetexts.h"

#include "templatedtext.h"

namespace ServerStateTexts {

QString english(const char *text, const QString &first, const QString &second)
{
    return second.isNull() ? QString::fromUtf8(text).arg(first) : QString::fromUtf8(text).arg(first, second);
}

QString translated(const QString &english)
{
    return TemplatedText::translated("ServerStateTexts", {starting, serving, portInUse, portProblem, notAnAddress},
                                     english);
}

} // namespace ServerStateTexts
