// The server over real sockets on 127.0.0.1.

#include "httpserver.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <thread>

namespace {

// Sends bytes and collects everything until the server closes (or timeout).
QByteArray exchange(quint16 port, const QByteArray &bytes, int timeoutMs = 5000)
{
    // The request handler runs on this same thread, so a blocking socket wait would keep it from
    // ever being called. A local event loop lets the client socket and the server's handler take
    // turns.
    QTcpSocket socket;
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    // Three things end the loop: the peer closing, a socket error such as a refused connection, or
    // the time-out. None is reported to the caller, who gets whatever arrived by then, possibly
    // nothing.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(bytes); });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    // Takes what was still buffered when the loop ended. Bytes already taken by the readyRead
    // handler are gone from the socket, so nothing is counted twice.
    answer += socket.readAll();
    return answer;
}

// The arguments of one handler call, kept so that a test can check them after the exchange is
// over.
struct Served {
    QString path;
    QMap<QString, QString> query;
    QString host;
};

} // namespace

class HttpServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void answersAndFrames();
    void headAnswerHasNoBody();
    void otherMethodsAre405ButDisplaysAreStillNoted();
    void headEndedByLineFeedsOnly();
    void endlessHeadIsAnsweredAfterTheLimit();
    void undecodableHeadIsClosedWithoutAnswer();
    void portInUseIsReported();
    void idleHeadTimesOut();
    void oldestIdleConnectionMakesRoom();
    void handlerThatReplacesTheServer();
    void statusLines_data();
    void statusLines();
    void noAnswerIsMadeForAConnectionAlreadyGone();

private:
    void startServer(HttpServer::Limits limits = {});
    // The handlers write to the two lists below through a captured this. Members are destroyed in
    // reverse order, so the lists would go first; cleanup() destroys the server earlier, while
    // they still exist.
    std::unique_ptr<HttpServer> m_server;
    QList<Served> m_served;
    QList<QPair<QString, QString>> m_displays;
};

// Runs before each test function and each data row, so sizes such as 1 or 0 checked later count
// the calls of that case alone.
void HttpServerTest::init()
{
    m_served.clear();
    m_displays.clear();
}

// Runs after a failed check too, so no server outlives its test. It also copes with a test that
// has already emptied the pointer.
void HttpServerTest::cleanup()
{
    m_server.reset();
}

void HttpServerTest::startServer(HttpServer::Limits limits)
{
    m_server = std::make_unique<HttpServer>(
        0,
        [this](const QString &path, const QMap<QString, QString> &query, const QString &host) {
            // Recorded before the sleep and before the answer is built, so an entry means the
            // handler was entered, not that a client received anything.
            m_served.append({path, query, host});
            if (path == QLatin1String("/block"))
                QThread::msleep(600); // the main thread is busy for a while
            // The request picks its own status: "/c?status=404" yields 404, and a query without
            // status yields 200. The body is the same 11 bytes in either case.
            return HttpAnswer{query.value("status", "200").toInt(), QStringLiteral("application/json; charset=utf-8"),
                              QByteArrayLiteral("{\"ok\":true}")};
        },
        [this](const QString &header, const QString &client) { m_displays.append({header, client}); });
    m_server->setLimits(limits);
    // The spy must exist before start() so that no signal is missed. wait() counts only emissions
    // that come after it begins, so this relies on the state being delivered through the event
    // loop once start() has returned.
    QSignalSpy state(m_server.get(), &HttpServer::stateChanged);
    m_server->start();
    QVERIFY(state.wait(5000));
    QCOMPARE(state.first().at(0).toBool(), true);
    // The message carries the port that was asked for, here 0. The port the system really chose
    // comes from boundPort(), which the tests connect to.
    QCOMPARE(state.first().at(1).toString(), QStringLiteral("Serving on port 0"));
    QVERIFY(m_server->boundPort() != 0);
}

void HttpServerTest::answersAndFrames()
{
    startServer();
    const QByteArray answer =
        exchange(m_server->boundPort(), "GET /now?Zone=Den HTTP/1.1\r\nHost: 127.0.0.1:8765\r\nX-Lumasong-Display: D;1\r\n\r\n");
    // Compares the whole answer, so the order of the header lines is fixed as well. Content-Length
    // is 11 because {"ok":true} has eleven characters.
    QCOMPARE(answer, QByteArray("HTTP/1.1 200 OK\r\n"
                                "Content-Type: application/json; charset=utf-8\r\n"
                                "Content-Length: 11\r\n"
                                "Cache-Control: no-store\r\n"
                                "Access-Control-Allow-Origin: *\r\n"
                                "Server: Lumasong\r\n"
                                "Connection: close\r\n"
                                "\r\n"
                                "{\"ok\":true}"));
    QCOMPARE(m_served.size(), 1);
    QCOMPARE(m_served[0].path, QString("/now"));
    // The request spelled the key "Zone" but it is looked up as "zone": query names arrive in
    // lower case, while the value "Den" keeps its capital.
    QCOMPARE(m_served[0].query.value("zone"), QString("Den"));
    QCOMPARE(m_served[0].host, QString("127.0.0.1:8765"));
    QCOMPARE(m_displays, (QList<QPair<QString, QString>>{{"D;1", "127.0.0.1"}}));
}

void HttpServerTest::headAnswerHasNoBody()
{
    startServer();
    const QByteArray get = exchange(m_server->boundPort(), "GET /now HTTP/1.1\r\n\r\n");
    const QByteArray head = exchange(m_server->boundPort(), "HEAD /now HTTP/1.1\r\n\r\n");
    QVERIFY(get.endsWith("{\"ok\":true}"));
    // Adding 4 keeps the blank line that ends the head. The HEAD answer must match the GET head
    // byte for byte, including the Content-Length of a body that is not sent.
    QCOMPARE(head, get.left(get.indexOf("\r\n\r\n") + 4));
}

void HttpServerTest::otherMethodsAre405ButDisplaysAreStillNoted()
{
    startServer();
    // The display header is written in lower case here and in mixed case in answersAndFrames();
    // both must be recognised. The display is noted even though the request handler is never
    // called.
    const QByteArray answer =
        exchange(m_server->boundPort(), "POST /now HTTP/1.1\r\nx-lumasong-display: Kitchen\r\n\r\n{\"a\":1}");
    QVERIFY(answer.startsWith("HTTP/1.1 405 Method Not Allowed\r\nContent-Type: application/json\r\n"));
    QVERIFY(answer.endsWith("\r\n\r\n{\"error\":\"method not allowed\"}"));
    QVERIFY(m_served.isEmpty());
    QCOMPARE(m_displays.size(), 1);
    // Method names are case-sensitive.
    QVERIFY(exchange(m_server->boundPort(), "get /now HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 405"));
}

void HttpServerTest::headEndedByLineFeedsOnly()
{
    startServer();
    QVERIFY(exchange(m_server->boundPort(), "GET /text HTTP/1.1\nHost: a\n\n").startsWith("HTTP/1.1 200 OK"));
    // value(0) gives an empty entry when nothing was served, so the comparison fails cleanly where
    // an index would go out of range.
    QCOMPARE(m_served.value(0).path, QString("/text"));
}

void HttpServerTest::endlessHeadIsAnsweredAfterTheLimit()
{
    startServer();
    QByteArray endless = "GET /history HTTP/1.1\r\n";
    // No blank line is ever added, so only the size limit can end this head. The path must still
    // come from the first line, although the head is incomplete.
    while (endless.size() < 40000)
        endless += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    QVERIFY(exchange(m_server->boundPort(), endless).startsWith("HTTP/1.1 200 OK"));
    QCOMPARE(m_served.value(0).path, QString("/history"));
}

void HttpServerTest::undecodableHeadIsClosedWithoutAnswer()
{
    startServer();
    // The bytes ff and fe cannot occur in valid UTF-8, so the target has no readable text. The
    // expected result is a close with no status line at all.
    QCOMPARE(exchange(m_server->boundPort(), "GET /\xff\xfe HTTP/1.1\r\n\r\n"), QByteArray());
    QVERIFY(m_served.isEmpty());
}

void HttpServerTest::portInUseIsReported()
{
    // Port 0 lets the system pick a free port, and the holder stays in scope to the end of the
    // test, so the port is still taken when the second server tries it.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    HttpServer second(holder.serverPort(), [](const QString &, const QMap<QString, QString> &, const QString &) {
        return HttpAnswer{};
    });
    QSignalSpy state(&second, &HttpServer::stateChanged);
    second.start();
    QVERIFY(state.wait(5000));
    QCOMPARE(state.first().at(0).toBool(), false);
    QCOMPARE(state.first().at(1).toString(),
             QStringLiteral("Port %1 is already in use by another program").arg(holder.serverPort()));
}

void HttpServerTest::idleHeadTimesOut()
{
    // The first limit is the head time-out in milliseconds, the second the number of connections.
    // The request line below is complete, but without a blank line the head is not, so the 200 ms
    // run out.
    startServer({200, 512});
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, m_server->boundPort());
    QVERIFY(idle.waitForConnected(2000));
    idle.write("GET /now HTTP/1.1\r\n");
    QSignalSpy closed(&idle, &QTcpSocket::disconnected);
    QVERIFY(closed.wait(5000));
    QCOMPARE(idle.readAll(), QByteArray());
    QVERIFY(m_served.isEmpty());
}

void HttpServerTest::oldestIdleConnectionMakesRoom()
{
    // With a time-out of 60 seconds, a connection closed within this test can only have been
    // closed to make room under the cap of 4.
    startServer({60000, 4});
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_server->boundPort());
        QVERIFY(socket->waitForConnected(2000));
        socket->write("GET");
        idle.push_back(std::move(socket));
    }
    // Watching starts before the fifth connection, because the close may happen inside exchange().
    // The count is then looked at first, since wait() would miss a signal that has already come.
    QSignalSpy firstClosed(idle.front().get(), &QTcpSocket::disconnected);
    QVERIFY(exchange(m_server->boundPort(), "GET /now HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 OK"));
    QVERIFY(firstClosed.count() > 0 || firstClosed.wait(2000));
    // One newcomer needs one place, so the second oldest connection must survive.
    QCOMPARE(idle[1]->state(), QAbstractSocket::ConnectedState);
}

// Applying a new port from within a request replaces the server while its
// answer is being made: the old server must not touch itself afterwards.
void HttpServerTest::handlerThatReplacesTheServer()
{
    // Built by hand because this handler destroys the server that is calling it, which the shared
    // handler in startServer() does not do.
    m_server = std::make_unique<HttpServer>(
        0, [this](const QString &, const QMap<QString, QString> &, const QString &) {
            m_server.reset();
            return HttpAnswer{200, QStringLiteral("text/plain"), QByteArrayLiteral("late")};
        });
    m_server->setLimits({15000, 512});
    QSignalSpy state(m_server.get(), &HttpServer::stateChanged);
    m_server->start();
    QVERIFY(state.wait(5000));
    // The connection goes down with its server, so the "late" answer is never sent. The empty
    // pointer checked next proves that the handler really ran.
    QCOMPARE(exchange(m_server->boundPort(), "GET /now HTTP/1.1\r\n\r\n"), QByteArray());
    QVERIFY(!m_server);
    startServer();
    QVERIFY(exchange(m_server->boundPort(), "GET /now HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 OK"));
}

// The status line of every status the feed sends, and what comes with it.
void HttpServerTest::statusLines_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("header"); // a header line the answer must carry, or ""
    QTest::addRow("200") << QByteArray("GET /now HTTP/1.1") << QByteArray("HTTP/1.1 200 OK") << QByteArray();
    QTest::addRow("400") << QByteArray("GET /c?status=400 HTTP/1.1") << QByteArray("HTTP/1.1 400 Bad Request")
                         << QByteArray();
    QTest::addRow("403") << QByteArray("GET /c?status=403 HTTP/1.1") << QByteArray("HTTP/1.1 403 Forbidden") << QByteArray();
    QTest::addRow("404") << QByteArray("GET /x?status=404 HTTP/1.1") << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
    QTest::addRow("503") << QByteArray("GET /c?status=503 HTTP/1.1") << QByteArray("HTTP/1.1 503 Service Unavailable")
                         << QByteArray();
    QTest::addRow("500") << QByteArray("GET /c?status=500 HTTP/1.1") << QByteArray("HTTP/1.1 500 Internal Server Error")
                         << QByteArray();
    QTest::addRow("405 names the methods") << QByteArray("DELETE /now HTTP/1.1")
                                           << QByteArray("HTTP/1.1 405 Method Not Allowed") << QByteArray("Allow: GET, HEAD");
    // The first word is a well-formed method token, so it counts as an unsupported method and gets
    // 405. The rows below with a bad version or a bad token get 400.
    QTest::addRow("another protocol") << QByteArray("SSH-2.0-OpenSSH_9.2p1 Debian-2")
                                      << QByteArray("HTTP/1.1 405 Method Not Allowed") << QByteArray("Allow: GET, HEAD");
    QTest::addRow("not an HTTP version") << QByteArray("GET /now FTP/1.0") << QByteArray("HTTP/1.1 400 Bad Request")
                                         << QByteArray();
    QTest::addRow("words that are not HTTP") << QByteArray("hello there, server") << QByteArray("HTTP/1.1 400 Bad Request")
                                             << QByteArray();
    QTest::addRow("method not a token") << QByteArray("G(T) /now HTTP/1.1") << QByteArray("HTTP/1.1 400 Bad Request")
                                        << QByteArray();
    // The unescaped space splits the line into four words, so what follows the target is "Room"
    // and not a version.
    QTest::addRow("a space in the target") << QByteArray("GET /now?zone=Living Room HTTP/1.1")
                                           << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray();
    QTest::addRow("method alone") << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK") << QByteArray();
    QTest::addRow("no version") << QByteArray("GET /now") << QByteArray("HTTP/1.1 200 OK") << QByteArray();
}

// Each row gets its own server. A 4xx status made by the server itself must leave m_served empty,
// while one requested through "status=" comes from the handler and counts as one call.
void HttpServerTest::statusLines()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, header);
    startServer();
    const QByteArray answer = exchange(m_server->boundPort(), request + "\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(answer.left(answer.indexOf("\r\n")), statusLine);
    // Adding 2 keeps the line break of the last header, so every header line, even the last, can
    // be searched for with a break on both sides. The body then starts 2 bytes after this head,
    // which gives the length checked below.
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n") + 2);
    if (!header.isEmpty())
        QVERIFY2(head.contains("\r\n" + header + "\r\n"), head.constData());
    QVERIFY(head.contains("\r\nContent-Length: " + QByteArray::number(answer.size() - head.size() - 2) + "\r\n"));
    // Only what the handler was asked for reached it.
    QCOMPARE(m_served.size(), statusLine.startsWith("HTTP/1.1 4") && !request.contains("status=") ? 0 : 1);
}

// A request whose connection closed while it waited for the main thread
// (here: its answer time-out passed while the thread was busy) is not
// rendered: nobody is left to read it.
void HttpServerTest::noAnswerIsMadeForAConnectionAlreadyGone()
{
    startServer({100, 512}); // an answer not begun within 200 ms is given up
    // The second client comes while the main thread sits in the first one's handler.
    QByteArray lateReceived = "not run";
    // The second client needs its own thread, as the main one will be asleep. Its 200 ms delay
    // puts it inside the 600 ms sleep of "/block", and the blocking waitFor calls work without an
    // event loop. The port is copied before the thread starts, so the thread never touches the
    // server object.
    std::thread late([&, port = m_server->boundPort()] {
        QThread::msleep(200);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(2000))
            return;
        socket.write("GET /late HTTP/1.1\r\n\r\n");
        socket.waitForBytesWritten(2000);
        socket.waitForDisconnected(5000);
        lateReceived = socket.readAll();
    });
    QTcpSocket blocking;
    blocking.connectToHost(QHostAddress::LocalHost, m_server->boundPort());
    QVERIFY(blocking.waitForConnected(2000));
    blocking.write("GET /block HTTP/1.1\r\n\r\n");
    QVERIFY(QTest::qWaitFor([&] { return !m_served.isEmpty(); }, 5000)); // back once the handler slept
    // Joining comes before lateReceived is read, because the thread writes it. Had the thread
    // failed to connect, the text "not run" would remain and the comparison would fail.
    late.join();
    QTest::qWait(100); // the late request's hand-off has been taken by now
    QCOMPARE(lateReceived, QByteArray());
    // A single entry shows that "/late" never reached the handler, which an empty answer alone
    // would not prove.
    QCOMPARE(m_served.size(), 1);
    QCOMPARE(m_served[0].path, QString("/block"));
}

QTEST_GUILESS_MAIN(HttpServerTest)
#include "tst_httpserver.moc"
