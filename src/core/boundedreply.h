#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkReply;

// Watches one network reply with an overall deadline and a limit on the body
// it keeps, so that a stalled or endless peer cannot hold memory or time.
class BoundedReply : public QObject {
    Q_OBJECT
public:
    enum class Overflow {
        Fail,     // a body over the limit is an unusable answer
        Truncate, // only the first bytes matter; the rest is dropped as it comes
    };
    struct Result {
        int status = 0;              // HTTP status; 0 when there was no HTTP answer
        QByteArray body;
        bool transportError = false; // no HTTP answer: refused, unreachable, timed out…
        QString errorText;           // the description of the transport error
        bool tooLarge = false;       // Overflow::Fail and the body passed the limit
    };
    using Done = std::function<void(const Result &)>;

    // The description given when the deadline ends a transfer.
    static QString timedOutText(int deadlineMs)
    {
        return QStringLiteral("timed out after %1 seconds").arg(deadlineMs / 1000);
    }

    // Takes the reply over; done runs once, on the reply's thread, unless
    // context is gone by then.
    static void watch(QNetworkReply *reply, qint64 maxBytes, Overflow overflow, int deadlineMs, QObject *context,
                      Done done);

private:
    BoundedReply(QNetworkReply *reply, qint64 maxBytes, Overflow overflow, int deadlineMs, QObject *context, Done done);
    void readAvailable();
    void onMetaData();
    void onFinished();
    void finish();

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    Overflow m_overflow;
    int m_deadlineMs;
    QPointer<QObject> m_context;
    Done m_done;
    Result m_result;
    bool m_finished = false;
};
