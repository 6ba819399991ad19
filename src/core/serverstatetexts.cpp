#include "serverstatetexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace ServerStateTexts {

QString english(const char *text, const QString &first, const QString &second)
{
    QString made = QString::fromUtf8(text).arg(first);
    return second.isNull() ? made : made.arg(second);
}

QString translated(const QString &english)
{
    static const char *const texts[] = {starting, serving, portInUse, portProblem, notAnAddress};
    for (const char *text : texts) {
        // The English text with its placeholders as groups; the filled-in
        // values are carried over as they are.
        QString pattern = QRegularExpression::escape(QString::fromUtf8(text));
        const int placeholders = pattern.count(QLatin1String("%"));
        pattern.replace(QLatin1String("%1"), QLatin1String("(.*)")).replace(QLatin1String("%2"), QLatin1String("(.*)"));
        const QRegularExpression form(QRegularExpression::anchoredPattern(pattern),
                                      QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = form.match(english);
        if (!match.hasMatch())
            continue;
        QString shown = QCoreApplication::translate("ServerStateTexts", text);
        for (int i = 1; i <= placeholders; ++i)
            shown = shown.arg(match.captured(i));
        return shown;
    }
    return english;
}

} // namespace ServerStateTexts
