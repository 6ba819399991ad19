// No text shown to a Linux user points at another system's settings or
// terms: the table of platform texts, every resource built into the program,
// the installed desktop entry, metainfo and manual page, and every text
// literal in the sources.

#include "usertexts.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Matching is case-sensitive. The word boundaries let "Machine" and "keychains" through, while
// "macOS" counts even inside a longer word.
const QRegularExpression foreignWords(
    QStringLiteral("\\bMac\\b|macOS|System Settings|AppleScript|Apple Music|\\bkeychain\\b"));

// The string literals of C++ source text, with comments left out.
QStringList literalsIn(const QString &code)
{
    // Comments and character literals have alternatives here only so that they are consumed whole:
    // a quote inside them then cannot open a literal, and "//" inside a string cannot start a
    // comment. Only groups 2 and 3 carry text. The dot has to match line breaks because block
    // comments and raw literals may span lines.
    static const QRegularExpression token(
        // Comments, raw literals (delimiter, text), plain literals (text), character literals.
        QStringLiteral("//[^\\n]*|/\\*.*?\\*/|R\"([^(\\s]*)\\((.*?)\\)\\1\"|\"((?:[^\"\\\\\\n]|\\\\.)*)\"|'(?:[^'\\\\\\n]|\\\\.)*\\'"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList literals;
    for (auto it = token.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A group that took no part in the match starts at -1, so an empty literal "" is still
        // listed, as an empty string, while a comment adds nothing.
        if (m.capturedStart(2) >= 0)
            literals << m.captured(2);
        else if (m.capturedStart(3) >= 0)
            literals << m.captured(3);
    }
    return literals;
}

// A file that cannot be opened reads as an empty string, the same as an empty file; a caller that
// needs the file to exist has to test for that.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class UserTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void literalsAreFound();
    void textTable();
    void builtResources();
    void installedTexts();
    void sourceLiterals();
};

// The scanner itself: literals in and out of comments, raw and escaped.
void UserTextsTest::literalsAreFound()
{
    // The '"' character literal is the hard case: read as an opening quote, it would shift every
    // later literal. Text comes back as written in the source, so the backslash in "two \" quoted"
    // stays.
    const QString code = QStringLiteral(
        "// \"in a comment\"\n/* \"also\" */ f(\"one\", 'x', '\"', \"two \\\" quoted\");\n"
        "auto r = QStringLiteral(R\"(raw \"text\")\");");
    QCOMPARE(literalsIn(code), (QStringList{"one", "two \\\" quoted", "raw \"text\""}));
}

void UserTextsTest::textTable()
{
    const QList<UserTexts::Entry> all = UserTexts::all();
    QVERIFY(!all.isEmpty());
    QStringList names;
    for (const UserTexts::Entry &entry : all) {
        QVERIFY2(!entry.text.trimmed().isEmpty(), qPrintable(entry.name));
        QVERIFY2(!foreignWords.match(entry.text).hasMatch(), qPrintable(entry.name + QStringLiteral(": ") + entry.text));
        // The list holds only the names of earlier entries, so a repeated name fails at its second
        // appearance.
        QVERIFY2(!names.contains(entry.name), qPrintable(entry.name));
        names << entry.name;
    }
    QCOMPARE(UserTexts::roonWaitingForApproval(),
             QStringLiteral("Enable \"Lumasong (Linux)\" in Roon > Settings > Extensions"));
}

void UserTextsTest::builtResources()
{
    // Counts the files really searched; without it an empty resource tree would pass with nothing
    // checked.
    int files = 0;
    for (QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.startsWith(QLatin1String(":/qt-project.org/")))
            continue; // Qt's own
        ++files;
        const QString text = readText(path);
        const auto found = foreignWords.match(text);
        QVERIFY2(!found.hasMatch(), qPrintable(path + QStringLiteral(": ") + found.captured()));
    }
    QVERIFY(files >= 1); // display.html at least
}

void UserTextsTest::installedTexts()
{
    const QString staged = QStringLiteral(PACKAGING_BUILD_DIR);
    for (const QString &name : {QStringLiteral("app.lumasong.Lumasong.desktop"),
                                QStringLiteral("app.lumasong.Lumasong.metainfo.xml"), QStringLiteral("lumasong.1")}) {
        const QString text = readText(staged + QLatin1Char('/') + name);
        // An absent or unreadable file gives an empty text, which would otherwise pass the word
        // search below.
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        const auto found = foreignWords.match(text);
        QVERIFY2(!found.hasMatch(), qPrintable(name + QStringLiteral(": ") + found.captured()));
    }
}

void UserTextsTest::sourceLiterals()
{
    int files = 0;
    for (QDirIterator it(QStringLiteral(SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        ++files;
        for (const QString &literal : literalsIn(readText(path))) {
            const auto found = foreignWords.match(literal);
            QVERIFY2(!found.hasMatch(), qPrintable(path + QStringLiteral(": \"") + literal + QLatin1Char('"')));
        }
    }
    // A wrong source folder would yield no files and no failures, so the scan must have met a fair
    // number of them.
    QVERIFY(files > 20);
}

QTEST_GUILESS_MAIN(UserTextsTest)
#include "tst_usertexts.moc"
