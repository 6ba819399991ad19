/*
 * Checks the choice of a catalog from the user's languages, the German catalog built into the
 * program, and the catalog source file on disk. The choice runs against a fixed set of catalogs,
 * so adding a real one leaves those rows alone. The built-in catalog is tried through Qt's own
 * lookup, while the source file is read as plain XML, which shows gaps that a lookup would hide
 * behind the source text.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

class TstTranslations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chosenLanguage_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        // Empty means that no catalog is taken and the source texts stay.
        QTest::addColumn<QString>("expected");
        const QStringList none;
        QTest::addRow("German") << QStringList{"de"} << "de";
        QTest::addRow("German region and charset") << QStringList{"de_AT.UTF-8"} << "de";
        QTest::addRow("BCP 47 form") << QStringList{"de-CH", "de"} << "de";
        // English ends the search although a German catalog exists further down the list; French,
        // in a row below, is merely skipped.
        QTest::addRow("English first stays English") << QStringList{"en-US", "en", "de"} << "";
        QTest::addRow("C locale") << QStringList{"C"} << "";
        QTest::addRow("no catalog, then German") << QStringList{"fr", "de"} << "de";
        QTest::addRow("no catalog at all") << QStringList{"fr_FR", "it"} << "";
        // Both pt_BR and pt are on offer; the hyphen is matched to the underscore, and the closer
        // name wins.
        QTest::addRow("regional catalog before its language") << QStringList{"pt-BR"} << "pt_BR";
        QTest::addRow("nothing asked") << none << "";
    }
    void chosenLanguage()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, expected);
        QCOMPARE(Translations::catalogLanguage(uiLanguages, {"de", "pt_BR", "pt"}), expected);
    }

    // The built-in German catalog loads and answers, plural forms included.
    void germanCatalogTranslates()
    {
        QVERIFY(Translations::builtIn().contains(QStringLiteral("de")));
        QTranslator german;
        QVERIFY(german.load(QStringLiteral("lumasong_de"), QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&german);
        QCOMPARE(QCoreApplication::translate("PanelTexts", "Nothing playing"), QStringLiteral("Es läuft nichts"));
        // The number picks the plural form and also replaces %n in it.
        QCOMPARE(QCoreApplication::translate("SettingsTexts", "%n minutes", nullptr, 5), QStringLiteral("5 Minuten"));
        QCOMPARE(QCoreApplication::translate("SettingsTexts", "%n minute", nullptr, 1), QStringLiteral("1 Minute"));
        QCoreApplication::removeTranslator(&german);
        // With the translator gone the source text returns, so the German above did come from the
        // catalog.
        QCOMPARE(QCoreApplication::translate("PanelTexts", "Nothing playing"), QStringLiteral("Nothing playing"));
    }

    // Every message of every catalog translated, with the same placeholders
    // (%1, %2, %n) as its source, and every plural form given.
    void catalogsAreComplete_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addRow("de") << QStringLiteral(SOURCE_DIR "/translations/lumasong_de.ts");
    }
    void catalogsAreComplete()
    {
        QFETCH(QString, file);
        QFile ts(file);
        QVERIFY(ts.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&ts);
        static const QRegularExpression placeholder(QStringLiteral("%(\\d|n)"));
        // Sorted and without repeats, since a translation may reorder or repeat placeholders: "%2
        // of %1" matches "%1 of %2".
        const auto placeholders = [](const QString &text) {
            QStringList found;
            for (auto it = placeholder.globalMatch(text); it.hasNext();)
                found << it.next().captured();
            found.sort();
            found.removeDuplicates();
            return found;
        };
        // Both carry over between elements: a context's name comes before its messages, and a
        // source before its translation.
        QString context;
        QString source;
        int messages = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
                ++messages;
            } else if (xml.name() == QLatin1String("translation")) {
                // Taken before the text is read, as attributes belong to the start element the
                // reader stands on. A type of whatever kind fails, not just "unfinished".
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                const bool numerus = source.contains(QLatin1String("%n"));
                QVERIFY2(type.isEmpty(), qPrintable(context + ": unfinished: " + source));
                QStringList forms;
                if (numerus) {
                    while (xml.readNextStartElement())
                        forms << xml.readElementText();
                    // Two is the German number of plural forms; a catalog in a language with
                    // another number needs its own count here.
                    QVERIFY2(forms.size() == 2, qPrintable(context + ": two plural forms wanted: " + source));
                } else {
                    forms << xml.readElementText();
                }
                for (const QString &form : forms) {
                    QVERIFY2(!form.isEmpty(), qPrintable(context + ": empty: " + source));
                    QVERIFY2(placeholders(form) == placeholders(source),
                             qPrintable(context + ": placeholders differ: " + source + " / " + form));
                }
            }
        }
        // Broken XML also ends the loop, so the error has to be looked at afterwards.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Without this, a file holding no messages would pass with nothing checked.
        QVERIFY(messages > 0);
    }
};

QTEST_GUILESS_MAIN(TstTranslations)
#include "tst_translations.moc"
