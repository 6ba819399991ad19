/*
 * Tests how the head of an HTTP request becomes a method, path, query, host and display header,
 * and how the machine's LAN address is picked and cached. Head bytes go through HttpHead::parse,
 * which gives no request when they are empty or can't be decoded, while parseText takes decoded
 * text and returns a request directly. The address tests hand in interfaces and a routing table as
 * plain data, so the results do not depend on the network of the machine that runs them. The cache
 * test moves a manual clock and never sleeps.
 */
#include "httprequest.h"
#include "lanaddress.h"
#include "lanaddresscache.h"
#include "manualclock.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using Query = QMap<QString, QString>;
// The alias is needed: the comma in QMap<QString, QString> would split the macro's argument in
// two. The declaration lets the map be a column of a test table.
Q_DECLARE_METATYPE(Query)

class HttpRequestTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void targetsReadAsQUrlReadsThem_data();
    void targetsReadAsQUrlReadsThem();
    void displayHeader();
    void undecodableOrEmptyHeadIsRefused();
    void completeness();
    void clientAddress_data();
    void clientAddress();
    void lanAddress_data();
    void lanAddress();
    void defaultRoute();
    void lanAddressIsKeptForAFewSeconds();
};

void HttpRequestTest::parse_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QString>("host");
    QTest::addRow("names lower-cased, values kept") << "GET /now?Source=Spotify HTTP/1.1\r\n\r\n" << "GET" << "/now"
                                                   << Query{{"source", "Spotify"}} << "";
    // What is missing is filled in and not refused: no target means the path / and an empty query.
    QTest::addRow("method alone") << "GET\r\n\r\n" << "GET" << "/" << Query{} << "";
    // A blank first line gives GET and /, and the headers after it are still read.
    QTest::addRow("blank first line") << "   \r\nHost: a\r\n\r\n" << "GET" << "/" << Query{} << "a";
    QTest::addRow("value-less item") << "GET /now?ascii HTTP/1.1\n\n" << "GET" << "/now" << Query{{"ascii", ""}} << "";
    QTest::addRow("later item wins") << "GET /now?a=1&a=2 HTTP/1.1\r\n\r\n" << "GET" << "/now" << Query{{"a", "2"}} << "";
    QTest::addRow("percent escapes decoded, plus kept")
        << "GET /his%74ory?zone=Living%20Room&x=a+b HTTP/1.1\r\n\r\n" << "GET" << "/history"
        << Query{{"zone", "Living Room"}, {"x", "a+b"}} << "";
    // A bad escape drops the whole target, path included, so /now becomes /. The request itself
    // still counts as parsed.
    QTest::addRow("malformed target") << "GET /now?zone=%zz HTTP/1.1\r\n\r\n" << "GET" << "/" << Query{} << "";
    QTest::addRow("host with port") << "GET / HTTP/1.1\r\nHost: lumasong.local:8765\r\n\r\n" << "GET" << "/" << Query{}
                                    << "lumasong.local:8765";
    QTest::addRow("host with blank dropped") << "GET / HTTP/1.1\r\nHost: a b\r\n\r\n" << "GET" << "/" << Query{} << "";
    // A Host value that is refused does not clear one accepted before it. The header name is
    // matched in any case, and brackets and colons of an IPv6 address are allowed.
    QTest::addRow("host with slash dropped, earlier kept")
        << "GET / HTTP/1.1\r\nHOST: [::1]:80\r\nHost: evil/x\r\n\r\n" << "GET" << "/" << Query{} << "[::1]:80";
    QTest::addRow("header blanks trimmed") << "GET / HTTP/1.1\r\n \tHost\t:  192.168.1.2  \r\n\r\n" << "GET" << "/"
                                           << Query{} << "192.168.1.2";
    // The Unicode line separator and the next-line character end a line too, so the Host header is
    // found behind them.
    QTest::addRow("odd line breaks") << QString("POST /text HTTP/1.1") + QChar(0x2028) + "Host: h" + QChar(0x0085)
                                    << "POST" << "/text" << Query{} << "h";
    QTest::addRow("empty path") << "GET ?x=1 HTTP/1.1\r\n\r\n" << "GET" << "/" << Query{{"x", "1"}} << "";
    QTest::addRow("header name in mixed case") << "GET / HTTP/1.1\r\nhOsT: b\r\n\r\n" << "GET" << "/" << Query{} << "b";
    // Lower-casing, not case folding: a long s is no s.
    QTest::addRow("look-alike header name") << QString("GET / HTTP/1.1\r\nHo") + QChar(0x017F) + "t: b\r\n\r\n" << "GET"
                                            << "/" << Query{} << "";
    // Blanks before the method and between the words are skipped, and words after the version are
    // ignored.
    QTest::addRow("words split by several spaces") << "  HEAD   /text?a=1    HTTP/1.1 extra\r\n\r\n" << "HEAD" << "/text"
                                                   << Query{{"a", "1"}} << "";
}

void HttpRequestTest::parse()
{
    QFETCH(QString, head);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(Query, query);
    QFETCH(QString, host);
    const auto request = HttpHead::parse(head.toUtf8());
    // The lines below read through the optional, so the test has to stop here if there is no
    // request.
    QVERIFY(request);
    QCOMPARE(request->method, method);
    QCOMPARE(request->path, path);
    QCOMPARE(request->query, query);
    QCOMPARE(request->host, host);
}

// Most targets are read by hand, the rest through QUrl; both give the same.
void HttpRequestTest::targetsReadAsQUrlReadsThem_data()
{
    QTest::addColumn<QString>("target");
    // Each target also serves as the name of its row. Many put a separator where it is doubled,
    // leading or trailing, since that is where two readers are likely to disagree.
    for (const char *target :
         {"/now", "/now?", "/now?a", "/now?a=", "/now?A=B", "/now?a=1&b=2", "/now?a=1&a=2", "/now?a=b=c", "/now?&a=1",
          "/now?a=1&", "/now?a=1&&b=2", "/now??a=1", "/now?a?b=1", "//now", "//now?a=1", "/./now", "/a/../b", "/now?=x",
          "/now?a==b", "/now.json?ascii=TRUE&source=music&zone=Den", "/~x_y-z.", "/now?zone=Living%20Room", "/now?x=a+b",
          "/", "/?", "/now/", "/NOW?Source=Spotify&SOURCE=roon"})
        QTest::addRow("%s", target) << QString::fromLatin1(target);
}

void HttpRequestTest::targetsReadAsQUrlReadsThem()
{
    QFETCH(QString, target);
    // What QUrl makes of it: decoded path and items, names lower-cased, later items winning.
    QString path = QStringLiteral("/");
    Query query;
    // Strict mode rejects a malformed target and does not repair it. Path and query then keep
    // their defaults, / and empty, as in the malformed row of parse_data().
    const QUrl url(target, QUrl::StrictMode);
    if (url.isValid()) {
        if (url.hasQuery()) {
            // The query is split while still encoded, and each part is decoded afterwards.
            // Decoding first would turn an escaped ampersand into a separator: a=b%26c is one item
            // with the value b&c, not two items.
            const auto pairs = QUrlQuery(url.query(QUrl::FullyEncoded)).queryItems(QUrl::FullyEncoded);
            // insert replaces the value of a key already there, so a=1&a=2 leaves 2. Names are
            // lower-cased before that, which makes Source and SOURCE the same key.
            for (const auto &pair : pairs)
                query.insert(QUrl::fromPercentEncoding(pair.first.toUtf8()).toLower(),
                             QUrl::fromPercentEncoding(pair.second.toUtf8()));
        }
        path = url.path(QUrl::FullyDecoded);
        // QUrl reads //now as a host named now with no path, so the path is empty and becomes /.
        // The same happens to //now?a=1, which keeps its query.
        if (path.isEmpty())
            path = QStringLiteral("/");
    }
    const HttpRequest request = HttpHead::parseText(QStringLiteral("GET ") + target + QStringLiteral(" HTTP/1.1\r\n\r\n"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.query, query);
}

void HttpRequestTest::displayHeader()
{
    // The two header names differ only in their last word, and the value must come from the
    // display one. It is kept whole, semicolon included.
    auto r = HttpHead::parse("GET /now HTTP/1.1\r\nX-Lumasong-Device: a\r\nx-lumasong-display: b;1.2\r\n\r\n");
    QCOMPARE(r->displayHeader.value_or("-"), QString("b;1.2"));
    // A header that is there but empty gives an empty string, while an absent one gives no value,
    // so the two can be told apart.
    r = HttpHead::parse("GET /now HTTP/1.1\r\nX-Lumasong-Display:\r\n\r\n");
    QVERIFY(r->displayHeader);
    QCOMPARE(*r->displayHeader, QString());
    // A line without a colon is passed over and does not spoil the request.
    r = HttpHead::parse("GET /now HTTP/1.1\r\nX-Other: 1\r\nno colon here\r\n\r\n");
    QVERIFY(!r->displayHeader);
}

void HttpRequestTest::undecodableOrEmptyHeadIsRefused()
{
    // These two bytes can't occur in UTF-8, and one undecodable spot refuses the whole head.
    QVERIFY(!HttpHead::parse(QByteArray("GET /\xff\xfe HTTP/1.1\r\n\r\n")));
    QVERIFY(!HttpHead::parse(QByteArray()));
    QVERIFY(HttpHead::parse(QByteArray("\r\n\r\n"))); // not empty: a default GET /
}

void HttpRequestTest::completeness()
{
    QVERIFY(HttpHead::isComplete("GET / HTTP/1.1\r\n\r\n"));
    QVERIFY(HttpHead::isComplete("GET / HTTP/1.1\n\n"));
    // The line break that ends the last header is not enough; an empty line must follow. In the
    // next case the last line feed is still to come, so reading has to go on.
    QVERIFY(!HttpHead::isComplete("GET / HTTP/1.1\r\nHost: x\r\n"));
    QVERIFY(!HttpHead::isComplete("GET / HTTP/1.1\r\n\r"));
}

void HttpRequestTest::clientAddress_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("expected");
    // An IPv4 address mapped into IPv6 is reduced to its plain form, and the scope after the
    // percent sign is cut off, so the result is the bare address.
    QTest::addRow("mapped ipv4") << "::ffff:192.168.1.30" << "192.168.1.30";
    QTest::addRow("scoped ipv6") << "fe80::1%en0" << "fe80::1";
    QTest::addRow("plain ipv4") << "10.0.0.7" << "10.0.0.7";
    QTest::addRow("plain ipv6") << "2001:db8::5" << "2001:db8::5";
}

void HttpRequestTest::clientAddress()
{
    QFETCH(QString, peer);
    QFETCH(QString, expected);
    QCOMPARE(HttpHead::clientAddress(peer), expected);
}

using Interfaces = QList<LanAddress::Interface>;
// Registers the list type so that it can be a column and be read back with QFETCH.
Q_DECLARE_METATYPE(Interfaces)

void HttpRequestTest::lanAddress_data()
{
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<QString>("defaultRoute");
    QTest::addColumn<QString>("expected");
    QTest::addRow("en0 wins over a later en1") << Interfaces{{"en1", "192.168.1.20"}, {"en0", "192.168.1.10"}} << ""
                                               << "192.168.1.10";
    // Without en0 and without a default route the last usable interface wins, so the order of the
    // list matters.
    QTest::addRow("last match otherwise") << Interfaces{{"en1", "192.168.1.20"}, {"en2", "192.168.1.30"}} << ""
                                          << "192.168.1.30";
    // An address from 169.254 is not offered to others. When nothing usable is left the answer is
    // localhost, never an empty string.
    QTest::addRow("link-local only") << Interfaces{{"en5", "169.254.3.4"}} << "" << "localhost";
    // By order alone wlp2s0 would win as the last match; the default route overrules that.
    QTest::addRow("default route preferred") << Interfaces{{"eth0", "10.0.0.2"}, {"wlp2s0", "192.168.1.5"}} << "eth0"
                                             << "10.0.0.2";
    QTest::addRow("other names ignored") << Interfaces{{"docker0", "172.17.0.1"}, {"virbr0", "192.168.122.1"}} << ""
                                         << "localhost";
    QTest::addRow("wireless") << Interfaces{{"wlan0", "192.168.0.9"}} << "" << "192.168.0.9";
    QTest::addRow("none") << Interfaces{} << "" << "localhost";
}

void HttpRequestTest::lanAddress()
{
    QFETCH(Interfaces, interfaces);
    QFETCH(QString, defaultRoute);
    QFETCH(QString, expected);
    QCOMPARE(LanAddress::choose(interfaces, defaultRoute), expected);
}

void HttpRequestTest::defaultRoute()
{
    // The table has the layout of /proc/net/route on Linux. The default route is the row whose
    // destination is all zeros: docker0 comes first but has 0011AC0A there, so enp3s0 is taken.
    const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                             "docker0\t0011AC0A\t00000000\t0001\t0\t0\t0\t0000FFFF\n"
                             "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n";
    QCOMPARE(LanAddress::defaultRouteInterface(table), QString("enp3s0"));
    // With no such row the name is empty, which is the value the lanAddress rows use for having no
    // default route.
    QCOMPARE(LanAddress::defaultRouteInterface("Iface\tDestination\n"), QString());
}

void HttpRequestTest::lanAddressIsKeptForAFewSeconds()
{
    ManualClock clock;
    int lookups = 0;
    QString address = QStringLiteral("192.168.1.20");
    // The lookup captures address by reference, so changing the variable changes what the next
    // lookup finds, and lookups tells whether the cache asked at all.
    LanAddressCache cache(clock, [&] {
        ++lookups;
        return address;
    });
    QCOMPARE(cache.value(), QString("192.168.1.20"));
    address = QStringLiteral("10.0.0.7");
    // The clock counts in seconds and the age limit in milliseconds, hence the division. This
    // stops one millisecond short of the limit, where the old address must still be given.
    clock.advance(LanAddressCache::defaultMaxAgeMs / 1000.0 - 0.001);
    QCOMPARE(cache.value(), QString("192.168.1.20"));
    QCOMPARE(lookups, 1);
    // Now the age equals the limit exactly, and that already counts as too old.
    clock.advance(0.001);
    QCOMPARE(cache.value(), QString("10.0.0.7"));
    QCOMPARE(lookups, 2);
    // A clock set back does not keep an old answer alive.
    clock.advance(-60);
    address = QStringLiteral("10.0.0.8");
    QCOMPARE(cache.value(), QString("10.0.0.8"));
    QCOMPARE(lookups, 3);
}

QTEST_GUILESS_MAIN(HttpRequestTest)
#include "tst_httprequest.moc"
