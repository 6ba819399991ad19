// Who may drive the feed, over real sockets on 127.0.0.1: commands from pages
// of other sites are refused by their browser headers or their Host, the
// rest of the feed answers anyone; control can be turned off; the feed can
// listen on one address only.

#include "feedfixture.h"
#include "httpserver.h"

#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpSocket>
#include <QTest>

namespace {

// Sends one raw request and returns everything up to the server's close, head and body together.
// No connection within five seconds gives an empty answer, which statusOf() turns into 0.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    // The head in two pieces, with a pause between.
    socket.write(request.left(10));
    // Pushes the first ten bytes out on their own. For a control request that is "GET /contr", a
    // cut in the middle of the path, so the server has to join the pieces before it reads the
    // request line.
    socket.flush();
    QTest::qWait(5);
    socket.write(request.mid(10));
    QByteArray answer;
    // Reads on every check and stops when the server hangs up, so callers depend on the server
    // closing after its answer.
    const bool closed = QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    Q_UNUSED(closed); // an answer cut short shows in the comparisons
    // Picks up bytes that arrived between the last read and the close.
    return answer + socket.readAll();
}

int statusOf(const QByteArray &answer)
{
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
    return answer.mid(9, 3).toInt();
}

QByteArray bodyOf(const QByteArray &answer)
{
    // The body starts four bytes after the start of the first blank line; the answer has to
    // contain one.
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

// A whole feed behind a real server. Deriving from the fixture lets tests reach its settings and
// the commands its player received. The server belongs to the derived part and is destroyed before
// the router it calls. Its handlers hold this object's address, so it must stay where it was
// built.
struct Served : FeedFixture {
    std::unique_ptr<HttpServer> server;

    explicit Served(const QVariantMap &settings = {}, const QString &listenAddress = {})
    {
        makeFeed(settings);
        state->receive(makeTrack(SourceID::music, PlayState::playing, QStringLiteral("Song")));
        server = std::make_unique<HttpServer>(
            0, [this](const QString &path, const QMap<QString, QString> &query, const QString &hostHeader) {
                return router->handle(path, query, hostHeader);
            });
        // The gate sees the whole request, headers included, while the handler above gets only
        // path, query and Host. It is set before start(), so the first request already meets it.
        server->setGate([this](const HttpRequest &request) { return router->refusal(request); });
        server->setListenAddress(listenAddress);
        QSignalSpy started(server.get(), &HttpServer::stateChanged);
        server->start();
        started.wait(5000);
        // The arguments of the first state signal, or an empty list if none came. Tests read item
        // 0 as "is listening" and item 1 as the error text.
        state_ = started.value(0);
    }
    quint16 port() const { return server->boundPort(); }
    // Each header line must bring its own line end, because only the closing blank line is added
    // here. No headers at all still makes a complete head.
    QByteArray control(const QByteArray &headers)
    {
        return exchange(port(), "GET /control?action=pause HTTP/1.1\r\n" + headers + "\r\n");
    }
    QVariantList state_;
};

// The local address of the listening socket on a port, from /proc/net/tcp
// ("0100007F" for 127.0.0.1, "00000000" for every address).
QString listeningAddress(quint16 port)
{
    // Takes the first listener on the port, looking in the IPv4 table before the IPv6 one. An
    // empty string means that nobody listens there.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            // simplified() removes the padding, leaving fields such as "0:", "0100007F:223D",
            // "00000000:0000", "0A": row number, local end, remote end, state. The heading line
            // drops out because its fourth word is not "0A".
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "0A") // LISTEN
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            // The port is printed in hexadecimal, so 223D is 8765. The address is returned as the
            // kernel writes it, without decoding.
            if (local.size() == 2 && local[1].toUInt(nullptr, 16) == port)
                return QString::fromLatin1(local[0]);
        }
    }
    return {};
}

} // namespace

class FeedAccessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlByBrowserHeaders_data();
    void controlByBrowserHeaders();
    void controlTurnedOff();
    void listensWhereTheSettingSays();
};

// Each row is a set of header lines and whether a command sent with them may pass. The server runs
// on a port chosen by the system, while the rows say 8765 or nothing, so a row that passes also
// shows that the port in Host need not be the bound one.
void FeedAccessTest::controlByBrowserHeaders_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("allowed");
    // Read at run time, so the rows with the host name fit whichever machine runs the test.
    const QByteArray machine = QSysInfo::machineHostName().toUtf8();
    QTest::addRow("no browser headers, no Host") << QByteArray() << true;
    QTest::addRow("same-origin") << QByteArray("Host: 127.0.0.1:8765\r\nSec-Fetch-Site: same-origin\r\n") << true;
    QTest::addRow("typed in the address bar") << QByteArray("Host: 127.0.0.1:8765\r\nSec-Fetch-Site: none\r\n") << true;
    QTest::addRow("cross-site") << QByteArray("Host: 127.0.0.1:8765\r\nSec-Fetch-Site: cross-site\r\n") << false;
    // Written with capitals, so a check that knew only the lower-case word would let it through
    // and fail the row.
    QTest::addRow("same-site") << QByteArray("Host: 127.0.0.1:8765\r\nSec-Fetch-Site: Same-Site\r\n") << false;
    QTest::addRow("foreign Origin") << QByteArray("Host: 127.0.0.1:8765\r\nOrigin: http://evil.example\r\n") << false;
    // An origin is scheme, host and port together; the same address on 8080 is another origin than
    // 8765.
    QTest::addRow("Origin on another port") << QByteArray("Host: 127.0.0.1:8765\r\nOrigin: http://127.0.0.1:8080\r\n")
                                            << false;
    QTest::addRow("null Origin") << QByteArray("Host: 127.0.0.1:8765\r\nOrigin: null\r\n") << false;
    // Without a Host there is nothing the Origin could match, so it is refused even with a
    // loopback address.
    QTest::addRow("Origin without Host") << QByteArray("Origin: http://127.0.0.1:8765\r\n") << false;
    QTest::addRow("matching Origin") << QByteArray("Host: 127.0.0.1:8765\r\nOrigin: http://127.0.0.1:8765\r\n") << true;
    // Neither side names a port and the letters differ in case, yet both stand for the same
    // origin.
    QTest::addRow("matching Origin, default port")
        << QByteArray("Host: localhost\r\nOrigin: http://LOCALHOST\r\nSec-Fetch-Site: same-origin\r\n") << true;
    QTest::addRow("foreign Host (rebinding)") << QByteArray("Host: evil.example:8765\r\n") << false;
    // Host and Origin agree and the browser calls it same-origin, so only the check of the name in
    // Host is left to refuse it.
    QTest::addRow("foreign Host with its own Origin")
        << QByteArray("Host: evil.example:8765\r\nOrigin: http://evil.example:8765\r\nSec-Fetch-Site: same-origin\r\n")
        << false;
    QTest::addRow("IPv4 Host") << QByteArray("Host: 192.168.1.10:8765\r\n") << true;
    QTest::addRow("IPv6 Host") << QByteArray("Host: [fe80::1]:8765\r\n") << true;
    QTest::addRow("localhost") << QByteArray("Host: localhost:8765\r\n") << true;
    QTest::addRow("host name") << "Host: " + machine + ":8765\r\n" << true;
    QTest::addRow("host name in capitals, final dot") << "Host: " + machine.toUpper() + ".:8765\r\n" << true;
    QTest::addRow(".local") << "Host: " + machine + ".local:8765\r\n" << true;
    // One letter in front of the machine's own name: comparing only the end of the name would
    // wrongly accept it.
    QTest::addRow("another .local") << QByteArray("Host: x" + machine + ".local:8765\r\n") << false;
    QTest::addRow("name in allowedHostNames") << QByteArray("Host: music.home.arpa\r\n") << true;
    QTest::addRow("name in allowedHostNames, its page")
        << QByteArray("Host: music.home.arpa\r\nOrigin: http://music.home.arpa\r\nSec-Fetch-Site: same-origin\r\n")
        << true;
}

void FeedAccessTest::controlByBrowserHeaders()
{
    QFETCH(QByteArray, headers);
    QFETCH(bool, allowed);
    // A new feed for each row, so the count of commands below starts at zero.
    Served feed({{"allowedHostNames", QStringList{"music.home.arpa", "den.home.arpa"}}});
    const QByteArray answer = feed.control(headers);
    QVERIFY2(answer.startsWith(allowed ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 403 Forbidden\r\n"), answer.constData());
    // Looks at the player as well as the status: a refusal must come before the command is carried
    // out.
    QCOMPARE(feed.music.commands.size(), allowed ? 1 : 0);
    // A page of another site cannot read what a command did, either way.
    QVERIFY(!answer.contains("Access-Control-Allow-Origin"));
    if (!allowed) {
        const QJsonObject body = QJsonDocument::fromJson(bodyOf(answer)).object();
        QCOMPARE(body.value("ok"), QJsonValue(false));
        QVERIFY(!body.value("error").toString().isEmpty());
    }
    // What only reads answers anyone, whatever its headers.
    const QByteArray now = exchange(feed.port(), "GET /now HTTP/1.1\r\n" + headers + "\r\n");
    QCOMPARE(statusOf(now), 200);
    QVERIFY(now.contains("\r\nAccess-Control-Allow-Origin: *\r\n"));
}

void FeedAccessTest::controlTurnedOff()
{
    Served feed({{"controlEnabled", false}});
    const QByteArray answer = feed.control("Host: 127.0.0.1\r\n");
    QVERIFY(answer.startsWith("HTTP/1.1 403 Forbidden\r\n"));
    // The exact bytes can be compared because QJsonObject writes its members in the order of their
    // names, "error" before "ok".
    QCOMPARE(bodyOf(answer), QByteArray(R"({"error":"Control is turned off in the settings","ok":false})"));
    QVERIFY(feed.music.commands.isEmpty());
    QCOMPARE(statusOf(exchange(feed.port(), "GET /now HTTP/1.1\r\n\r\n")), 200);
    // Back on, without a restart.
    feed.settings->setControlEnabled(true);
    QCOMPARE(statusOf(feed.control("Host: 127.0.0.1\r\n")), 200);
    QCOMPARE(feed.music.commands.size(), 1);
}

// Each block ends its server before the next begins. An address is taken as it is, none means
// every address, and a name is refused with a message.
void FeedAccessTest::listensWhereTheSettingSays()
{
    {
        Served one({}, QStringLiteral("127.0.0.1"));
        QCOMPARE(one.state_.value(0).toBool(), true);
        QCOMPARE(listeningAddress(one.port()), QStringLiteral("0100007F"));
        QCOMPARE(statusOf(exchange(one.port(), "GET /health HTTP/1.1\r\n\r\n")), 200);
    }
    {
        Served every;
        QCOMPARE(every.state_.value(0).toBool(), true);
        const QString address = listeningAddress(every.port());
        // Every address is eight zeros in the IPv4 table and thirty-two in the IPv6 one, so the
        // check asks for zeros only, whatever the length. The empty string has to be ruled out
        // separately, since zero zeros in zero characters would match too.
        QVERIFY2(address.count(QLatin1Char('0')) == address.size() && !address.isEmpty(), qPrintable(address));
    }
    {
        Served wrong({}, QStringLiteral("my-laptop"));
        QCOMPARE(wrong.state_.value(0).toBool(), false);
        QCOMPARE(wrong.state_.value(1).toString(), QStringLiteral("Listen address my-laptop is not an IP address"));
    }
}

QTEST_GUILESS_MAIN(FeedAccessTest)
#include "tst_feedaccess.moc"
