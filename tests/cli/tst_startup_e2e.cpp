// The built app at start, headless: one line naming the feed's address and
// nothing else on standard error, the settings file made private, the old
// cache folder gone, and a run
// that ends with exit code 1 and the reason when the feed's port is taken.

#include "lumasongprocess.h"
#include "startupreport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <sys/stat.h>

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startLine_data();
    void startLine();
    void startsQuietlyAndSaysWhere();
    void portTakenEndsTheHeadlessRun();
};

void StartupTest::startLine_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("line");
    QTest::addRow("on every address") << "192.168.1.10:8765" << ""
                                      << "the feed is at http://192.168.1.10:8765/ (display page "
                                         "http://192.168.1.10:8765/display)";
    QTest::addRow("on one address") << "localhost:9000" << "127.0.0.1"
                                    << "the feed is at http://localhost:9000/ (display page "
                                       "http://localhost:9000/display), listening on 127.0.0.1 only";
}

void StartupTest::startLine()
{
    QFETCH(QString, address);
    QFETCH(QString, listen);
    QFETCH(QString, line);
    QCOMPARE(StartupReport::line(address, listen), line);
}

void StartupTest::startsQuietlyAndSaysWhere()
{
    LumasongProcess app;
    app.captureErrors();
    // Made by hand with the umask's mode; it holds the Roon Core's token.
    QFile::setPermissions(app.configFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther);
    // The cache folder of earlier versions, one level too deep, goes.
    const QString home = app.environment().value(QStringLiteral("HOME"));
    const QString oldCache = home + QStringLiteral("/.cache/Lumasong/Lumasong");
    QVERIFY(QDir().mkpath(oldCache + QStringLiteral("/qmlcache")));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.cache/Lumasong/qmlcache")));
    QVERIFY(app.start());
    QTRY_VERIFY(!app.errors().isEmpty());
    QVERIFY(!QFileInfo::exists(oldCache));
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/.cache/Lumasong/qmlcache")));
    const QString port = QString::number(app.port());
    const QString expected = QStringLiteral("lumasong.feed: the feed is at http://localhost:%1/ (display page "
                                            "http://localhost:%1/display)\n")
                                 .arg(port);
    // With only loopback (as in its own network namespace) the address is localhost.
    QString errors = QString::fromLocal8Bit(app.errors());
    if (!errors.contains(QStringLiteral("localhost")))
        errors.replace(QRegularExpression(QStringLiteral("http://[0-9.]+:")), QStringLiteral("http://localhost:"));
    QCOMPARE(errors, expected);

    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(app.configFile()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
    app.stop();
    QCOMPARE(app.process().exitCode(), 0);
}

void StartupTest::portTakenEndsTheHeadlessRun()
{
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::Any, 0));
    LumasongProcess app;
    app.setSetting(QStringLiteral("port"), other.serverPort());
    app.setSetting(QStringLiteral("firmwareManifestURL"), QStringLiteral("http://127.0.0.1:1/latest.json"));
    app.setSetting(QStringLiteral("firmwareManifestURL.oled"), QStringLiteral("http://127.0.0.1:1/latest.json"));
    QProcess process;
    process.setProcessEnvironment(app.environment());
    process.start(QStringLiteral(LUMASONG_BINARY), {QStringLiteral("--headless")});
    QVERIFY(process.waitForFinished(15000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             QStringLiteral("lumasong.feed: Port %1 is already in use by another program\n").arg(other.serverPort()));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup_e2e.moc"
