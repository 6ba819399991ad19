// SOOD query building and reply parsing.

#include "sood.h"

#include <QTest>
#include <QUuid>

namespace {

// Encodes one property: a byte for the key length, the key, two bytes for the value length with
// the high byte first, then the value. "name" with "Studio" becomes 04, name, 00 06, Studio. Keys
// may have at most 255 bytes and values 65534, because a length of ff ff means "no value".
QByteArray prop(const QByteArray &key, const QByteArray &value)
{
    QByteArray out;
    out.append(char(key.size()));
    out.append(key);
    out.append(char((value.size() >> 8) & 0xff));
    out.append(char(value.size() & 0xff));
    out.append(value);
    return out;
}

// A property that ends after its length field. The length ff ff marks an absent value, which is
// not the same as the length 0 of an empty one.
QByteArray noValue(const QByteArray &key)
{
    QByteArray out;
    out.append(char(key.size()));
    out.append(key);
    out.append("\xff\xff", 2);
    return out;
}

// Four bytes of magic, version 2 and R for a reply; a query has Q in the same place.
const QByteArray header("SOOD\x02R", 6);
const QByteArray service = prop("service_id", "00720724-5143-4a9b-abac-0e50cba674bb");
const QByteArray uniqueId = prop("unique_id", "core-1");
const QByteArray port = prop("http_port", "9100");
// The least a reply needs to be accepted. Rows append to it to override a property or damage the
// end. It must stay below the constants it is built from, as they are initialised in order of
// definition.
const QByteArray valid = header + service + uniqueId + port;

} // namespace

class SoodTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queryLayout();
    void parseReply_data();
    void parseReply();
    void passKeepsBoundedCores();
};

void SoodTest::queryLayout()
{
    const QByteArray a = Sood::makeQuery();
    const QByteArray b = Sood::makeQuery();
    // 6 bytes of header, then 1 + 16 + 2 + 36 for query_service_id and 1 + 4 + 2 + 36 for _tid: 6
    // + 55 + 43 = 104. The offsets below follow from this.
    QCOMPARE(a.size(), 104);
    QVERIFY(a.startsWith(QByteArray("SOOD\x02Q\x10", 7)));
    QCOMPARE(a.mid(7, 16), QByteArray("query_service_id"));
    // 0x24 is 36, the length of the service id. The explicit size is needed because the literal
    // begins with a zero byte, where a plain string would end.
    QCOMPARE(a.mid(23, 2), QByteArray("\x00\x24", 2));
    QCOMPARE(a.mid(25, 36), QByteArray("00720724-5143-4a9b-abac-0e50cba674bb"));
    QCOMPARE(a.mid(61, 7), QByteArray("\x04_tid\x00\x24", 7));
    const QByteArray tid = a.mid(68);
    QCOMPARE(tid.size(), 36);
    QCOMPARE(tid, tid.toLower());
    QVERIFY(!QUuid::fromString(QString::fromLatin1(tid)).isNull());
    // The transaction id must be a random (version 4) UUID, and the last check makes sure each
    // query gets a new one.
    QCOMPARE(QUuid::fromString(QString::fromLatin1(tid)).version(), QUuid::Random);
    QVERIFY(a.mid(68) != b.mid(68));
}

void SoodTest::parseReply_data()
{
    // Rejected rows fill host, port and name with empty values only because each row needs all
    // columns; parseReply() returns before it reads them.
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");

    const QString lan = QStringLiteral("192.168.1.9");
    const QString rc = QStringLiteral("Roon Core");
    QTest::addRow("minimal valid") << valid << lan << true << lan << 9100 << rc;
    QTest::addRow("named") << valid + prop("name", "Studio") << lan << true << lan << 9100 << QStringLiteral("Studio");
    QTest::addRow("only header") << header << lan << false << QString() << 0 << QString();
    QTest::addRow("shorter than 7") << QByteArray("SOOD\x02", 5) << lan << false << QString() << 0 << QString();
    QTest::addRow("other magic") << QByteArray("SOOF\x02R", 6) + service + uniqueId + port << lan << false << QString() << 0 << QString();
    QTest::addRow("version 1") << QByteArray("SOOD\x01R", 6) + service + uniqueId + port << lan << false << QString() << 0 << QString();
    QTest::addRow("a query") << QByteArray("SOOD\x02Q", 6) + service + uniqueId + port << lan << false << QString() << 0 << QString();
    // From here on, damage after a complete core rejects the whole datagram; what was read before
    // it is not used.
    QTest::addRow("key length 0 after a full core") << valid + QByteArray("\x00", 1) << lan << false << QString() << 0 << QString();
    // Announces a key of 9 bytes when only 3 are left.
    QTest::addRow("key runs past end") << valid + QByteArray("\x09nam", 4) << lan << false << QString() << 0 << QString();
    QTest::addRow("value length cut off") << valid + QByteArray("\x01x\x00", 3) << lan << false << QString() << 0 << QString();
    // The literal is split after \x05 because "a" and "b" are hex digits and would otherwise be
    // read as part of the escape.
    QTest::addRow("value runs past end") << valid + QByteArray("\x01x\x00\x05" "ab", 6) << lan << false << QString() << 0 << QString();
    // ff ff must not be read as a length of 65535, or the properties after it would be lost. As no
    // name is stored, the default one is used.
    QTest::addRow("no-value property skipped") << header + noValue("name") + service + uniqueId + port << lan << true << lan << 9100 << rc;
    QTest::addRow("no-value property last") << valid + noValue("name") << lan << true << lan << 9100 << rc;
    QTest::addRow("no-value port removes nothing") << valid + noValue("http_port") << lan << true << lan << 9100 << rc;
    // An empty name is still a name, so the default does not replace it.
    QTest::addRow("empty value stored") << valid + prop("name", "") << lan << true << lan << 9100 << QString();
    QTest::addRow("later key wins") << valid + prop("http_port", "9200") << lan << true << lan << 9200 << rc;
    QTest::addRow("wrong service") << header + prop("service_id", "x") + uniqueId + port << lan << false << QString() << 0 << QString();
    QTest::addRow("no unique id") << header + service + port << lan << false << QString() << 0 << QString();
    QTest::addRow("no port") << header + service + uniqueId << lan << false << QString() << 0 << QString();
    // A trailing blank makes the port invalid, while a leading plus sign, two rows down, is
    // accepted.
    QTest::addRow("port with blank") << header + service + uniqueId + prop("http_port", "9100 ") << lan << false << QString() << 0 << QString();
    QTest::addRow("empty port") << header + service + uniqueId + prop("http_port", "") << lan << false << QString() << 0 << QString();
    QTest::addRow("port with plus sign") << header + service + uniqueId + prop("http_port", "+9100") << lan << true << lan << 9100 << rc;
    QTest::addRow("port out of range") << header + service + uniqueId + prop("http_port", "70000") << lan << false << QString() << 0 << QString();
    QTest::addRow("negative port") << header + service + uniqueId + prop("http_port", "-1") << lan << false << QString() << 0 << QString();
    QTest::addRow("replyaddr wins") << valid + prop("_replyaddr", "10.0.0.5") << lan << true << QStringLiteral("10.0.0.5") << 9100 << rc;
    QTest::addRow("own address becomes loopback") << valid << QStringLiteral("10.1.1.1") << true << QStringLiteral("127.0.0.1") << 9100 << rc;
    QTest::addRow("own replyaddr becomes loopback") << valid + prop("_replyaddr", "10.1.1.1") << lan << true << QStringLiteral("127.0.0.1") << 9100 << rc;
    // 255 is the longest text accepted in a property that is used. Anything longer rejects the
    // reply instead of being cut.
    const QByteArray longest(255, 'n');
    QTest::addRow("name of 255 characters") << valid + prop("name", longest) << lan << true << lan << 9100 << QString::fromLatin1(longest);
    QTest::addRow("name of 256 characters") << valid + prop("name", longest + "n") << lan << false << QString() << 0 << QString();
    // 65534 is the largest length prop() can write without producing the "no value" mark.
    QTest::addRow("name of 64 KiB") << valid + prop("name", QByteArray(65534, 'n')) << lan << false << QString() << 0 << QString();
    // The later key wins over the good "core-1" in `valid`, so it is the long id that gets
    // checked.
    QTest::addRow("long unique id") << valid + prop("unique_id", QByteArray(256, 'u')) << lan << false << QString() << 0 << QString();
    QTest::addRow("long reply address") << valid + prop("_replyaddr", QByteArray(256, 'h')) << lan << false << QString() << 0 << QString();
    // The limit applies only to properties that are read; others may have any length that fits the
    // datagram.
    QTest::addRow("long property nobody reads") << valid + prop("extra", QByteArray(4000, 'x')) << lan << true << lan << 9100 << rc;
    // The byte ff cannot occur in UTF-8. It turns into U+FFFD, and the reply is still accepted.
    QTest::addRow("invalid UTF-8 replaced") << valid + prop("name", "A\xff") << lan << true << lan << 9100 << QStringLiteral("A\uFFFD");
}

void SoodTest::parseReply()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, sender);
    QFETCH(bool, accepted);
    const QSet<QString> own{QStringLiteral("10.1.1.1")};
    const auto core = Sood::parseReply(datagram, sender, own);
    QCOMPARE(core.has_value(), accepted);
    if (!accepted)
        return;
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, name);
    QCOMPARE(core->uniqueId, QStringLiteral("core-1"));
    QCOMPARE(core->host, host);
    QCOMPARE(core->port, port);
    QCOMPARE(core->name, name);
}

void SoodTest::passKeepsBoundedCores()
{
    QHash<QString, Sood::Core> found;
    // Ten times as many ids as allowed: the first maxCores stay, and later new ones are dropped
    // without pushing out older ones. "core-" followed by maxCores is the first one refused.
    for (int i = 0; i < 10 * Sood::maxCores; ++i)
        Sood::merge(found, Sood::Core{QStringLiteral("core-%1").arg(i), QStringLiteral("10.0.0.1"), 9100, QStringLiteral("C")});
    QCOMPARE(found.size(), Sood::maxCores);
    QVERIFY(found.contains(QStringLiteral("core-0")));
    QVERIFY(!found.contains(QStringLiteral("core-%1").arg(Sood::maxCores)));
    // A later reply of a core already known still replaces its values.
    Sood::merge(found, Sood::Core{QStringLiteral("core-0"), QStringLiteral("10.0.0.2"), 9200, QStringLiteral("Renamed")});
    // The map is full at this point, so merge() must let a known id through even when the limit is
    // reached.
    QCOMPARE(found.value(QStringLiteral("core-0")), (Sood::Core{"core-0", "10.0.0.2", 9200, "Renamed"}));
    QCOMPARE(found.size(), Sood::maxCores);
}

QTEST_GUILESS_MAIN(SoodTest)
#include "tst_sood.moc"
