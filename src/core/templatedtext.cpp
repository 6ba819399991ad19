/*
 * Turns an English text back into its template and the values in it, so that it can be shown in
 * another language. english() fills a template in; translated() later tries the templates in order
 * as patterns on the finished text, takes the values from the first that fits and puts them into
 * its translation. The patterns come from formOf, which keeps them per thread.
 */
#include "templatedtext.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {
// A template as a pattern: each placeholder a group, and the placeholders'
// numbers in the order they appear.
struct Form {
    QRegularExpression pattern;
    QList<int> numbers;
};

// The key is the pointer, not the characters, so text must stay valid and unchanged for the
// thread's life, as a string literal does. The reference returned holds only until a later insert
// makes the table grow.
const Form &formOf(const char *text)
{
    // Made once per template and thread: the panel asks on every refresh.
    thread_local QHash<const char *, Form> forms;
    const auto found = forms.constFind(text);
    if (found != forms.cend())
        return *found;
    static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
    const QString source = QString::fromUtf8(text);
    QString pattern;
    Form form;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The group is greedy: "%1: %2" on "a: b: c" gives "a: b" and "c".
        pattern += QRegularExpression::escape(source.mid(from, match.capturedStart() - from)) + QStringLiteral("(.*)");
        form.numbers.append(match.captured(1).toInt());
        from = match.capturedEnd();
    }
    pattern += QRegularExpression::escape(source.mid(from));
    form.pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                      QRegularExpression::DotMatchesEverythingOption);
    return *forms.insert(text, form);
}
} // namespace

QString TemplatedText::english(const char *text, const QString &first, const QString &second)
{
    const QString source = QString::fromUtf8(text);
    if (first.isNull())
        return source;
    return second.isNull() ? source.arg(first) : source.arg(first, second);
}

QString TemplatedText::translated(const char *context, const QList<const char *> &templates, const QString &english)
{
    for (const char *text : templates) {
        const Form &form = formOf(text);
        const QRegularExpressionMatch match = form.pattern.match(english);
        if (!match.hasMatch())
            continue;
        const QString shown = QCoreApplication::translate(context, text);
        // Filled in one pass, so a value holding "%2" stays as it is.
        QStringList values(form.numbers.isEmpty() ? 0 : *std::max_element(form.numbers.cbegin(), form.numbers.cend()));
        // With "%2 on %1" numbers is 2, 1: group 1 goes to values[1] and group 2 to values[0].
        for (qsizetype i = 0; i < form.numbers.size(); ++i)
            values[form.numbers.at(i) - 1] = match.captured(int(i) + 1);
        switch (values.size()) {
        case 0: return shown;
        case 1: return shown.arg(values.at(0));
        case 2: return shown.arg(values.at(0), values.at(1));
        default: return shown.arg(values.at(0), values.at(1), values.at(2));
        }
    }
    return english;
}
