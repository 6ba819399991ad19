// Replays the kept fuzz corpus (seeds and every input that once broke
// something) through the history loader and the cover path.

#include "fuzz/storesfuzzinputs.h"

#include <QDir>
#include <QTest>

// Turns each corpus file into a test row of its own, so a failing input is named by folder and
// file in the result.
class StoresCorpusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replay_data();
    void replay();
};

void StoresCorpusTest::replay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    for (const QString kind : {"history", "cover"}) {
        const QDir dir(QStringLiteral(STORES_CORPUS_DIR "/") + kind);
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // A wrong path or an empty folder fails here rather than passing with nothing replayed.
        QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
        for (const QString &file : files)
            QTest::addRow("%s/%s", qPrintable(kind), qPrintable(file)) << kind << dir.filePath(file);
    }
}

void StoresCorpusTest::replay()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Nothing is compared here; a bad outcome has to surface inside the called function, for
    // example as a crash.
    if (kind == QLatin1String("history"))
        StoresFuzz::historyInput(data);
    else
        StoresFuzz::coverInput(data);
}

QTEST_GUILESS_MAIN(StoresCorpusTest)
#include "tst_storescorpus.moc"
