// One update check against a local appcast server: what is offered, what is
// refused and why, and an AppImage replaced in place, or left alone.

#include "appcastserver.h"
#include "appimageinstaller.h"
#include "testsigner.h"
#include "updatecheck.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QString running = QStringLiteral("0.1.0");
const QString elsewhere = QStringLiteral("http://192.0.2.7");

QByteArray makePackage(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 131 + 7) % 251));
    return bytes;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    UpdateTestNetwork m_net;
    TestSigner m_otherSigner;
    const QByteArray m_package = makePackage(200'000);

    UpdateRequest request(const QString &feedPath, const QString &downloads) const
    {
        UpdateRequest request;
        request.feed = QUrl(feedPath.startsWith(QLatin1String("http")) ? feedPath : m_net.server.url(feedPath));
        request.runningVersion = running;
        request.displayVersion = running;
        request.packageType = QLatin1String(UpdateOffer::appImageType);
        request.key = *UpdateSigningKey::fromBase64(m_net.signer.publicKeyBase64());
        request.downloadDirectory = downloads;
        return request;
    }

    static UpdateResult run(UpdateRequest request)
    {
        UpdateCheck check(std::move(request));
        QSignalSpy finished(&check, &UpdateCheck::finished);
        check.start();
        // Never from inside start(): callers connect and record state first.
        if (finished.count() != 0)
            qFatal("finished() came from inside start()");
        if (!finished.wait(20000))
            qFatal("the check did not finish");
        QTest::qWait(0);
        if (finished.count() != 1)
            qFatal("finished() came more than once");
        return finished.at(0).at(0).value<UpdateResult>();
    }

    // A feed offering version as an AppImage at packageUrl with this length
    // and signature; the release signature is the release key's for m_package
    // as this version and length unless one is given.
    void serveRelease(const QString &prefix, const QString &version, const QString &packageUrl,
                      qint64 length, const QByteArray &signature, const QByteArray &releaseSignature = "release key")
    {
        const QByteArray release = releaseSignature == "release key" ? m_net.signer.signRelease(version, length, m_package)
                                                                     : releaseSignature;
        m_net.server.serveAppcast(prefix, version, packageUrl, length, signature, release,
                                  {QLatin1String(UpdateOffer::appImageType)});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_net.start());
    }

    void cleanup()
    {
        // Whatever happened, nothing tried to leave this computer.
        QCOMPARE(m_net.trap.connections(), 0);
    }

    void offersANewerSignedRelease()
    {
        m_net.server.serve(QStringLiteral("/ok/Lumasong.AppImage"), m_package);
        serveRelease(QStringLiteral("/ok"), QStringLiteral("0.2.0"), m_net.server.url(QStringLiteral("/ok/Lumasong.AppImage")),
                     m_package.size(), m_net.signer.sign(m_package));
        QTemporaryDir downloads;
        const UpdateResult result = run(request(QStringLiteral("/ok/appcast.xml"), downloads.path()));
        QCOMPARE(result.outcome, UpdateResult::Outcome::Available);
        QCOMPARE(result.message, QStringLiteral("Lumasong 0.2.0 is available: ") + m_net.server.url(QStringLiteral("/ok/notes.html")));
        QCOMPARE(result.offer.displayVersion, QStringLiteral("0.2.0"));
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/ok/Lumasong.AppImage")), 1);
        // A check keeps nothing: the package was only downloaded to be verified.
        QCOMPARE(entries(downloads.path()), QStringList());

        // Once verified, the same package is not fetched again to be offered.
        UpdateRequest again = request(QStringLiteral("/ok/appcast.xml"), downloads.path());
        again.verifiedPackage = result.offer.packageId();
        QCOMPARE(run(again).outcome, UpdateResult::Outcome::Available);
        QCOMPARE(m_net.server.requestsFor(QStringLiteral("/ok/Lumasong.AppImage")), 1);
    }

    void refusesOrFindsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        const int failed = int(UpdateResult::Outcome::Failed);
        const int upToDate = int(UpdateResult::Outcome::UpToDate);
        QTest::newRow("older version") << "older" << upToDate << "Lumasong is up to date (0.1.0)";
        QTest::newRow("same version") << "same" << upToDate << "Lumasong is up to date (0.1.0)";
        QTest::newRow("signed with another key") << "otherkey" << failed << "Refused Lumasong 0.2.0: the signature of its package does not match the Lumasong release key.";
        QTest::newRow("tampered package") << "tampered" << failed << "Refused Lumasong 0.2.0: the signature of its package does not match the Lumasong release key.";
        QTest::newRow("package shorter than the feed says") << "shorter" << failed << "Refused Lumasong 0.2.0: its package is 200000 bytes, but the update feed gives 200010.";
        QTest::newRow("package longer than the feed says, no length sent") << "longer" << failed << "Refused Lumasong 0.2.0: its package is larger than the 199990 bytes the update feed gives.";
        QTest::newRow("http feed elsewhere") << "httpfeed" << failed << "The update feed http://192.0.2.7/appcast.xml was refused: plain http is only allowed on this computer (loopback); use https.";
        QTest::newRow("http package elsewhere") << "httppackage" << failed << "Refused Lumasong 0.2.0: its package address http://192.0.2.7/Lumasong.AppImage was refused: plain http is only allowed on this computer (loopback); use https.";
        QTest::newRow("feed redirected elsewhere") << "feedredirect" << failed << "The update feed redirects to http://192.0.2.7/appcast.xml, which was refused: plain http is only allowed on this computer (loopback); use https.";
        QTest::newRow("package redirected elsewhere") << "packageredirect" << failed << "Refused Lumasong 0.2.0: its package redirects to http://192.0.2.7/Lumasong.AppImage, which was refused: plain http is only allowed on this computer (loopback); use https.";
        QTest::newRow("malformed feed") << "malformed" << failed << "The update feed is not a valid appcast: ";
        QTest::newRow("feed missing") << "nofeed" << failed << "The update feed could not be loaded: the server answered HTTP 404.";
        QTest::newRow("package missing") << "nopackage" << failed << "The package for Lumasong 0.2.0 could not be downloaded: the server answered HTTP 404.";
        QTest::newRow("feed too large") << "bigfeed" << failed << "The update feed is larger than the 1.00 KiB allowed.";
        QTest::newRow("package too large") << "bigpackage" << failed << "Refused Lumasong 0.2.0: its package (195.31 KiB) is larger than the 195.31 KiB allowed.";
        // An old release, signed as what it was, offered under a newer version.
        QTest::newRow("relabelled old release") << "relabelled" << failed << "Refused Lumasong 0.2.0: its package was not released as version 0.2.0 (its release signature does not match).";
        QTest::newRow("release signed by another key") << "otherrelease" << failed << "Refused Lumasong 0.2.0: its package was not released as version 0.2.0 (its release signature does not match).";
        QTest::newRow("no release signature") << "norelease" << failed << "Refused Lumasong 0.2.0: its package has no valid release signature (lumasong:releaseSignature) in the update feed.";
        QTest::newRow("feed trickles past its deadline") << "tricklefeed" << failed << "The update feed could not be loaded: it did not arrive within 1.5 seconds.";
        QTest::newRow("package trickles past its deadline") << "tricklepackage" << failed << "The package for Lumasong 0.2.0 could not be downloaded: it did not arrive within 1.5 seconds.";
        QTest::newRow("feed falls silent") << "silentfeed" << failed << "The update feed could not be loaded: nothing arrived for 2 seconds.";
        QTest::newRow("build without a release key") << "unkeyed" << failed << "Lumasong cannot check for updates: this build has no release key to verify them with.";
    }

    void refusesOrFindsNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QFETCH(QString, message);

        const QString prefix = QLatin1Char('/') + name;
        const QString packagePath = prefix + QStringLiteral("/Lumasong.AppImage");
        const QString packageUrl = m_net.server.url(packagePath);
        const QByteArray goodSignature = m_net.signer.sign(m_package);
        const qint64 size = m_package.size();
        m_net.server.serve(packagePath, m_package);
        QString feedPath = prefix + QStringLiteral("/appcast.xml");
        qint64 maxFeedBytes = UpdateRequest::defaultMaxFeedBytes;
        qint64 maxPackageBytes = UpdateRequest::defaultMaxPackageBytes;
        UpdateDeadlines deadlines;
        UpdateSigningKey key = *UpdateSigningKey::fromBase64(m_net.signer.publicKeyBase64());

        if (name == QLatin1String("older")) {
            serveRelease(prefix, QStringLiteral("0.0.9"), packageUrl, size, goodSignature);
        } else if (name == QLatin1String("same")) {
            serveRelease(prefix, QStringLiteral("0.1"), packageUrl, size, goodSignature);
        } else if (name == QLatin1String("otherkey")) {
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, m_otherSigner.sign(m_package));
        } else if (name == QLatin1String("tampered")) {
            QByteArray tampered = m_package;
            tampered[size / 2] = char(tampered[size / 2] ^ 0x20);
            m_net.server.serve(packagePath, tampered);
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature);
        } else if (name == QLatin1String("shorter")) {
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size + 10, goodSignature);
        } else if (name == QLatin1String("longer")) {
            m_net.server.serve(packagePath, AppcastServer::Answer{200, m_package, {}, false, false});
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size - 10, goodSignature);
        } else if (name == QLatin1String("httpfeed")) {
            feedPath = elsewhere + QStringLiteral("/appcast.xml");
        } else if (name == QLatin1String("httppackage")) {
            serveRelease(prefix, QStringLiteral("0.2.0"), elsewhere + QStringLiteral("/Lumasong.AppImage"), size, goodSignature);
        } else if (name == QLatin1String("feedredirect")) {
            m_net.server.redirect(feedPath, elsewhere + QStringLiteral("/appcast.xml"));
        } else if (name == QLatin1String("packageredirect")) {
            m_net.server.redirect(packagePath, elsewhere + QStringLiteral("/Lumasong.AppImage"));
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature);
        } else if (name == QLatin1String("malformed")) {
            m_net.server.serve(feedPath, testAppcast({}).left(60));
        } else if (name == QLatin1String("nofeed")) {
            // nothing served
        } else if (name == QLatin1String("nopackage")) {
            serveRelease(prefix, QStringLiteral("0.2.0"), m_net.server.url(prefix + QStringLiteral("/gone")), size, goodSignature);
        } else if (name == QLatin1String("bigfeed")) {
            maxFeedBytes = 1024;
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature);
            m_net.server.serve(feedPath, testAppcast({}) + QByteArray(2000, ' '));
        } else if (name == QLatin1String("bigpackage")) {
            maxPackageBytes = size - 1;
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature);
        } else if (name == QLatin1String("relabelled")) {
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature,
                         m_net.signer.signRelease(QStringLiteral("0.0.9"), size, m_package));
        } else if (name == QLatin1String("otherrelease")) {
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature,
                         m_otherSigner.signRelease(QStringLiteral("0.2.0"), size, m_package));
        } else if (name == QLatin1String("norelease")) {
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature, QByteArray());
        } else if (name == QLatin1String("tricklefeed")) {
            // A byte every 100 ms: never silent, never done within the deadline.
            deadlines.feedMs = 1500;
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature);
            AppcastServer::Answer trickle{200, testAppcast({}), {}, true, false};
            trickle.trickleMs = 100;
            m_net.server.serve(feedPath, trickle);
        } else if (name == QLatin1String("tricklepackage")) {
            deadlines.packageBaseMs = 1500;
            deadlines.packageMinBytesPerSecond = 0;
            AppcastServer::Answer trickle{200, m_package, {}, true, false};
            trickle.trickleMs = 100;
            m_net.server.serve(packagePath, trickle);
            serveRelease(prefix, QStringLiteral("0.2.0"), packageUrl, size, goodSignature);
        } else if (name == QLatin1String("silentfeed")) {
            deadlines.feedSilenceMs = 2000;
            AppcastServer::Answer silent;
            silent.silent = true;
            m_net.server.serve(feedPath, silent);
        } else if (name == QLatin1String("unkeyed")) {
            key = UpdateSigningKey();
            serveRelease(prefix, QStringLiteral("0.1.0"), packageUrl, size, goodSignature);
        }

        QTemporaryDir downloads;
        UpdateRequest checked = request(feedPath, downloads.path());
        checked.maxFeedBytes = maxFeedBytes;
        checked.maxPackageBytes = maxPackageBytes;
        checked.deadlines = deadlines;
        checked.key = key;
        const UpdateResult result = run(checked);
        QCOMPARE(int(result.outcome), outcome);
        QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
        QCOMPARE(entries(downloads.path()), QStringList());
        if (name.startsWith(QLatin1String("http")) || name == QLatin1String("older") || name == QLatin1String("same"))
            QCOMPARE(m_net.server.requestsFor(packagePath), 0);
        // Without a key nothing could be verified, so nothing is fetched.
        if (name == QLatin1String("unkeyed"))
            QCOMPARE(m_net.server.requestsFor(feedPath), 0);
    }

    void replacesTheAppImageInPlace()
    {
        m_net.server.serve(QStringLiteral("/install/Lumasong.AppImage"), m_package);
        serveRelease(QStringLiteral("/install"), QStringLiteral("0.2.0"), m_net.server.url(QStringLiteral("/install/Lumasong.AppImage")),
                     m_package.size(), m_net.signer.sign(m_package));
        QTemporaryDir apps;
        const QString appImage = apps.filePath(QStringLiteral("Lumasong.AppImage"));
        writeOld(appImage, 0640);
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(appImage).constData(), &before), 0);

        UpdateRequest install = request(QStringLiteral("/install/appcast.xml"), apps.path());
        install.installTarget = appImage;
        const UpdateResult result = run(install);
        QCOMPARE(result.outcome, UpdateResult::Outcome::Installed);
        QCOMPARE(result.message, QStringLiteral("Lumasong 0.2.0 is installed in %1. Restart Lumasong to use it.").arg(appImage));

        QCOMPARE(readTestFile(appImage), m_package);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(appImage).constData(), &after), 0);
        // A new file took the old name (a running copy keeps the old one open).
        QVERIFY(after.st_ino != before.st_ino);
        QCOMPARE(after.st_mode & 07777, mode_t(0750));
        QCOMPARE(entries(apps.path()), QStringList{QStringLiteral("Lumasong.AppImage")});
    }

    void keepsTheOldAppImageOnFailure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong signature") << "installotherkey" << "signature of its package does not match";
        QTest::newRow("length mismatch") << "installshort" << "but the update feed gives";
        QTest::newRow("download breaks off") << "installgone" << "could not be downloaded";
        QTest::newRow("disk full") << "installfull" << "cannot be written to";
    }

    void keepsTheOldAppImageOnFailure()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString prefix = QLatin1Char('/') + name;
        const QString packageUrl = m_net.server.url(prefix + QStringLiteral("/Lumasong.AppImage"));
        m_net.server.serve(prefix + QStringLiteral("/Lumasong.AppImage"), m_package);
        QByteArray signature = m_net.signer.sign(m_package);
        qint64 length = m_package.size();
        QString url = packageUrl;
        if (name == QLatin1String("installotherkey"))
            signature = m_otherSigner.sign(m_package);
        else if (name == QLatin1String("installshort"))
            length += 1;
        else if (name == QLatin1String("installgone"))
            url = m_net.server.url(prefix + QStringLiteral("/missing"));
        serveRelease(prefix, QStringLiteral("0.2.0"), url, length, signature);

        QTemporaryDir apps;
        const QString appImage = apps.filePath(QStringLiteral("Lumasong.AppImage"));
        writeOld(appImage, 0755);
        UpdateRequest install = request(prefix + QStringLiteral("/appcast.xml"), apps.path());
        install.installTarget = appImage;

        UpdateResult result;
        if (name == QLatin1String("installfull")) {
            // The file system takes no more than 64 KiB from this process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit old {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit small = old;
            small.rlim_cur = 64 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            result = run(install);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
        } else {
            result = run(install);
        }
        QCOMPARE(result.outcome, UpdateResult::Outcome::Failed);
        QVERIFY2(result.message.contains(message), qPrintable(result.message));

        QCOMPARE(readTestFile(appImage), QByteArray("old version"));
        QCOMPARE(QFileInfo(appImage).permissions() & QFile::ExeOwner, QFile::ExeOwner);
        QCOMPARE(entries(apps.path()), QStringList{QStringLiteral("Lumasong.AppImage")});
    }

    void replacesTheFileBehindALink()
    {
        m_net.server.serve(QStringLiteral("/link/Lumasong.AppImage"), m_package);
        serveRelease(QStringLiteral("/link"), QStringLiteral("0.2.0"), m_net.server.url(QStringLiteral("/link/Lumasong.AppImage")),
                     m_package.size(), m_net.signer.sign(m_package));
        QTemporaryDir apps;
        QVERIFY(QDir(apps.path()).mkdir(QStringLiteral("real")));
        const QString real = apps.filePath(QStringLiteral("real/Lumasong-0.1.0.AppImage"));
        const QString link = apps.filePath(QStringLiteral("Lumasong.AppImage"));
        writeOld(real, 0755);
        QVERIFY(QFile::link(real, link));

        UpdateRequest install = request(QStringLiteral("/link/appcast.xml"), apps.path());
        QString problem;
        install.installTarget = AppImageInstaller::resolveTarget(link, &problem);
        QCOMPARE(install.installTarget, real);
        QCOMPARE(run(install).outcome, UpdateResult::Outcome::Installed);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readTestFile(real), m_package);

        QVERIFY(AppImageInstaller::resolveTarget(apps.filePath(QStringLiteral("none")), &problem).isEmpty());
        QVERIFY(AppImageInstaller::resolveTarget(apps.path(), &problem).isEmpty());
        QVERIFY2(problem.contains(QStringLiteral("is not a file")), qPrintable(problem));
    }

private:
    static void writeOld(const QString &path, int mode)
    {
        QVERIFY(writeTestFile(path, "old version"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
