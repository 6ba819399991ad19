// Which addresses updates may come from, the release key and signatures, and
// the "Last checked" wording.

#include "relativedate.h"
#include "testsigner.h"
#include "updatebuild.h"
#include "updatesigningkey.h"
#include "updateurlpolicy.h"

#include <QTest>
#include <QTimeZone>

// These rules are checked as plain calls, with no server, settings or controller involved. The
// keys are generated by TestSigner, except where the build's own key and feed are examined.
class TestUpdateRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // HTTPS is accepted for any host and plain HTTP only for loopback. The refused rows include
    // near misses: a LAN address, the unspecified address, and a name that merely starts with
    // "localhost".
    void addressRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://lumasong.app/updates/appcast.xml" << true;
        QTest::newRow("https, any host") << "https://192.0.2.7:8443/feed" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080/appcast.xml" << true;
        QTest::newRow("http loopback 127/8") << "http://127.3.4.5/appcast.xml" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080/appcast.xml" << true;
        QTest::newRow("http localhost") << "http://LocalHost:8080/appcast.xml" << true;
        QTest::newRow("http LAN") << "http://192.168.1.20/appcast.xml" << false;
        QTest::newRow("http name") << "http://lumasong.app/appcast.xml" << false;
        QTest::newRow("http name ending in localhost") << "http://localhost.example.com/a" << false;
        QTest::newRow("http unspecified") << "http://0.0.0.0/a" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/a" << false;
        QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
        QTest::newRow("no scheme") << "lumasong.app/appcast.xml" << false;
        QTest::newRow("empty") << "" << false;
    }

    void addressRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // An empty refusal means the address is allowed. Otherwise it holds the reason, which is
        // printed if the row fails.
        const QString refusal = UpdateUrlPolicy::refusal(QUrl(url, QUrl::StrictMode));
        QVERIFY2(refusal.isEmpty() == allowed, qPrintable(refusal));
    }

    // Starts from one pair that verifies, then changes one thing at a time, so each refusal has a
    // single cause.
    void signaturesVerify()
    {
        TestSigner signer;
        QVERIFY(signer.isValid());
        const std::optional<UpdateSigningKey> key = UpdateSigningKey::fromBase64(signer.publicKeyBase64());
        QVERIFY(key);
        const QByteArray package = QByteArray("\x7f" "ELF lumasong 2.0 ") + QByteArray(5000, 'z');
        const QByteArray signature = UpdateSigningKey::signatureFromBase64(signer.sign(package));
        QCOMPARE(signature.size(), UpdateSigningKey::signatureSize);
        QVERIFY(key->verify(package, signature));

        QByteArray tampered = package;
        // The text in front is 18 bytes long, so index 100 falls among the 'z' padding. The
        // content changes while the length stays the same.
        tampered[100] = 'y';
        QVERIFY(!key->verify(tampered, signature));
        // A trailing zero byte must count, as must a missing last byte in the next line; the whole
        // array is signed, not a C string.
        QVERIFY(!key->verify(package + '\0', signature));
        QVERIFY(!key->verify(package.chopped(1), signature));
        QByteArray flipped = signature;
        // Flips a single bit and keeps the signature at its proper length.
        flipped[0] = char(flipped[0] ^ 1);
        QVERIFY(!key->verify(package, flipped));

        TestSigner other;
        // A well-formed signature over the same package, but made with another key.
        QVERIFY(!key->verify(package, UpdateSigningKey::signatureFromBase64(other.sign(package))));
        // A default key holds no key material and must refuse even a genuine signature.
        QVERIFY(!UpdateSigningKey().verify(package, signature));
    }

    // A raw Ed25519 public key is 32 bytes, so the rows on either side are one byte short and one
    // byte long. The others fail as text: '*' is not in the base64 alphabet, and a PEM header is
    // not a bare key.
    void keysMustBeRawEd25519Keys_data()
    {
        QTest::addColumn<QByteArray>("base64");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("31 bytes") << QByteArray(31, 'k').toBase64();
        QTest::newRow("33 bytes") << QByteArray(33, 'k').toBase64();
        QTest::newRow("not base64") << QByteArray("ooW2zHgGVabItIrHvMErPAznHAubqIKA2OUCupWDTY*=");
        QTest::newRow("PEM") << QByteArray("-----BEGIN PUBLIC KEY-----");
    }

    void keysMustBeRawEd25519Keys()
    {
        QFETCH(QByteArray, base64);
        QVERIFY(!UpdateSigningKey::fromBase64(base64));
    }

    void theBuiltInKeyAndFeedAreUsable()
    {
        // A build configured with an empty key has none, and cannot check.
        QCOMPARE(UpdateBuild::releaseKey().isValid(), !QByteArray(LUMASONG_UPDATE_PUBLIC_KEY).isEmpty());
        QVERIFY(UpdateUrlPolicy::refusal(UpdateBuild::feed()).isEmpty());
        // Without a display the updater does not check on its own unless told to.
        QVERIFY(!UpdateBuild::config(true).automaticChecksByDefault);
        QVERIFY(UpdateBuild::config(false).automaticChecksByDefault);
    }

    // Units are rounded down: 61 seconds is 1 minute, and 15 days are 2 weeks. A count of one
    // becomes a phrase from days upwards, so 30 hours is "yesterday" and 8 days "last week". Three
    // years are given as 1,098 days, just above 3 × 365. Negative values lie in the future.
    void relativeWording_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << qint64(0) << "now";
        QTest::newRow("seconds") << qint64(45) << "45 seconds ago";
        QTest::newRow("one minute") << qint64(61) << "1 minute ago";
        QTest::newRow("minutes") << qint64(59 * 60) << "59 minutes ago";
        QTest::newRow("hours") << qint64(3 * 3600 + 59) << "3 hours ago";
        QTest::newRow("yesterday") << qint64(30 * 3600) << "yesterday";
        QTest::newRow("days") << qint64(3 * 86400) << "3 days ago";
        QTest::newRow("last week") << qint64(8 * 86400) << "last week";
        QTest::newRow("weeks") << qint64(15 * 86400) << "2 weeks ago";
        QTest::newRow("last month") << qint64(40 * 86400) << "last month";
        QTest::newRow("months") << qint64(100 * 86400) << "3 months ago";
        QTest::newRow("last year") << qint64(400 * 86400) << "last year";
        QTest::newRow("years") << qint64(3 * 366 * 86400) << "3 years ago";
        QTest::newRow("in the future") << qint64(-2 * 3600) << "in 2 hours";
        QTest::newRow("tomorrow") << qint64(-25 * 3600) << "tomorrow";
    }

    void relativeWording()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
        // The sign is turned round here: a row of -7200 gives a moment two hours after now, hence
        // "in 2 hours". Passing now explicitly keeps the wording independent of the real clock.
        QCOMPARE(RelativeDate::text(now.addSecs(-secondsAgo), now), text);
    }
};

QTEST_GUILESS_MAIN(TestUpdateRules)
#include "tst_updaterules.moc"
