// What reaches a terminal or the journal of a text a peer wrote.

#include "textrules.h"

#include <QTest>

// Compares TextRules::printable() with an exact expected text for each row. Control characters,
// direction controls and the Unicode line and paragraph separators each become one replacement
// character, while tabs, accents, emoji joiners and soft hyphens pass unchanged.
class TextRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printable_data();
    void printable();
};

void TextRulesTest::printable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    const QString bad(QChar::ReplacementCharacter);
    // Only the escape character is replaced; the "[2J" after it stays as ordinary text.
    QTest::addRow("escape sequence") << QStringLiteral("a\x1b[2Jb") << QStringLiteral("a") + bad + QStringLiteral("[2Jb");
    // Three characters give three replacements: a carriage return with its line feed is not merged
    // into one.
    QTest::addRow("bell, line breaks") << QStringLiteral("a\a\r\nb") << QStringLiteral("a") + bad + bad + bad + u'b';
    QTest::addRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
    QTest::addRow("right-to-left override")
        << QStringLiteral("file\u202Egpj.exe") << QStringLiteral("file") + bad + QStringLiteral("gpj.exe");
    QTest::addRow("isolates") << QStringLiteral("\u2066x\u2069") << bad + u'x' + bad;
    QTest::addRow("line and paragraph separators")
        << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a") + bad + u'b' + bad + u'c';
    const QString joined = QStringLiteral("Caf\u00e9 \U0001F468\u200D\U0001F469 Kon\u00ADzert");
    QTest::addRow("emoji joiner and soft hyphen kept") << joined << joined;
}

void TextRulesTest::printable()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    QCOMPARE(TextRules::printable(text), printed);
}

QTEST_GUILESS_MAIN(TextRulesTest)
#include "tst_textrules.moc"
