// Replays the kept fuzz corpus (seeds and every input that once broke
// something) through the update feed reader and the release choice.

#include "fuzz/updatesfuzzinputs.h"

#include <QDir>
#include <QTest>

class UpdatesCorpusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replay_data();
    void replay();
};

void UpdatesCorpusTest::replay_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(UPDATES_CORPUS_DIR));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
    for (const QString &file : files)
        QTest::addRow("%s", qPrintable(file)) << dir.filePath(file);
}

void UpdatesCorpusTest::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    UpdatesFuzz::feedInput(file.readAll());
}

QTEST_GUILESS_MAIN(UpdatesCorpusTest)
#include "tst_updatescorpus.moc"
