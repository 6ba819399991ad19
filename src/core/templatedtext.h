#pragma once

#include <QList>
#include <QString>

// Texts made in English from a few templates ("Serving on port %1") that go
// both to the journal or a peer and to a person: the person's copy is found
// again by its template and translated, with the filled-in values kept.
namespace TemplatedText {
// One of the templates in English, its placeholders filled in (a null value
// leaves the template as it is).
QString english(const char *text, const QString &first = {}, const QString &second = {});
// english in the session's language when it was made from one of the
// templates (in context's catalog), else english as it is.
QString translated(const char *context, const QList<const char *> &templates, const QString &english);
} // namespace TemplatedText
