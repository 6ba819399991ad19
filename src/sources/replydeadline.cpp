#include "replydeadline.h"

#include <QNetworkReply>
#include <QTimer>

void ReplyDeadline::arm(QNetworkReply *reply, int ms)
{
    // The reply is the timer's context, so the timer goes when the reply does.
    QTimer::singleShot(ms, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
}
