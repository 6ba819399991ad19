// Replays the kept fuzz corpus (seeds and every input that once broke a
// parser) through the SOOD and MOO parsers and the zone logic behind them.

#include "fuzz/roonfuzzinputs.h"

#include <QDir>
#include <QTest>

class RoonParserCorpusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replay_data();
    void replay();
};

void RoonParserCorpusTest::replay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    for (const QString kind : {"sood", "moo"}) {
        const QDir dir(QStringLiteral(ROON_CORPUS_DIR "/") + kind);
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
        for (const QString &file : files)
            QTest::addRow("%s/%s", qPrintable(kind), qPrintable(file)) << kind << dir.filePath(file);
    }
}

void RoonParserCorpusTest::replay()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    if (kind == QLatin1String("sood"))
        RoonFuzz::soodInput(data);
    else
        RoonFuzz::mooInput(data);
}

QTEST_GUILESS_MAIN(RoonParserCorpusTest)
#include "tst_roonparsercorpus.moc"
