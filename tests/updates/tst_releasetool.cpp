// scripts/update-release.sh: a key pair, a signed release entry and the feed
// around it, read back by the updater's own reader and verifier.

#include "appcast.h"
#include "updateoffer.h"
#include "updatesigningkey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestReleaseTool : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QByteArray tool(const QStringList &arguments, int *exitCode = nullptr)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(LUMASONG_SOURCE_DIR "/scripts/update-release.sh"), arguments);
        if (!process.waitForFinished(60000))
            qFatal("update-release.sh did not finish");
        if (exitCode)
            *exitCode = process.exitCode();
        else if (process.exitCode() != 0)
            qWarning("update-release.sh %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), process.readAllStandardError().constData());
        return process.readAllStandardOutput();
    }

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("the openssl command is not installed");
    }

    void signedReleasesReadBack()
    {
        const QByteArray keyLine = tool({QStringLiteral("keygen"), QStringLiteral("release.pem")}).trimmed();
        QVERIFY2(keyLine.startsWith("LUMASONG_UPDATE_PUBLIC_KEY="), keyLine.constData());
        const std::optional<UpdateSigningKey> key = UpdateSigningKey::fromBase64(keyLine.mid(keyLine.indexOf('=') + 1));
        QVERIFY(key);
        QCOMPARE(tool({QStringLiteral("public-key"), QStringLiteral("release.pem")}).trimmed(), key->toBase64());
        QCOMPARE(QFile(m_dir.filePath(QStringLiteral("release.pem"))).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        int code = 0;
        tool({QStringLiteral("keygen"), QStringLiteral("release.pem")}, &code);
        QVERIFY(code != 0); // never overwrites a key

        QByteArray appImage("\x7f" "ELF AppImage of 0.2.0 ");
        appImage += QByteArray(70'000, 'a');
        write(QStringLiteral("Lumasong-0.2.0-x86_64.AppImage"), appImage);
        write(QStringLiteral("lumasong_0.2.0_amd64.deb"), "!<arch>\ndebian-binary");
        const QByteArray entry = tool({QStringLiteral("entry"), QStringLiteral("--key"), QStringLiteral("release.pem"),
                                       QStringLiteral("--version"), QStringLiteral("0.2.0"),
                                       QStringLiteral("--notes"), QStringLiteral("https://lumasong.test/notes?v=0.2.0&lang=en"),
                                       QStringLiteral("--base-url"), QStringLiteral("https://lumasong.test/download/"),
                                       QStringLiteral("Lumasong-0.2.0-x86_64.AppImage"), QStringLiteral("lumasong_0.2.0_amd64.deb")});
        write(QStringLiteral("entry.xml"), entry);
        const QByteArray feed = tool({QStringLiteral("appcast"), QStringLiteral("--title"), QStringLiteral("Lumasong"),
                                      QStringLiteral("--link"), QStringLiteral("https://lumasong.test/"), QStringLiteral("entry.xml")});

        QString error;
        const std::optional<Appcast> appcast = Appcast::parse(feed, &error);
        QVERIFY2(appcast, qPrintable(error));
        const UpdateOffer::Choice choice =
            UpdateOffer::choose(*appcast, QStringLiteral("0.1.0"), QLatin1String(UpdateOffer::appImageType), 1 << 20);
        QVERIFY2(choice.available, qPrintable(choice.refusal));
        QCOMPARE(choice.offer.packageUrl, QUrl(QStringLiteral("https://lumasong.test/download/Lumasong-0.2.0-x86_64.AppImage")));
        QCOMPARE(choice.offer.releaseNotes, QUrl(QStringLiteral("https://lumasong.test/notes?v=0.2.0&lang=en")));
        QCOMPARE(choice.offer.length, appImage.size());
        QVERIFY(key->verify(appImage, choice.offer.signature));
        QByteArray tampered = appImage;
        tampered[40] = 'b';
        QVERIFY(!key->verify(tampered, choice.offer.signature));
        // The release signature ties this package to 0.2.0, and to nothing else.
        const QByteArray digest = QCryptographicHash::hash(appImage, QCryptographicHash::Sha256);
        QVERIFY(key->verify(choice.offer.releaseStatement(digest), choice.offer.releaseSignature));
        UpdateOffer relabelled = choice.offer;
        relabelled.version = QStringLiteral("9.0");
        QVERIFY(!key->verify(relabelled.releaseStatement(digest), choice.offer.releaseSignature));

        const UpdateOffer::Choice debian =
            UpdateOffer::choose(*appcast, QStringLiteral("0.1.0"), QLatin1String(UpdateOffer::debianPackageType), 1 << 20);
        QVERIFY(debian.available);
        QVERIFY(key->verify("!<arch>\ndebian-binary", debian.offer.signature));
        QVERIFY(key->verify(debian.offer.releaseStatement(QCryptographicHash::hash("!<arch>\ndebian-binary",
                                                                                   QCryptographicHash::Sha256)),
                            debian.offer.releaseSignature));

        const QByteArray signature = tool({QStringLiteral("sign"), QStringLiteral("release.pem"),
                                           QStringLiteral("Lumasong-0.2.0-x86_64.AppImage")}).trimmed();
        QVERIFY(key->verify(appImage, UpdateSigningKey::signatureFromBase64(signature)));
        const QByteArray releaseSignature = tool({QStringLiteral("sign-release"), QStringLiteral("release.pem"), QStringLiteral("0.2.0"),
                                                  QStringLiteral("Lumasong-0.2.0-x86_64.AppImage")}).trimmed();
        QVERIFY(key->verify(choice.offer.releaseStatement(digest), UpdateSigningKey::signatureFromBase64(releaseSignature)));
    }
};

QTEST_GUILESS_MAIN(TestReleaseTool)
#include "tst_releasetool.moc"
