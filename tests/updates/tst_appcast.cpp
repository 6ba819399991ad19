// The appcast reader, version order, and the choice of the release offered.

#include "appcast.h"
#include "releaseversion.h"
#include "testsigner.h"
#include "updateoffer.h"

#include <QTest>

namespace {

const QString appImage = QLatin1String(UpdateOffer::appImageType);
const QString deb = QLatin1String(UpdateOffer::debianPackageType);
// As long as a real Ed25519 signature, 64 bytes, but made by no key. That is enough here, because
// UpdateOffer::choose() is given no key and can only judge the form of a signature.
const QString signature = QString::fromLatin1(QByteArray(64, 'x').toBase64());
// The size limit passed to choose(). The default length of package(), 100, is within it.
constexpr qint64 maxBytes = 1000;

TestRelease release(const QString &version, const QList<TestRelease::Package> &packages)
{
    return TestRelease{version, QString(), QStringLiteral("https://lumasong.test/notes/") + version,
                       QStringLiteral("https://lumasong.test/download/") + version, packages};
}

// The defaults describe a package that choose() accepts, so a test names only the argument it
// wants to spoil. Changing a default to something unfit would make the rows of
// refusesUnfitPackages_data() fail for the wrong reason.
TestRelease::Package package(const QString &type, const QString &url = QStringLiteral("https://lumasong.test/p"),
                             const QString &length = QStringLiteral("100"), const QString &sig = signature,
                             const QString &releaseSig = signature)
{
    return TestRelease::Package{type, url, length, sig, releaseSig};
}

} // namespace

// Lets QTest keep a package in a data column and QFETCH take it out again. The macro specialises a
// Qt template, so it has to stand outside the anonymous namespace and before the first use of the
// type as a column.
Q_DECLARE_METATYPE(TestRelease::Package)

class TestAppcast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Reads a feed written out by hand, since testAppcast() has one fixed layout. This one binds
    // the namespaces to other prefixes, holds markup in CDATA and an element of an unknown
    // namespace, and puts the second item's versions on its enclosure.
    void readsReleasesAndPackages()
    {
        const QByteArray xml =
            "<?xml version=\"1.0\"?>\n"
            "<rss version=\"2.0\" xmlns:sp=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
            "     xmlns:ls=\"https://lumasong.app/xml-namespaces/update\">\n"
            " <channel>\n"
            "  <title>Lumasong</title><link>https://lumasong.test/</link>\n"
            "  <item>\n"
            "   <title>Lumasong 2.1</title>\n"
            "   <description><![CDATA[<ul><li>Faster</li></ul>]]></description>\n"
            "   <sp:version>2.1.0</sp:version>\n"
            "   <sp:shortVersionString>2.1</sp:shortVersionString>\n"
            "   <sp:releaseNotesLink>https://lumasong.test/notes/2.1</sp:releaseNotesLink>\n"
            "   <dc:unknown>kept out</dc:unknown>\n"
            "   <enclosure url=\"https://lumasong.test/Lumasong-2.1.AppImage\" length=\"123\" type=\"application/vnd.appimage\" sp:edSignature=\"c2ln\"/>\n"
            "   <enclosure url=\"https://lumasong.test/lumasong_2.1_amd64.deb\" length=\"45\" type=\"application/vnd.debian.binary-package\" sp:edSignature=\"ZGVi\"\n"
            "              ls:releaseSignature=\"cmVs\" releaseSignature=\"bm90IG91cnM=\"/>\n"
            "  </item>\n"
            "  <item>\n"
            "   <enclosure url=\"https://lumasong.test/old.AppImage\" length=\"9\" type=\"application/vnd.appimage\"\n"
            "              sp:version=\"1.0.0\" sp:shortVersionString=\"1.0\" sp:edSignature=\"b2xk\"/>\n"
            "  </item>\n"
            " </channel>\n"
            "</rss>";
        QString error;
        const std::optional<Appcast> appcast = Appcast::parse(xml, &error);
        QVERIFY2(appcast, qPrintable(error));
        QCOMPARE(appcast->link, QStringLiteral("https://lumasong.test/"));
        QCOMPARE(appcast->items.size(), 2);
        // Items and enclosures keep the order of the document, which the indexes below rely on.
        const AppcastItem &item = appcast->items.at(0);
        QCOMPARE(item.version, QStringLiteral("2.1.0"));
        QCOMPARE(item.displayVersion(), QStringLiteral("2.1"));
        QCOMPARE(item.releaseNotesLink, QStringLiteral("https://lumasong.test/notes/2.1"));
        QCOMPARE(item.enclosures.size(), 2);
        QCOMPARE(item.enclosures.at(1).type, deb);
        // The length stays text at this stage. Whether it is a usable number is decided by
        // choose(), so a bad length costs one package and not the whole feed.
        QCOMPARE(item.enclosures.at(1).length, QStringLiteral("45"));
        QCOMPARE(item.enclosures.at(1).edSignature, QStringLiteral("ZGVi"));
        // Only the attribute of our namespace counts, whatever its prefix.
        QCOMPARE(item.enclosures.at(1).releaseSignature, QStringLiteral("cmVs"));
        // This enclosure has no release signature. Parsing still succeeds and leaves the field
        // empty; the refusal comes later, in choose().
        QCOMPARE(item.enclosures.at(0).releaseSignature, QString());
        // Versions written on the enclosure, as older feeds do.
        QCOMPARE(appcast->items.at(1).version, QStringLiteral("1.0.0"));
        QCOMPARE(appcast->items.at(1).displayVersion(), QStringLiteral("1.0"));
    }

    // The problem column holds a fragment that the error must contain. Rows that are not
    // well-formed XML expect "line", from a message that gives the position; rows that are
    // well-formed but no usable feed expect the specific complaint.
    void refusesMalformedFeeds_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("line");
        QTest::newRow("not xml") << QByteArray("{\"version\": \"2.0\"}") << QStringLiteral("line");
        QTest::newRow("html") << QByteArray("<html><body>Moved</body></html>") << QStringLiteral("not an RSS document");
        QTest::newRow("no channel") << QByteArray("<rss version=\"2.0\"></rss>") << QStringLiteral("no channel");
        // The first 300 bytes end right after the item's version element, with item, channel and
        // rss still open. What was read by then would make a usable item, so the reader must not
        // return it before it has seen the end of the document.
        QTest::newRow("cut short") << testAppcast({release(QStringLiteral("2.0"), {package(appImage)})}).left(300)
                                   << QStringLiteral("line");
        // A second root element after a complete feed. It is only noticed if the reader goes on
        // past the closing rss tag.
        QTest::newRow("garbage after the end") << testAppcast({}) + "<rss/>" << QStringLiteral("line");
        QTest::newRow("item without a version")
            << QByteArray("<rss><channel><item><title>x</title></item></channel></rss>") << QStringLiteral("no sparkle:version");
        // The reverse of the renamed prefixes in readsReleasesAndPackages(): the prefix is the
        // familiar one but is bound to another namespace, so the element must not count as a
        // version.
        QTest::newRow("version in another namespace")
            << QByteArray("<rss xmlns:sparkle=\"urn:other\"><channel><item><sparkle:version>9</sparkle:version></item></channel></rss>")
            << QStringLiteral("no sparkle:version");
    }

    void refusesMalformedFeeds()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, problem);
        QString error;
        QVERIFY(!Appcast::parse(xml, &error));
        QVERIFY2(error.contains(problem), qPrintable(error));
    }

    // Each row is a pair in ascending order. The plain literals fit the QString columns because
    // QTest turns a const char * into a QString when it adds it to a row.
    void ordersVersions_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::newRow("patch") << "1.2.3" << "1.2.4";
        // Compared as text, "1.10" would come before "1.9", because '1' sorts before '9'. Compared
        // part by part as numbers, 10 is greater than 9.
        QTest::newRow("numeric, not text") << "1.9" << "1.10";
        QTest::newRow("more parts") << "1.2" << "1.2.1";
        QTest::newRow("major") << "0.99.99" << "1.0";
        QTest::newRow("pre-release before release") << "2.0-rc1" << "2.0";
        QTest::newRow("pre-releases") << "2.0-beta" << "2.0-rc1";
        // A pre-release ranks below its own release only, not below earlier ones: 2.0-rc1 is
        // before 2.0 but after 1.9.9.
        QTest::newRow("pre-release after the one before") << "1.9.9" << "2.0-rc1";
    }

    void ordersVersions()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        // Both directions are checked, and only the sign of the result, since callers rely on
        // nothing more than below, equal or above zero.
        QVERIFY(ReleaseVersion::compare(older, newer) < 0);
        QVERIFY(ReleaseVersion::compare(newer, older) > 0);
        QCOMPARE(ReleaseVersion::compare(newer, newer), 0);
    }

    void equalVersions()
    {
        // Missing parts count as zero, so 1.2 and 1.2.0 are the same release and neither is an
        // update for the other.
        QCOMPARE(ReleaseVersion::compare(QStringLiteral("1.2"), QStringLiteral("1.2.0")), 0);
        QCOMPARE(ReleaseVersion::compare(QStringLiteral(" 1.2 "), QStringLiteral("1.2")), 0);
        // A leading "v" is not stripped, and an empty version is not valid either.
        QVERIFY(!ReleaseVersion::isValid(QStringLiteral("v2")));
        QVERIFY(!ReleaseVersion::isValid(QString()));
    }

    void choosesTheNewestFittingRelease()
    {
        // The newest release is neither first nor last here, so picking by position would fail.
        // The last entry has a version that cannot be ordered: it must be passed over without
        // spoiling the feed.
        const QList<TestRelease> releases{
            release(QStringLiteral("0.9.0"), {package(appImage)}),
            release(QStringLiteral("1.2.0"), {package(appImage, QStringLiteral("https://lumasong.test/1.2"))}),
            // Newest, but only a Debian package: not for an AppImage.
            release(QStringLiteral("1.3.0"), {package(deb)}),
            release(QStringLiteral("1.10.0-rc1"), {package(appImage, QStringLiteral("https://lumasong.test/1.10"))}),
            release(QStringLiteral("not a version"), {package(appImage)}),
        };
        QString error;
        const std::optional<Appcast> appcast = Appcast::parse(testAppcast(releases), &error);
        QVERIFY2(appcast, qPrintable(error));

        // Of the AppImage releases, 0.9.0 is older than the running 1.0.0, which leaves 1.2.0 and
        // 1.10.0-rc1. The second part decides, 10 against 2, and a pre-release is offered like any
        // other release.
        UpdateOffer::Choice choice = UpdateOffer::choose(*appcast, QStringLiteral("1.0.0"), appImage, maxBytes);
        QVERIFY(choice.available);
        QCOMPARE(choice.offer.version, QStringLiteral("1.10.0-rc1"));
        QCOMPARE(choice.offer.packageUrl, QUrl(QStringLiteral("https://lumasong.test/1.10")));
        QCOMPARE(choice.offer.length, 100);
        // The offer holds the decoded 64 bytes, not the Base64 text of the feed.
        QCOMPARE(choice.offer.signature, QByteArray(64, 'x'));
        QCOMPARE(choice.offer.releaseNotes, QUrl(QStringLiteral("https://lumasong.test/notes/1.10.0-rc1")));

        // The same feed gives another answer for another kind of package: 1.3.0 is the only
        // release with a Debian package.
        choice = UpdateOffer::choose(*appcast, QStringLiteral("1.0.0"), deb, maxBytes);
        QVERIFY(choice.available);
        QCOMPARE(choice.offer.version, QStringLiteral("1.3.0"));

        // Nothing newer than what runs: up to date, never a downgrade.
        for (const QString &running : {QStringLiteral("1.10.0"), QStringLiteral("1.10.0-rc1"), QStringLiteral("7")}) {
            // The three cases are the release of the offered pre-release, that same pre-release,
            // and a version beyond the whole feed. An empty refusal is what separates "up to date"
            // from "an update was turned down".
            choice = UpdateOffer::choose(*appcast, running, appImage, maxBytes);
            QVERIFY(!choice.available);
            QVERIFY2(choice.refusal.isEmpty(), qPrintable(choice.refusal));
        }
    }

    // Each row spoils one property of an otherwise acceptable package and names a fragment of the
    // refusal expected for it, so a row shows that its own check works and not another one.
    void refusesUnfitPackages_data()
    {
        QTest::addColumn<TestRelease::Package>("offered");
        QTest::addColumn<QString>("problem");
        QTest::newRow("http elsewhere") << package(appImage, QStringLiteral("http://lumasong.test/p")) << "plain http";
        QTest::newRow("file address") << package(appImage, QStringLiteral("file:///tmp/p")) << "only https";
        QTest::newRow("relative address") << package(appImage, QStringLiteral("p.AppImage")) << "not a complete web address";
        QTest::newRow("no length") << package(appImage, QStringLiteral("https://l.test/p"), QString()) << "no valid size";
        QTest::newRow("zero length") << package(appImage, QStringLiteral("https://l.test/p"), QStringLiteral("0")) << "no valid size";
        QTest::newRow("negative length") << package(appImage, QStringLiteral("https://l.test/p"), QStringLiteral("-5")) << "no valid size";
        // One byte over maxBytes.
        QTest::newRow("too large") << package(appImage, QStringLiteral("https://l.test/p"), QStringLiteral("1001")) << "larger than";
        QTest::newRow("no signature") << package(appImage, QStringLiteral("https://l.test/p"), QStringLiteral("10"), QString())
                                      << "no valid Ed25519 signature";
        // 63 bytes, one short. The text is proper Base64, so only the decoded length gives it
        // away.
        QTest::newRow("short signature")
            << package(appImage, QStringLiteral("https://l.test/p"), QStringLiteral("10"), QString::fromLatin1(QByteArray(63, 'x').toBase64()))
            << "no valid Ed25519 signature";
        // Two characters are replaced, not added, so the text keeps the 88 characters that 64
        // bytes take in Base64. Only the alphabet is wrong.
        QTest::newRow("signature not base64")
            << package(appImage, QStringLiteral("https://l.test/p"), QStringLiteral("10"), QStringLiteral("!!") + signature.mid(2))
            << "no valid Ed25519 signature";
        // The ordinary signature is in order here. With an empty value testAppcast() omits the
        // attribute, so this is a feed that never mentions a release signature.
        QTest::newRow("no release signature")
            << package(appImage, QStringLiteral("https://l.test/p"), QStringLiteral("10"), signature, QString())
            << "no valid release signature";
    }

    void refusesUnfitPackages()
    {
        QFETCH(TestRelease::Package, offered);
        QFETCH(QString, problem);
        const std::optional<Appcast> appcast = Appcast::parse(testAppcast({release(QStringLiteral("2.0"), {offered})}), nullptr);
        // Parsing must succeed for each row: an unfit package is a matter for choose(), not for
        // the reader.
        QVERIFY(appcast);
        const UpdateOffer::Choice choice = UpdateOffer::choose(*appcast, QStringLiteral("1.0"), appImage, maxBytes);
        QVERIFY(!choice.available);
        // A newer release with an unfit package is reported by name, not passed over in silence as
        // if all were up to date. With no short version in the feed, the name shows the version
        // itself.
        QVERIFY2(choice.refusal.startsWith(QStringLiteral("Refused Lumasong 2.0: ")), qPrintable(choice.refusal));
        QVERIFY2(choice.refusal.contains(problem), qPrintable(choice.refusal));
    }

    void linksOnlyToWebPages()
    {
        // The package is fit and only the two links are replaced, with schemes that must not be
        // opened from an update window.
        TestRelease offered = release(QStringLiteral("2.0"), {package(appImage)});
        offered.notes = QStringLiteral("javascript:alert(1)");
        offered.link = QStringLiteral("file:///etc/passwd");
        const std::optional<Appcast> appcast =
            Appcast::parse(testAppcast({offered}, QStringLiteral("https://lumasong.test/download")), nullptr);
        QVERIFY(appcast);
        const UpdateOffer::Choice choice = UpdateOffer::choose(*appcast, QStringLiteral("1.0"), appImage, maxBytes);
        // Bad links do not cost the user the update. They are dropped from the offer, which stays
        // available.
        QVERIFY(choice.available);
        QVERIFY(choice.offer.releaseNotes.isEmpty());
        // The item's own page is dropped; the channel's page stands in.
        QCOMPARE(choice.offer.downloadPage, QUrl(QStringLiteral("https://lumasong.test/download")));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestAppcast)
#include "tst_appcast.moc"
