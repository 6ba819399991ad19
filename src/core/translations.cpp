/*
 * Picks the language for the session and loads the catalogs for it. install() passes the system's
 * language list and the names from builtIn() to catalogLanguage(), then loads the app's own
 * catalog and, if there is one, Qt's. The choice is kept as a property of the application object,
 * which later calls return at once.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>

namespace {
const QString catalogFolder = QStringLiteral(":/i18n");

// "de_DE.UTF-8", "de-AT", "de" → "de"; "pt_BR" stays "pt_BR" when that
// catalog exists, else "pt".
QString matching(const QString &language, const QStringList &catalogs)
{
    QString name = language.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (catalogs.contains(name))
        return name;
    const QString base = name.section(QLatin1Char('_'), 0, 0);
    return catalogs.contains(base) ? base : QString();
}
}

QString Translations::catalogLanguage(const QStringList &uiLanguages, const QStringList &catalogs)
{
    for (const QString &language : uiLanguages) {
        // Checked before the catalogs, so "en_GB" or "C.UTF-8" ends the search even if "de"
        // follows.
        const QString base = language.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('_'), 0, 0).section(
            QLatin1Char('-'), 0, 0);
        if (base == QLatin1String("en") || base == QLatin1String("C") || base == QLatin1String("POSIX"))
            return {};
        const QString found = matching(language, catalogs);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QStringList Translations::builtIn()
{
    QStringList languages;
    const QStringList files = QDir(catalogFolder).entryList({QStringLiteral("lumasong_*.qm")}, QDir::Files);
    // "lumasong_" has 9 characters and ".qm" 3: of the 17 in "lumasong_pt_BR.qm", 5 are taken from
    // position 9, "pt_BR".
    for (const QString &file : files)
        languages << file.mid(9, file.size() - 9 - 3);
    return languages;
}

QString Translations::install(QCoreApplication &app)
{
    // Once per application object: the window system's start may need them
    // before main does.
    static const char *const installed = "lumasongLanguage";
    // An empty string is still a valid QVariant, so a session in English counts as done too.
    if (const QVariant done = app.property(installed); done.isValid())
        return done.toString();
    const QString language = catalogLanguage(QLocale::system().uiLanguages(), builtIn());
    app.setProperty(installed, language);
    if (language.isEmpty())
        return {};
    auto *own = new QTranslator(&app);
    if (!own->load(QStringLiteral("lumasong_") + language, catalogFolder)) {
        delete own;
        // Clears the language recorded above, so later calls report the source texts and do not
        // try again.
        app.setProperty(installed, QString());
        return {};
    }
    QCoreApplication::installTranslator(own);
    // Qt's own texts (standard buttons, shortcuts, --help's headings), when
    // the distribution's catalog is installed.
    auto *qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return language;
}
