// MOO message parsing and encoding, request numbering and routing of answers.

#include "manualclock.h"
#include "moochannel.h"
#include "moomessage.h"

#include <QJsonDocument>
#include <QTest>

// Each table-driven slot runs once per row of the _data slot that bears its name. The channel
// tests need no network: bytes go in through handleMessage() and come out through the sender,
// where one is set.
class MooMessageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void encode_data();
    void encode();
    void requestsAreNumberedAndKeptWithoutSocket();
    void routing();
    void completeRemovesHandlerBeforeItRuns();
    void coreRequestsGoToTheRequestHandler();
    void oneAnswerRequests_data();
    void oneAnswerRequests();
};

// Each row gives the bytes and what must be read from them. Where "parsed" is false the other
// columns stay blank, because parse() returns before it fetches them.
void MooMessageTest::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("requestId");
    QTest::addColumn<QByteArray>("body"); // compact JSON, empty for none

    // In an answer the third part of the first line is the name and the service stays empty; only
    // REQUEST rows have a path split into service and name.
    QTest::addRow("answer without body") << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 7\n\n") << true
                                         << "COMPLETE" << "" << "Success" << "7" << QByteArray();
    QTest::addRow("request") << QByteArray("MOO/1 REQUEST com.roonlabs.ping:1/ping\nRequest-Id: 3\n\n") << true
                             << "REQUEST" << "com.roonlabs.ping:1" << "ping" << "3" << QByteArray();
    // Without a slash there is no service to split off, so the whole path becomes the name.
    QTest::addRow("request path without slash") << QByteArray("MOO/1 REQUEST justaname\nRequest-Id: 3\n\n") << true
                                                << "REQUEST" << "" << "justaname" << "3" << QByteArray();
    // Only the first slash divides the path: "a:1/b/c" gives service "a:1" and name "b/c". The row
    // has no Request-Id either, which leaves the id empty but does not reject the message.
    QTest::addRow("request path with two slashes") << QByteArray("MOO/1 REQUEST a:1/b/c\n\n") << true
                                                   << "REQUEST" << "a:1" << "b/c" << "" << QByteArray();
    // Only the first two blanks of the line separate parts; the name runs to the end of the line
    // with its own blanks kept.
    QTest::addRow("name with spaces") << QByteArray("MOO/1 COMPLETE Not Allowed Here\nRequest-Id: 1\n\n") << true
                                      << "COMPLETE" << "" << "Not Allowed Here" << "1" << QByteArray();
    QTest::addRow("continue with body")
        << QByteArray("MOO/1 CONTINUE Changed\nRequest-Id: 4\nContent-Length: 9\nContent-Type: application/json\n\n{\"a\":[1]}")
        << true << "CONTINUE" << "" << "Changed" << "4" << QByteArray(R"({"a":[1]})");
    // Blanks and tabs around a value are dropped, and a repeated key overwrites the earlier one,
    // so the id is "2" and not "1". Content-Type has no blank after its colon and still counts.
    QTest::addRow("header values trimmed, later wins")
        << QByteArray("MOO/1 COMPLETE Success\nRequest-Id:  1 \nRequest-Id: \t 2\t\nContent-Length: 2\nContent-Type:application/json\n\n{}")
        << true << "COMPLETE" << "" << "Success" << "2" << QByteArray("{}");
    // The lower-case keys are not recognised, so the id is empty and the "{}" after the blank line
    // is not read as a body.
    QTest::addRow("header keys are case-sensitive")
        << QByteArray("MOO/1 COMPLETE Success\nrequest-id: 5\ncontent-length: 2\ncontent-type: application/json\n\n{}")
        << true << "COMPLETE" << "" << "Success" << "" << QByteArray();
    // The content type has to match as a whole. With a parameter behind it the body is left out,
    // while the rest of the message stays usable.
    QTest::addRow("charset content type is not JSON")
        << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 1\nContent-Length: 2\nContent-Type: application/json; charset=utf-8\n\n{}")
        << true << "COMPLETE" << "" << "Success" << "1" << QByteArray();
    // 50 bytes are announced and 2 are there: the body is dropped, the message is not.
    QTest::addRow("length longer than the bytes")
        << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 1\nContent-Length: 50\nContent-Type: application/json\n\n{}")
        << true << "COMPLETE" << "" << "Success" << "1" << QByteArray();
    // The first 5 of the 7 bytes are {"a": and no complete JSON, so there is no body. The length
    // is obeyed even though reading on would give a valid object.
    QTest::addRow("shorter length truncates the JSON")
        << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 1\nContent-Length: 5\nContent-Type: application/json\n\n{\"a\":1}")
        << true << "COMPLETE" << "" << "Success" << "1" << QByteArray();
    // The 7 announced bytes are exactly {"a":1}; what follows never reaches the JSON parser, which
    // would refuse it.
    QTest::addRow("bytes beyond the length ignored")
        << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 1\nContent-Length: 7\nContent-Type: application/json\n\n{\"a\":1}garbage")
        << true << "COMPLETE" << "" << "Success" << "1" << QByteArray(R"({"a":1})");
    QTest::addRow("length abc counts as 0")
        << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 1\nContent-Length: abc\nContent-Type: application/json\n\n{}")
        << true << "COMPLETE" << "" << "Success" << "1" << QByteArray();
    QTest::addRow("negative length")
        << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 1\nContent-Length: -2\nContent-Type: application/json\n\n{}")
        << true << "COMPLETE" << "" << "Success" << "1" << QByteArray();
    // The body is held as a JSON object, so valid JSON of another kind counts as none.
    QTest::addRow("array body is no body")
        << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 1\nContent-Length: 2\nContent-Type: application/json\n\n[]")
        << true << "COMPLETE" << "" << "Success" << "1" << QByteArray();
    QTest::addRow("line without colon ignored") << QByteArray("MOO/1 COMPLETE Success\nnonsense\nRequest-Id: 9\n\n") << true
                                                << "COMPLETE" << "" << "Success" << "9" << QByteArray();
    QTest::addRow("other MOO version accepted") << QByteArray("MOO/2 COMPLETE Success\n\n") << true
                                                << "COMPLETE" << "" << "Success" << "" << QByteArray();
    // The head ends at two line feeds in a row. "\r\n\r\n" has a carriage return between them, so
    // no end is found and the message is refused.
    QTest::addRow("CR LF lines") << QByteArray("MOO/1 COMPLETE Success\r\nRequest-Id: 7\r\n\r\n") << false
                                 << "" << "" << "" << "" << QByteArray();
    // A single line feed at the end does not close the head, even when all headers are complete.
    QTest::addRow("no blank line") << QByteArray("MOO/1 COMPLETE Success\nRequest-Id: 7\n") << false
                                   << "" << "" << "" << "" << QByteArray();
    QTest::addRow("two words only") << QByteArray("MOO/1 COMPLETE\n\n") << false << "" << "" << "" << "" << QByteArray();
    // The blank after COMPLETE leaves an empty third part, which is treated like a missing one.
    QTest::addRow("trailing blank is no third part") << QByteArray("MOO/1 COMPLETE \n\n") << false
                                                     << "" << "" << "" << "" << QByteArray();
    QTest::addRow("not MOO") << QByteArray("HTTP/1.1 200 OK\n\n") << false << "" << "" << "" << "" << QByteArray();
    // The byte 0xff cannot occur in UTF-8; the whole message is refused instead of getting a
    // replacement character in its name.
    QTest::addRow("head not UTF-8") << QByteArray("MOO/1 COMPLETE Succ\xff\n\n") << false << "" << "" << "" << "" << QByteArray();
    QTest::addRow("empty") << QByteArray() << false << "" << "" << "" << "" << QByteArray();
    // The head does end here, but its first line is empty and has none of the three parts.
    QTest::addRow("only blank line") << QByteArray("\n\n") << false << "" << "" << "" << "" << QByteArray();
}

void MooMessageTest::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parsed);
    const auto m = MooMessage::parse(bytes);
    // This comparison has to come first: past the return below, m is dereferenced without another
    // check.
    QCOMPARE(m.has_value(), parsed);
    if (!parsed)
        return;
    QFETCH(QString, verb);
    QFETCH(QString, service);
    QFETCH(QString, name);
    QFETCH(QString, requestId);
    QFETCH(QByteArray, body);
    QCOMPARE(m->verb, verb);
    QCOMPARE(m->service, service);
    QCOMPARE(m->name, name);
    QCOMPARE(m->requestId, requestId);
    // An empty column means no body. An empty object is no clash, since it is written as "{}" and
    // not as an empty string.
    QCOMPARE(m->body.has_value(), !body.isEmpty());
    if (m->body)
        QCOMPARE(QJsonDocument(*m->body).toJson(QJsonDocument::Compact), body);
}

// hasBody is a column of its own because an empty QJsonObject cannot show whether a body was left
// out or is just empty.
void MooMessageTest::encode_data()
{
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<bool>("hasBody");
    QTest::addColumn<QByteArray>("wire");

    QTest::addRow("request without body") << "MOO/1 REQUEST com.roonlabs.registry:1/info" << "0" << QJsonObject() << false
                                          << QByteArray("MOO/1 REQUEST com.roonlabs.registry:1/info\nRequest-Id: 0\n\n");
    // The length counts the compact JSON: {"subscription_key":0} is 22 bytes. The expected bytes
    // also fix the order of the headers.
    QTest::addRow("subscription body") << "MOO/1 REQUEST com.roonlabs.transport:2/subscribe_zones" << "3"
                                       << QJsonObject{{"subscription_key", 0}} << true
                                       << QByteArray("MOO/1 REQUEST com.roonlabs.transport:2/subscribe_zones\nRequest-Id: 3\n"
                                                     "Content-Length: 22\nContent-Type: application/json\n\n{\"subscription_key\":0}");
    // The length is in bytes, not characters: {"m":"Kü"} has 10 characters, but ü takes two bytes
    // in UTF-8, which makes 11.
    QTest::addRow("answer with UTF-8 body") << "MOO/1 CONTINUE Subscribed" << "12" << QJsonObject{{"m", "Kü"}} << true
                                            << QByteArray("MOO/1 CONTINUE Subscribed\nRequest-Id: 12\nContent-Length: 11\n"
                                                          "Content-Type: application/json\n\n{\"m\":\"K\xc3\xbc\"}");
}

void MooMessageTest::encode()
{
    QFETCH(QString, firstLine);
    QFETCH(QString, id);
    QFETCH(QJsonObject, body);
    QFETCH(bool, hasBody);
    QFETCH(QByteArray, wire);
    const QByteArray bytes = MooMessage::encode(firstLine, id, hasBody ? std::optional<QJsonObject>(body) : std::nullopt);
    QCOMPARE(bytes, wire);
    // What we send, we read back the same way.
    const auto back = MooMessage::parse(bytes);
    // Stops the test before back is dereferenced if our own bytes could not be parsed.
    QVERIFY(back);
    QCOMPARE(back->requestId, id);
    QCOMPARE(back->body.has_value(), hasBody);
}

void MooMessageTest::requestsAreNumberedAndKeptWithoutSocket()
{
    MooChannel channel; // no sender: nothing goes out
    // Ids start at 0 and count up even when nothing can be sent. An empty handler is registered
    // too, as the hasHandler() checks below show.
    QCOMPARE(channel.request("a:1/x", std::nullopt, {}), 0);
    QCOMPARE(channel.request("a:1/y", QJsonObject{{"k", 1}}, {}), 1);
    QCOMPARE(channel.nextRequestId(), 2);
    QVERIFY(channel.hasHandler(0) && channel.hasHandler(1));

    QList<QByteArray> sent;
    channel.setSender([&](const QByteArray &b) { sent.append(b); return true; });
    // reset() forgets the open requests and starts the numbering at 0 again, but keeps the sender:
    // the request below still goes out through the one set before it.
    channel.reset();
    QCOMPARE(channel.openRequests(), 0);
    QCOMPARE(channel.request("com.roonlabs.registry:1/info", std::nullopt, {}), 0);
    QCOMPARE(sent, QList<QByteArray>{"MOO/1 REQUEST com.roonlabs.registry:1/info\nRequest-Id: 0\n\n"});
}

// Answers find their handler by Request-Id alone. One open request gets two valid answers and then
// four messages that must not reach it.
void MooMessageTest::routing()
{
    MooChannel channel;
    QStringList seen;
    const qint64 id = channel.request("t:2/subscribe_zones", std::nullopt,
                                      [&](const QString &verb, const QString &name, const std::optional<QJsonObject> &body) {
                                          // Notes verb, name and whether a body came, so that one
                                          // list shows both what arrived and in which order.
                                          seen.append(verb + QLatin1Char(' ') + name + (body ? QStringLiteral(" +body") : QString()));
                                      });
    // Ends with one line feed, so a message can add further headers or close the head with a
    // second one.
    const QByteArray prefix = "Request-Id: " + QByteArray::number(id) + "\n";
    channel.handleMessage("MOO/1 CONTINUE Subscribed\n" + prefix + "Content-Length: 2\nContent-Type: application/json\n\n{}");
    channel.handleMessage("MOO/1 CONTINUE Changed\n" + prefix + "\n");
    // CONTINUE leaves the request open, unlike COMPLETE.
    QVERIFY(channel.hasHandler(id));
    channel.handleMessage("MOO/1 CONTINUE Changed\nRequest-Id: 99\n\n");     // unknown id
    // The open request has id 0, which is also what Qt's number conversions return on failure. A
    // channel that ignored the failure would deliver this message to it; the same goes for the
    // missing id below.
    channel.handleMessage("MOO/1 CONTINUE Changed\nRequest-Id: x0\n\n");     // not a number
    channel.handleMessage("MOO/1 CONTINUE Changed\n\n");                     // no id
    channel.handleMessage("MOO/1 CONTINUE Changed\r\n" + prefix + "\r\n");   // CR LF: dropped whole
    QCOMPARE(seen, (QStringList{"CONTINUE Subscribed +body", "CONTINUE Changed"}));
}

// The handler has to be gone from the channel before it is called, so that it can send new
// requests and a repeated answer finds nobody.
void MooMessageTest::completeRemovesHandlerBeforeItRuns()
{
    MooChannel channel;
    int calls = 0;
    bool registeredDuringCall = true;
    // Declared ahead of the request because the handler captures it by reference. It holds the
    // real id by the time handleMessage() calls the handler.
    qint64 id = -1;
    id = channel.request("r:1/register", std::nullopt, [&](const QString &, const QString &, const std::optional<QJsonObject> &) {
        ++calls;
        registeredDuringCall = channel.hasHandler(id);
        channel.request("t:2/subscribe_zones", std::nullopt, {}); // a handler may send more
    });
    channel.handleMessage("MOO/1 COMPLETE Registered\nRequest-Id: 0\n\n");
    // The same answer again: calls must stay at 1.
    channel.handleMessage("MOO/1 COMPLETE Registered\nRequest-Id: 0\n\n");
    QCOMPARE(calls, 1);
    QVERIFY(!registeredDuringCall);
    // The request sent from inside the handler got id 1 and is still open after the first one was
    // removed.
    QVERIFY(channel.hasHandler(1));
}

// Both sides number their own requests, so the Core's id 0 can equal one of ours. The verb
// decides: a REQUEST goes to the request handler and leaves our request 0 open.
void MooMessageTest::coreRequestsGoToTheRequestHandler()
{
    MooChannel channel;
    QList<MooMessage> requests;
    channel.setRequestHandler([&](const MooMessage &m) { requests.append(m); });
    // QFAIL returns only from the lambda, but it marks the test as failed all the same.
    channel.request("a:1/x", std::nullopt, [](auto &&...) { QFAIL("a request is no answer"); });
    channel.handleMessage("MOO/1 REQUEST com.roonlabs.ping:1/ping\nRequest-Id: 0\n\n");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().name, QStringLiteral("ping"));
    QVERIFY(channel.hasHandler(0));
}

void MooMessageTest::oneAnswerRequests_data()
{
    // What the Core does with a one-answer request, sent at 0 s with a deadline at
    // 30 s; the table is checked at "checkAt" seconds. A subscription beside it
    // must stay whatever happens.
    QTest::addColumn<QByteArray>("answer"); // first line, or empty for none
    QTest::addColumn<double>("checkAt");
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("stillOpen");
    QTest::addRow("completed") << QByteArray("MOO/1 COMPLETE Success") << 1.0 << 1 << false;
    // For a one-answer request even a CONTINUE is final, while the subscription stays open after
    // one.
    QTest::addRow("continued") << QByteArray("MOO/1 CONTINUE Changed") << 1.0 << 1 << false;
    // Exactly at the deadline the request is still open; it expires only after it.
    QTest::addRow("no answer, before the deadline") << QByteArray() << 30.0 << 0 << true;
    // Expiry drops the request silently: stillOpen is false, yet its handler was never called.
    QTest::addRow("no answer, past the deadline") << QByteArray() << 31.0 << 0 << false;
}

void MooMessageTest::oneAnswerRequests()
{
    QFETCH(QByteArray, answer);
    QFETCH(double, checkAt);
    QFETCH(int, calls);
    QFETCH(bool, stillOpen);

    ManualClock clock;
    const QDateTime sent = clock.now();
    MooChannel channel;
    int subscriptionCalls = 0;
    // Has no deadline, so expire() must leave it alone however far the clock moves.
    const qint64 subscription = channel.request("t:2/subscribe_zones", std::nullopt, [&](auto &&...) { ++subscriptionCalls; });
    int onceCalls = 0;
    const qint64 once = channel.requestOnce("t:2/control", std::nullopt, [&](auto &&...) { ++onceCalls; }, sent.addSecs(30));
    if (!answer.isEmpty()) {
        channel.handleMessage(answer + "\nRequest-Id: " + QByteArray::number(once) + "\n\n");
        channel.handleMessage(answer + "\nRequest-Id: " + QByteArray::number(once) + "\n\n"); // a second goes nowhere
    }
    // Shows that the subscription still gets its answers after the other request was closed; it
    // must have been called exactly once at the end.
    channel.handleMessage("MOO/1 CONTINUE Changed\nRequest-Id: " + QByteArray::number(subscription) + "\n\n");
    clock.advance(checkAt);
    // The channel is told the time instead of asking for it, so moving the clock has no effect
    // until this call.
    channel.expire(clock.now());
    QCOMPARE(onceCalls, calls);
    QCOMPARE(channel.hasHandler(once), stillOpen);
    QVERIFY(channel.hasHandler(subscription));
    QCOMPARE(subscriptionCalls, 1);
}

QTEST_GUILESS_MAIN(MooMessageTest)
#include "tst_moomessage.moc"
