// Many clients at once against the real listener on 127.0.0.1: well-formed,
// random and mutated heads, sent in random pieces with random pauses and ended
// every way a client can (waiting for the answer, half-close, reset, silence
// until the head time-out). The server must stay up, give every well-formed
// request its own answer, and hold no descriptor once the clients are gone.
//
// The run takes LUMASONG_STRESS_SECONDS (default 20); LUMASONG_STRESS_SEED
// repeats a run whose seed a failure printed.

#include "httpserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr int headTimeoutMs = 1500;

int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

HttpAnswer answerFor(const QString &path, const QMap<QString, QString> &query)
{
    return {200, QStringLiteral("text/plain; charset=utf-8"), (path + QLatin1Char(' ') + query.value("n")).toUtf8()};
}

enum class Ending { normal, halfClose, reset, silence };
const char *endingName(Ending ending)
{
    switch (ending) {
    case Ending::normal: return "normal end";
    case Ending::halfClose: return "half-close";
    case Ending::reset: return "reset";
    case Ending::silence: return "silence";
    }
    return "";
}

// What one client sends and how it ends.
struct Plan {
    QByteArray bytes;
    QList<qsizetype> pieceEnds; // each piece ends there
    QList<int> pausesMs;        // before each piece
    Ending ending = Ending::normal;
    std::optional<QByteArray> expected; // the exact answer owed to a well-formed request
};

struct Options {
    double seconds = 15;
    int concurrency = 64;
    bool everyAnswerOwed = true; // false when connections may be evicted
};

struct Figures {
    int connections = 0;
    int wellFormed = 0;
    int answered = 0;
    int byEnding[4] = {};
};

class PlanMaker {
public:
    explicit PlanMaker(quint64 seed)
        : m_random(seed)
    {
    }

    Plan next(int serial)
    {
        Plan plan;
        const bool wellFormed = chance(40);
        plan.bytes = wellFormed ? goodHead(serial, plan) : badHead(serial);
        if (wellFormed) {
            const int roll = pick(10);
            plan.ending = roll < 4 ? Ending::normal : roll < 8 ? Ending::halfClose : Ending::reset;
        } else {
            plan.ending = Ending(pick(4));
        }
        if (plan.ending == Ending::reset && plan.bytes.size() > 1 && chance(50))
            plan.bytes.truncate(1 + pick(int(plan.bytes.size()) - 1)); // reset in the middle
        if (plan.ending == Ending::reset || plan.ending == Ending::silence)
            plan.expected.reset();
        cut(plan, wellFormed);
        return plan;
    }

private:
    int pick(int n) { return n <= 1 ? 0 : int(m_random() % quint64(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    QByteArray goodHead(int serial, Plan &plan)
    {
        static const char *const paths[] = {"/now", "/text", "/sources", "/now.json"};
        const bool head = chance(15);
        const QString path = QString::fromLatin1(paths[pick(4)]);
        const QByteArray n = QByteArray::number(serial);
        const QByteArray eol = chance(80) ? "\r\n" : "\n";
        QByteArray bytes = (head ? "HEAD " : "GET ") + path.toLatin1() + "?n=" + n
            + (chance(30) ? "&ascii=1" : "") + " HTTP/1.1" + eol;
        if (chance(80))
            bytes += "Host: 127.0.0.1:8765" + eol;
        if (chance(30))
            bytes += "X-Lumasong-Display: stress;" + n + eol;
        if (chance(30))
            bytes += "User-Agent: stress/1.0" + eol + "Accept: */*" + eol;
        bytes += eol;
        plan.expected = HttpServer::frame(answerFor(path, {{"n", QString::fromLatin1(n)}}), head);
        return bytes;
    }

    QByteArray badHead(int serial)
    {
        switch (pick(6)) {
        case 0:
            return "\xff\xfe";
        case 1:
            return "HEAD /tex\x0b HT.0\n\x97";
        case 2: { // noise
            QByteArray bytes(1 + pick(300), '\0');
            for (char &c : bytes)
                c = char(pick(256));
            return bytes;
        }
        case 3: { // a head that never ends before the limit
            QByteArray bytes = "GET /now HTTP/1.1\r\n";
            const int size = HttpHead::maxHeadBytes - 2000 + pick(8000);
            while (bytes.size() < size)
                bytes += "X-Filler: " + QByteArray(40 + pick(40), 'f') + "\r\n";
            return bytes;
        }
        default: { // a good head, mutated
            Plan ignored;
            QByteArray bytes = goodHead(serial, ignored);
            static const char strange[] = {'\xff', '\xfe', '\x0b', '\0', '\r', '\n', '\x97', ' ', ':', '%', '?'};
            for (int i = 1 + pick(4); i > 0 && !bytes.isEmpty(); --i) {
                const int at = pick(int(bytes.size()));
                switch (pick(5)) {
                case 0: bytes[at] = char(bytes[at] ^ (1 << pick(8))); break;
                case 1: bytes.insert(at, strange[pick(sizeof strange)]); break;
                case 2: bytes.remove(at, 1 + pick(8)); break;
                case 3: bytes.truncate(at); break;
                default: bytes.insert(at, bytes.mid(pick(int(bytes.size())), 1 + pick(20))); break;
                }
            }
            return bytes;
        }
        }
    }

    // Random pieces with random pauses between them. A well-formed request
    // takes well under the head time-out however it is cut.
    void cut(Plan &plan, bool wellFormed)
    {
        const int pieces = std::min<int>(int(plan.bytes.size()), 1 + pick(6));
        QList<qsizetype> ends;
        for (int i = 1; i < pieces; ++i)
            ends.append(1 + pick(int(plan.bytes.size()) - 1));
        ends.append(plan.bytes.size());
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        plan.pieceEnds = ends;
        const int longest = wellFormed ? 50 : 120;
        for (qsizetype i = 0; i < ends.size(); ++i)
            plan.pausesMs.append(i == 0 || chance(40) ? 0 : pick(longest));
    }

    std::mt19937_64 m_random;
};

// Runs the clients on their own thread with one poll loop, so hundreds of
// sockets move at once while the main thread answers.
class Crowd {
public:
    Crowd(quint16 port, Options options, quint64 seed)
        : m_port(port)
        , m_options(options)
        , m_plans(seed)
    {
    }

    void run();
    const Figures &figures() const { return m_figures; }
    const QStringList &failures() const { return m_failures; }

private:
    struct Client {
        Plan plan;
        int fd = -1;
        bool connected = false;
        bool sendingOver = false;
        qsizetype sent = 0;
        int piece = 0;
        SteadyClock::time_point nextPieceAt;
        SteadyClock::time_point deadline;
        QByteArray received;
    };

    bool start(Client &client, SteadyClock::time_point now);
    void sendDue(Client &client, SteadyClock::time_point now);
    void endSending(Client &client);
    bool readAll(Client &client); // true once the server is done with it
    void finish(Client &client, const char *failure = nullptr);
    void fail(const Client &client, const QString &what);

    quint16 m_port;
    Options m_options;
    PlanMaker m_plans;
    Figures m_figures;
    QStringList m_failures;
};

void Crowd::run()
{
    const auto stopStarting = SteadyClock::now() + Milliseconds(qint64(m_options.seconds * 1000));
    constexpr int mostConnections = 200000;
    std::vector<Client> clients;
    while (true) {
        auto now = SteadyClock::now();
        while (now < stopStarting && int(clients.size()) < m_options.concurrency
               && m_figures.connections < mostConnections) {
            Client client;
            client.plan = m_plans.next(m_figures.connections);
            if (!start(client, now))
                break;
            clients.push_back(std::move(client));
        }
        if (clients.empty())
            break;

        std::vector<pollfd> waits;
        int timeoutMs = 20;
        for (const Client &client : clients) {
            short events = POLLIN;
            if (!client.connected || (!client.sendingOver && client.nextPieceAt <= now))
                events |= POLLOUT;
            else if (!client.sendingOver)
                timeoutMs = std::min<int>(timeoutMs, int(std::chrono::duration_cast<Milliseconds>(client.nextPieceAt - now).count()));
            waits.push_back({client.fd, events, 0});
        }
        ::poll(waits.data(), waits.size(), std::max(0, timeoutMs));

        now = SteadyClock::now();
        for (size_t i = 0; i < clients.size(); ++i) {
            Client &client = clients[i];
            if (!client.connected && (waits[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    finish(client, "could not connect");
                    continue;
                }
                client.connected = true;
            }
            if (client.connected && !client.sendingOver)
                sendDue(client, now);
            if (client.fd >= 0 && client.connected && client.sendingOver && readAll(client))
                finish(client);
            if (client.fd >= 0 && now > client.deadline)
                finish(client, "the server never closed the connection");
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client &c) { return c.fd < 0; }),
                      clients.end());
    }
}

bool Crowd::start(Client &client, SteadyClock::time_point now)
{
    client.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (client.fd < 0) {
        m_failures.append(QStringLiteral("no socket: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::connect(client.fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    client.connected = result == 0;
    if (result != 0 && errno != EINPROGRESS) {
        ::close(client.fd);
        m_failures.append(QStringLiteral("connect failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    client.nextPieceAt = now + Milliseconds(client.plan.pausesMs.value(0));
    qint64 pauses = 0;
    for (int pause : std::as_const(client.plan.pausesMs))
        pauses += pause;
    // Only a bound for a server that hangs; it never decides a pass.
    client.deadline = now + Milliseconds(pauses + 4 * headTimeoutMs + 30000);
    ++m_figures.connections;
    ++m_figures.byEnding[int(client.plan.ending)];
    if (client.plan.expected && (client.plan.ending == Ending::normal || client.plan.ending == Ending::halfClose))
        ++m_figures.wellFormed;
    return true;
}

void Crowd::sendDue(Client &client, SteadyClock::time_point now)
{
    while (!client.sendingOver && client.nextPieceAt <= now) {
        const qsizetype end = client.plan.pieceEnds.at(client.piece);
        while (client.sent < end) {
            const ssize_t n = ::send(client.fd, client.plan.bytes.constData() + client.sent, size_t(end - client.sent),
                                     MSG_NOSIGNAL);
            if (n > 0) {
                client.sent += n;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // the rest when the socket takes more
            // The server has closed already (a rejected head, or the head limit).
            client.sendingOver = true;
            return;
        }
        if (++client.piece == client.plan.pieceEnds.size()) {
            endSending(client);
            return;
        }
        client.nextPieceAt = now + Milliseconds(client.plan.pausesMs.at(client.piece));
    }
}

void Crowd::endSending(Client &client)
{
    client.sendingOver = true;
    switch (client.plan.ending) {
    case Ending::halfClose:
        ::shutdown(client.fd, SHUT_WR);
        break;
    case Ending::reset: {
        const linger abort{1, 0};
        ::setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        finish(client);
        break;
    }
    case Ending::normal:
    case Ending::silence:
        break;
    }
}

bool Crowd::readAll(Client &client)
{
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            client.received.append(chunk, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        return true; // closed, or reset
    }
}

void Crowd::finish(Client &client, const char *failure)
{
    if (client.fd < 0)
        return;
    if (failure) {
        fail(client, QString::fromLatin1(failure));
    } else if (client.plan.expected && client.plan.ending != Ending::reset) {
        if (client.received == *client.plan.expected)
            ++m_figures.answered;
        else if (m_options.everyAnswerOwed || !client.received.isEmpty())
            fail(client, QStringLiteral("got %1 instead of its answer").arg(QString::fromLatin1(client.received.toPercentEncoding(" /:;=?\r\n"))));
    } else if (!client.received.isEmpty() && !client.received.startsWith("HTTP/1.1 ")) {
        fail(client, QStringLiteral("got bytes that are no answer"));
    }
    ::close(client.fd);
    client.fd = -1;
}

void Crowd::fail(const Client &client, const QString &what)
{
    if (m_failures.size() < 10)
        m_failures.append(QStringLiteral("%1 (sent %2 in %3 pieces, %4)")
                              .arg(what, QString::fromLatin1(client.plan.bytes.toPercentEncoding(" /:;=?")))
                              .arg(client.plan.pieceEnds.size())
                              .arg(QLatin1String(endingName(client.plan.ending))));
}

QByteArray exchange(quint16 port, const QByteArray &bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size()) {
        // The answer is made on this (the main) thread: keep its events moving.
        QByteArray chunk(4096, Qt::Uninitialized);
        for (int rounds = 0; rounds < 1000; ++rounds) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 0) == 0) {
                QTest::qWait(10);
                continue;
            }
            const ssize_t n = ::recv(fd, chunk.data(), size_t(chunk.size()), 0);
            if (n <= 0)
                break;
            answer += chunk.left(n);
        }
    }
    ::close(fd);
    return answer;
}

} // namespace

class HttpStressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void malformedHeadThenHalfClose_data();
    void malformedHeadThenHalfClose();
    void crowd_data();
    void crowd();
    void thousandsOfClientsThatNeverRead();

private:
    // With these limits, or the defaults when none are given.
    void startServer(std::optional<HttpLimits> limits);
    bool nowAnswers();
    std::unique_ptr<HttpServer> m_server;
    int m_served = 0;
};

void HttpStressTest::startServer(std::optional<HttpLimits> limits)
{
    m_served = 0;
    m_server = std::make_unique<HttpServer>(
        0, [this](const QString &path, const QMap<QString, QString> &query, const QString &) {
            ++m_served;
            // Larger than what a socket that is never read takes in.
            if (path == QLatin1String("/big"))
                return HttpAnswer{200, QStringLiteral("application/json"), QByteArray(65536, 'b')};
            return answerFor(path, query);
        });
    if (limits)
        m_server->setLimits(*limits);
    QSignalSpy state(m_server.get(), &HttpServer::stateChanged);
    m_server->start();
    QVERIFY(state.wait(5000));
    QVERIFY(state.first().at(0).toBool());
}

bool HttpStressTest::nowAnswers()
{
    const QByteArray expected = HttpServer::frame(answerFor("/now", {{"n", "1"}}), false);
    return exchange(m_server->boundPort(), "GET /now?n=1 HTTP/1.1\r\n\r\n") == expected;
}

// A head the parser rejects, a pause (so the server waits for more), then the
// client ends its side: the server drops the connection and goes on serving.
void HttpStressTest::malformedHeadThenHalfClose_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("undecodable") << QByteArray("\xff\xfe");
    QTest::newRow("vertical tab and a stray byte") << QByteArray("HEAD /tex\x0b HT.0\n\x97");
}

void HttpStressTest::malformedHeadThenHalfClose()
{
    QFETCH(QByteArray, head);
    const int before = openDescriptors();
    startServer(HttpLimits{headTimeoutMs, 512});
    QVERIFY(nowAnswers());
    const int serving = openDescriptors();

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_server->boundPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL), ssize_t(head.size()));
    QTest::qWait(50); // part of the input: the server has read the bytes and waits for more
    QCOMPARE(::shutdown(fd, SHUT_WR), 0);
    pollfd wait{fd, POLLIN, 0};
    QCOMPARE(::poll(&wait, 1, 10000), 1);
    char byte;
    QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t(0)); // closed without an answer
    ::close(fd);

    QVERIFY(nowAnswers());
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), serving, 10000);
    m_server.reset();
    QCOMPARE(openDescriptors(), before);
}

void HttpStressTest::crowd_data()
{
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("concurrency");
    QTest::addColumn<int>("maxConnections");
    QTest::newRow("room for everyone") << 0.75 << 64 << 512;
    // The server evicts heads to make room: answers may be lost, never mixed up.
    QTest::newRow("crowded") << 0.25 << 48 << 12;
}

void HttpStressTest::crowd()
{
    QFETCH(double, share);
    QFETCH(int, concurrency);
    QFETCH(int, maxConnections);

    bool secondsGiven = false;
    double seconds = qEnvironmentVariable("LUMASONG_STRESS_SECONDS").toDouble(&secondsGiven);
    if (!secondsGiven || seconds <= 0)
        seconds = 20;
    bool seedGiven = false;
    quint64 seed = qEnvironmentVariable("LUMASONG_STRESS_SEED").toULongLong(&seedGiven);
    if (!seedGiven)
        seed = std::random_device{}();

    const int before = openDescriptors();
    startServer(HttpLimits{headTimeoutMs, maxConnections});
    QVERIFY(nowAnswers());
    const int serving = openDescriptors();

    Crowd crowd(m_server->boundPort(), {seconds * share, concurrency, maxConnections >= concurrency}, seed);
    QEventLoop loop;
    std::thread clients([&] {
        crowd.run();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(); // the server's answers are made here meanwhile
    clients.join();

    const Figures &figures = crowd.figures();
    qInfo("seed %llu: %d connections (%d normal end, %d half-close, %d reset, %d silence); "
          "%d well-formed requests waited for their answer, %d got it; the handler ran %d times",
          seed, figures.connections, figures.byEnding[0], figures.byEnding[1], figures.byEnding[2],
          figures.byEnding[3], figures.wellFormed, figures.answered, m_served);
    QVERIFY2(crowd.failures().isEmpty(), qPrintable(QStringLiteral("seed %1:\n").arg(seed) + crowd.failures().join('\n')));
    QVERIFY(figures.connections > 0);
    if (maxConnections >= concurrency)
        QCOMPARE(figures.answered, figures.wellFormed);

    QVERIFY(nowAnswers());
    // Connections the clients reset are closed once the server notices.
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), serving, 3 * headTimeoutMs + 10000);
    m_server.reset();
    QCOMPARE(openDescriptors(), before);
}

// Thousands of clients that never read: two in three never finish their
// head (more than the cap by themselves), the others ask for an answer larger
// than their socket takes and never take it. Every
// connection holds a descriptor and counts under the cap, so the server holds
// no more than the cap, a new client is answered at once, and everything is
// released once the clients go.
void HttpStressTest::thousandsOfClientsThatNeverRead()
{
    const int clients = 3000;
    const int cap = HttpLimits().maxConnections;
    const int before = openDescriptors();
    startServer(std::nullopt); // the default limits
    QVERIFY(nowAnswers());
    const int serving = openDescriptors();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_server->boundPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fds;
    const QByteArray big = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray endless = "GET /now HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < clients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        const int small = 4096; // what the kernel keeps for a reader that never reads
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const QByteArray &head = i % 3 == 2 ? big : endless;
        QCOMPARE(::send(fd, head.constData(), 9, MSG_NOSIGNAL), ssize_t(9)); // in two pieces
        fds.push_back(fd);
        if (i % 100 == 99) {
            QTest::qWait(5); // a pause, and the answers are made meanwhile
            for (int j = i - 99; j <= i; ++j) {
                const QByteArray &rest = j % 3 == 2 ? big : endless;
                ::send(fds[size_t(j)], rest.constData() + 9, size_t(rest.size() - 9), MSG_NOSIGNAL);
            }
        }
    }
    // Settled: the server took every connection and made room as it went.
    QTest::qWait(500);
    const int held = openDescriptors() - serving - clients;
    qInfo("%d clients that never read: the server holds %d descriptors for them (cap %d); the handler ran %d times",
          clients, held, cap, m_served);
    QVERIFY2(held <= cap, qPrintable(QString::number(held)));

    QElapsedTimer answered;
    answered.start();
    const QByteArray health = exchange(m_server->boundPort(), "GET /health?n=2 HTTP/1.1\r\n\r\n");
    QCOMPARE(health, HttpServer::frame(answerFor("/health", {{"n", "2"}}), false));
    qInfo("/health answered in %lld ms beside them", answered.elapsed());

    for (int fd : fds)
        ::close(fd);
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), serving, 20000);
    m_server.reset();
    QCOMPARE(openDescriptors(), before);
}

QTEST_GUILESS_MAIN(HttpStressTest)
#include "tst_httpstress.moc"
