// Replays the kept fuzz corpus (seeds and every input that once broke a
// parser) through the manifest reader and what displays send.

#include "fuzz/displaysfuzzinputs.h"

#include <QDir>
#include <QTest>

// Turns each file in the corpus folder's two subfolders into a named test row, then feeds that
// file's raw bytes to the matching fuzz function. replay() compares no result, so a parser problem
// shows only as a crash or a check inside those functions.
class DisplaysParserCorpusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replay_data();
    void replay();
};

void DisplaysParserCorpusTest::replay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    for (const QString kind : {"manifest", "display"}) {
        const QDir dir(QStringLiteral(DISPLAYS_CORPUS_DIR "/") + kind);
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // A missing folder also gives an empty list, so a wrong corpus path fails here instead of
        // replaying nothing.
        QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
        for (const QString &file : files)
            QTest::addRow("%s/%s", qPrintable(kind), qPrintable(file)) << kind << dir.filePath(file);
    }
}

void DisplaysParserCorpusTest::replay()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    if (kind == QLatin1String("manifest"))
        DisplaysFuzz::manifestInput(data);
    else
        DisplaysFuzz::displayInput(data);
}

QTEST_GUILESS_MAIN(DisplaysParserCorpusTest)
#include "tst_displaysparsercorpus.moc"
