#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// The app's own catalog and Qt's, in the language the user's session asks for.
namespace Translations {
// The language whose catalog to load for the session's UI languages (as
// QLocale::uiLanguages() gives them, most wanted first), "" for the source
// texts: the first language that is English or has a catalog wins, so
// "LANGUAGE=en:de" stays English.
QString catalogLanguage(const QStringList &uiLanguages, const QStringList &catalogs);
// The languages whose catalogs are built into the program ("de", ...).
QStringList builtIn();
// Installs the catalogs for the system locale (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG) on app, once; returns the language loaded, or "" for English.
QString install(QCoreApplication &app);
}
