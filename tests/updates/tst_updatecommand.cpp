// "lumasong --check-for-updates" and "--install-update": the command's
// outcomes with a test key, and the built binary, which only ever trusts the
// release key it was built with, whatever feed the settings name, and only
// counts as an AppImage when it runs from inside the mounted image.

#include "appcastserver.h"
#include "testsigner.h"
#include "updatecommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

} // namespace

class TestUpdateCommand : public QObject {
    Q_OBJECT

    UpdateTestNetwork m_net;
    const QByteArray m_package = QByteArray("pretend package ") + QByteArray(10'000, 'q');

    QString serveFeed(const QString &prefix, const QString &version)
    {
        const QString packagePath = prefix + QStringLiteral("/package");
        m_net.server.serve(packagePath, m_package);
        return m_net.server.serveAppcast(prefix, version, m_net.server.url(packagePath), m_package.size(),
                                         m_net.signer.sign(m_package), m_net.signer.signRelease(version, m_package.size(), m_package),
                                         {QLatin1String(UpdateOffer::appImageType), QLatin1String(UpdateOffer::debianPackageType)});
    }

    UpdateConfig config(const QString &appImage = QString()) const
    {
        UpdateConfig config;
        config.builtInFeed = QUrl(m_net.server.url(QStringLiteral("/builtin/appcast.xml")));
        config.key = *UpdateSigningKey::fromBase64(m_net.signer.publicKeyBase64());
        config.version = QStringLiteral("0.1.0");
        config.appImagePath = appImage;
        return config;
    }

    static Outcome runCommand(UpdateCommand::Action action, const UpdateConfig &config, const QString &feed)
    {
        Outcome outcome;
        QTextStream out(&outcome.out);
        QTextStream err(&outcome.err);
        outcome.code = UpdateCommand::run(action, config, feed, out, err);
        return outcome;
    }

    // The built binary with its own settings naming the feed, started with
    // APPIMAGE and APPDIR when they are given.
    Outcome runBinary(const QStringList &arguments, const QString &feed, const QString &appImage = QString(),
                      const QString &appDir = QString())
    {
        QTemporaryDir home;
        QSettings settings(home.filePath(QStringLiteral("config/Lumasong/Lumasong.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("updateFeedURL"), feed);
        settings.sync();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TMPDIR"), home.path());
        // A private runtime folder, so the program has nothing to say about a missing one.
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/lumasong-test-session"));
        env.remove(QStringLiteral("APPIMAGE"));
        env.remove(QStringLiteral("APPDIR"));
        if (!appImage.isEmpty())
            env.insert(QStringLiteral("APPIMAGE"), appImage);
        if (!appDir.isEmpty())
            env.insert(QStringLiteral("APPDIR"), appDir);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(LUMASONG_BINARY), arguments);
        // The server answers from this thread's event loop while the binary runs.
        QDeadlineTimer deadline(60'000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        process.waitForFinished(1000);
        Outcome outcome;
        outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        // Only what the binary left in its temporary folder: nothing.
        const QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
        if (!left.isEmpty())
            outcome.err += QStringLiteral("\nleft behind: ") + left.join(QLatin1Char(' '));
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_net.start());
    }

    void cleanup()
    {
        QCOMPARE(m_net.trap.connections(), 0);
    }

    void printsTheOutcome()
    {
        const QString newer = serveFeed(QStringLiteral("/newer"), QStringLiteral("0.2.0"));
        Outcome outcome = runCommand(UpdateCommand::Action::Check, config(), newer);
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.out, QStringLiteral("Lumasong 0.2.0 is available: %1\n").arg(m_net.server.url(QStringLiteral("/newer/notes.html"))));

        const QString same = serveFeed(QStringLiteral("/same"), QStringLiteral("0.1.0"));
        outcome = runCommand(UpdateCommand::Action::Check, config(), same);
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.out, QStringLiteral("Lumasong is up to date (0.1.0)\n"));

        // An empty setting reads the built-in feed.
        serveFeed(QStringLiteral("/builtin"), QStringLiteral("0.0.1"));
        outcome = runCommand(UpdateCommand::Action::Check, config(), QStringLiteral("  "));
        QCOMPARE(outcome.out, QStringLiteral("Lumasong is up to date (0.1.0)\n"));
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/builtin/appcast.xml")), 1);

        outcome = runCommand(UpdateCommand::Action::Check, config(), QStringLiteral("http://192.0.2.7/appcast.xml"));
        QCOMPARE(outcome.code, 1);
        QVERIFY2(outcome.err.contains(QStringLiteral("plain http")), qPrintable(outcome.err));
        QCOMPARE(outcome.out, QString());
    }

    void installsOnlyAnAppImage()
    {
        const QString feed = serveFeed(QStringLiteral("/install"), QStringLiteral("0.2.0"));
        Outcome outcome = runCommand(UpdateCommand::Action::Install, config(), feed);
        QCOMPARE(outcome.code, 1);
        QCOMPARE(outcome.err, QStringLiteral("This copy of Lumasong was not started from an AppImage; "
                                             "install updates with your package manager.\n"));
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/install/appcast.xml")), 0);

        QTemporaryDir apps;
        const QString appImage = apps.filePath(QStringLiteral("Lumasong.AppImage"));
        outcome = runCommand(UpdateCommand::Action::Install, config(appImage), feed);
        QCOMPARE(outcome.code, 1);
        QVERIFY2(outcome.err.contains(QStringLiteral("is not a file")), qPrintable(outcome.err));

        QVERIFY(writeTestFile(appImage, "old"));
        outcome = runCommand(UpdateCommand::Action::Install, config(appImage), feed);
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.out, QStringLiteral("Lumasong 0.2.0 is installed in %1. Restart Lumasong to use it.\n").arg(appImage));
        QCOMPARE(readTestFile(appImage), m_package);
    }

    void theBinaryTrustsOnlyItsBuiltInKey()
    {
        const QString current = QStringLiteral(LUMASONG_VERSION);
        const QString upToDate = serveFeed(QStringLiteral("/bin-same"), current);
        Outcome outcome = runBinary({QStringLiteral("--check-for-updates")}, upToDate);
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.out, QStringLiteral("Lumasong is up to date (%1)\n").arg(current));

        // Signed with the test key, not the release key: the setting moved the
        // feed, but never the key.
        const QString newer = serveFeed(QStringLiteral("/bin-newer"), QStringLiteral("999.0"));
        outcome = runBinary({QStringLiteral("--check-for-updates")}, newer);
        QCOMPARE(outcome.code, 1);
        QCOMPARE(outcome.err, QStringLiteral("Refused Lumasong 999.0: the signature of its package does not match the Lumasong release key.\n"));
        QCOMPARE(outcome.out, QString());

        outcome = runBinary({QStringLiteral("--check-for-updates")}, QStringLiteral("http://192.0.2.7/appcast.xml"));
        QCOMPARE(outcome.code, 1);
        QVERIFY2(outcome.err.contains(QStringLiteral("plain http")), qPrintable(outcome.err));

        m_net.server.serve(QStringLiteral("/bin-broken/appcast.xml"), "<rss><channel><item>");
        outcome = runBinary({QStringLiteral("--check-for-updates")}, m_net.server.url(QStringLiteral("/bin-broken/appcast.xml")));
        QCOMPARE(outcome.code, 1);
        QVERIFY2(outcome.err.startsWith(QStringLiteral("The update feed is not a valid appcast: ")), qPrintable(outcome.err));

        // Run from inside the image (APPDIR holds the executable): the AppImage
        // is replaced only with a package signed by the release key.
        QTemporaryDir apps;
        const QString appImage = apps.filePath(QStringLiteral("Lumasong.AppImage"));
        QVERIFY(writeTestFile(appImage, "old"));
        const QString binaryFolder = QFileInfo(QStringLiteral(LUMASONG_BINARY)).absolutePath();
        outcome = runBinary({QStringLiteral("--install-update")}, newer, appImage, binaryFolder);
        QCOMPARE(outcome.code, 1);
        QVERIFY2(outcome.err.contains(QStringLiteral("does not match the Lumasong release key")), qPrintable(outcome.err));
        QCOMPARE(readTestFile(appImage), QByteArray("old"));
        QCOMPARE(QDir(apps.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumasong.AppImage")});
    }

    void anAppImageThatIsNotThisProgramIsLeftAlone_data()
    {
        QTest::addColumn<bool>("withAppDir");
        QTest::addRow("APPIMAGE alone") << false;
        QTest::addRow("APPDIR of another image") << true;
    }

    // Started from inside another program's AppImage, the binary inherits
    // APPIMAGE (and APPDIR): it is not that AppImage, fetches nothing and
    // writes nothing.
    void anAppImageThatIsNotThisProgramIsLeftAlone()
    {
        QFETCH(bool, withAppDir);
        const QString feed = serveFeed(QStringLiteral("/foreign"), QStringLiteral("999.0"));
        QTemporaryDir apps;
        const QString other = apps.filePath(QStringLiteral("Editor.AppImage"));
        QVERIFY(writeTestFile(other, "another program"));
        QVERIFY(QDir(apps.path()).mkdir(QStringLiteral("mount")));
        const Outcome outcome = runBinary({QStringLiteral("--install-update")}, feed, other,
                                          withAppDir ? apps.filePath(QStringLiteral("mount")) : QString());
        QCOMPARE(outcome.code, 1);
        QCOMPARE(outcome.err, QStringLiteral("This copy of Lumasong was not started from an AppImage; "
                                             "install updates with your package manager.\n"));
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/foreign/appcast.xml")), 0);
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/foreign/package")), 0);
        QCOMPARE(readTestFile(other), QByteArray("another program"));
        QCOMPARE(QDir(apps.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("Editor.AppImage"), QStringLiteral("mount")}));
    }
};

QTEST_GUILESS_MAIN(TestUpdateCommand)
#include "tst_updatecommand.moc"
