/*
 * Collects a network reply's body up to a limit and hands one result to a callback. The watcher is
 * a child of the reply and follows its signals: the headers can end a transfer early, arriving
 * bytes go into the result, and the finished signal settles status and errors. Each ending goes
 * through finish(), and m_finished keeps a later signal from delivering a second result.
 */
#include "boundedreply.h"

#include "replydeadline.h"

#include <QNetworkReply>

void BoundedReply::watch(QNetworkReply *reply, qint64 maxBytes, Overflow overflow, int deadlineMs, QObject *context,
                         Done done)
{
    // Owned by the reply, which it deletes when it is done.
    new BoundedReply(reply, maxBytes, overflow, deadlineMs, context, std::move(done));
}

BoundedReply::BoundedReply(QNetworkReply *reply, qint64 maxBytes, Overflow overflow, int deadlineMs, QObject *context,
                           Done done)
    : QObject(reply)
    , m_reply(reply)
    , m_maxBytes(maxBytes)
    , m_overflow(overflow)
    , m_deadlineMs(deadlineMs)
    , m_context(context)
    , m_done(std::move(done))
{
    ReplyDeadline::arm(reply, deadlineMs);
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedReply::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &BoundedReply::onFinished);
}

static int httpStatus(const QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

void BoundedReply::onMetaData()
{
    if (m_finished || m_overflow != Overflow::Fail)
        return;
    // A declared length over the limit needs no waiting for the bytes.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A length equal to the limit passes: with a limit of 100, 100 goes on and 101 fails.
    if (length.isValid() && length.toLongLong() > m_maxBytes) {
        m_result.status = httpStatus(m_reply);
        m_result.tooLarge = true;
        finish();
    }
}

void BoundedReply::readAvailable()
{
    if (m_finished)
        return;
    const qint64 room = m_maxBytes - m_result.body.size();
    // With a limit of 10 and 8 bytes held, 5 waiting bytes meet a room of 2; the 3 left over show
    // that the body is too long, while exactly 10 bytes pass.
    m_result.body += m_reply->read(qMax<qint64>(room, 0));
    if (m_reply->bytesAvailable() == 0)
        return;
    if (m_overflow == Overflow::Truncate) {
        // The rest is read and dropped; the deadline bounds how long that goes on.
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    m_result.status = httpStatus(m_reply);
    m_result.body.clear();
    m_result.tooLarge = true;
    finish();
}

void BoundedReply::onFinished()
{
    if (m_finished)
        return;
    // Tested first because the deadline's abort also arrives here as finished; the partial body is
    // dropped.
    if (ReplyDeadline::passed(m_reply)) {
        m_result = Result{};
        m_result.transportError = true;
        m_result.errorText = timedOutText(m_deadlineMs);
        return finish();
    }
    // Unread bytes may remain, and reading them can pass the limit and call finish() itself.
    readAvailable();
    if (m_finished)
        return;
    m_result.status = httpStatus(m_reply);
    // Qt reports an error for a 404 too; having a status, it stays an ordinary result with its
    // body.
    if (m_reply->error() != QNetworkReply::NoError && m_result.status == 0) {
        m_result.transportError = true;
        m_result.errorText = m_reply->errorString();
    }
    finish();
}

void BoundedReply::finish()
{
    // Set before abort(), which emits finished. Deleting the reply deletes this object as well, so
    // that is deferred until m_done has used m_result.
    m_finished = true;
    disconnect(m_reply, nullptr, this, nullptr);
    if (m_reply->isRunning())
        m_reply->abort();
    m_reply->deleteLater();
    if (m_context && m_done)
        m_done(m_result);
}
