// Replays the kept fuzz corpus (seeds and every input that once broke
// something) through the reader of a Plex server's sessions list.

#include "fuzz/plexfuzzinputs.h"

#include <QDir>
#include <QTest>

class PlexCorpusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replay_data();
    void replay();
};

void PlexCorpusTest::replay_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(PLEX_CORPUS_DIR));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
    for (const QString &file : files)
        QTest::addRow("%s", qPrintable(file)) << dir.filePath(file);
}

void PlexCorpusTest::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    PlexFuzz::sessionsInput(file.readAll());
}

QTEST_GUILESS_MAIN(PlexCorpusTest)
#include "tst_plexcorpus.moc"
