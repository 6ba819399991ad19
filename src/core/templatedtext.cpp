#include "templatedtext.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

QString TemplatedText::translated(const char *context, const QList<const char *> &templates, const QString &english)
{
    static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
    for (const char *text : templates) {
        // The template with each placeholder as a group, in the order they appear.
        const QString source = QString::fromUtf8(text);
        QString pattern;
        QList<int> numbers;
        qsizetype from = 0;
        for (auto it = placeholder.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch found = it.next();
            pattern
                += QRegularExpression::escape(source.mid(from, found.capturedStart() - from)) + QStringLiteral("(.*)");
            numbers.append(found.captured(1).toInt());
            from = found.capturedEnd();
        }
        pattern += QRegularExpression::escape(source.mid(from));
        const QRegularExpression form(QRegularExpression::anchoredPattern(pattern),
                                      QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = form.match(english);
        if (!match.hasMatch())
            continue;
        QString shown = QCoreApplication::translate(context, text);
        // Filled in one pass, so a value holding "%2" stays as it is.
        QStringList values(numbers.isEmpty() ? 0 : *std::max_element(numbers.cbegin(), numbers.cend()));
        for (qsizetype i = 0; i < numbers.size(); ++i)
            values[numbers.at(i) - 1] = match.captured(int(i) + 1);
        switch (values.size()) {
        case 0:
            return shown;
        case 1:
            return shown.arg(values.at(0));
        case 2:
            return shown.arg(values.at(0), values.at(1));
        default:
            return shown.arg(values.at(0), values.at(1), values.at(2));
        }
    }
    return english;
}
