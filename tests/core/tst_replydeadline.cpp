// ReplyDeadline against an HTTP server on 127.0.0.1 that answers at once or
// trickles its answer a byte at a time.

#include "peers/fakeplexserver.h"
#include "replydeadline.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

class ReplyDeadlineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void endsAnAnswerThatKeepsTrickling();
    void leavesAnAnswerInTimeAlone();

private:
    std::unique_ptr<QNetworkReply> get(int deadlineMs);

    QNetworkAccessManager m_network;
    FakePlexServer m_server;
};

void ReplyDeadlineTest::init()
{
    QVERIFY(m_server.port() != 0 || m_server.listen());
}

std::unique_ptr<QNetworkReply> ReplyDeadlineTest::get(int deadlineMs)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://") + m_server.address() + QStringLiteral("/")));
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    ReplyDeadline::arm(reply.get(), deadlineMs);
    return reply;
}

void ReplyDeadlineTest::endsAnAnswerThatKeepsTrickling()
{
    // A byte every 20 ms for a minute: never silent, never done.
    m_server.setAnswer(200, QByteArray(3000, 'x'), "text/plain");
    m_server.setMode(FakePlexServer::Mode::Trickle);
    m_server.setTrickleInterval(20);
    std::unique_ptr<QNetworkReply> reply = get(300);
    QSignalSpy progress(reply.get(), &QNetworkReply::downloadProgress);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QVERIFY(ReplyDeadline::passed(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(!progress.isEmpty()); // bytes did arrive before the end
}

void ReplyDeadlineTest::leavesAnAnswerInTimeAlone()
{
    m_server.setAnswer(200, "done", "text/plain");
    std::unique_ptr<QNetworkReply> reply = get(200);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("done"));

    // Past the deadline, the finished reply is still untouched; and one that
    // is gone by then takes its deadline with it.
    std::unique_ptr<QNetworkReply> gone = get(200);
    QSignalSpy goneFinished(gone.get(), &QNetworkReply::finished);
    QVERIFY(goneFinished.wait(10000));
    gone.reset();
    bool later = false;
    QTimer::singleShot(400, this, [&] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, 10000);
    QVERIFY(!ReplyDeadline::passed(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
}

QTEST_GUILESS_MAIN(ReplyDeadlineTest)
#include "tst_replydeadline.moc"
