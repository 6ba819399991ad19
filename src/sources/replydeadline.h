#pragma once

class QNetworkReply;

// An overall time limit for one HTTP exchange. Qt's transfer time-out only
// counts silence, so a peer that trickles bytes would never hit it; this
// aborts the reply once the whole exchange has taken longer than ms.
namespace ReplyDeadline {
void arm(QNetworkReply *reply, int ms);
}
