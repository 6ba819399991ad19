#pragma once

class QNetworkReply;

// An overall time limit for one HTTP request, from the moment it is sent to
// its last byte. A transfer time-out only measures silence, so a server that
// trickles its answer a byte at a time would otherwise hold the request open
// for ever.
class ReplyDeadline {
public:
    // Aborts reply unless it has finished within ms milliseconds. The timer
    // lives with the reply and goes away with it.
    static void arm(QNetworkReply *reply, int ms);
    // Whether reply was aborted because its deadline passed.
    static bool passed(const QNetworkReply *reply);
};
