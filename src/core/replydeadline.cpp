#include "replydeadline.h"

#include <QNetworkReply>
#include <QTimer>

namespace {
const char passedProperty[] = "lumasongDeadlinePassed";
}

void ReplyDeadline::arm(QNetworkReply *reply, int ms)
{
    // The reply is the timer's context: once it is deleted, nothing fires.
    QTimer::singleShot(ms, reply, [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty(passedProperty, true);
        reply->abort();
    });
}

bool ReplyDeadline::passed(const QNetworkReply *reply)
{
    return reply->property(passedProperty).toBool();
}
