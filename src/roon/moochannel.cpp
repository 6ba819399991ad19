/*
 * Matches the answers on one MOO connection to the requests that caused them. request() and
 * requestOnce() both go through sendRequest(), which numbers the request and stores its handler in
 * m_handlers; handleMessage() looks the handler up again by the id in the answer. An entry leaves
 * the table with its last answer, at expire(), or when the table is cleared.
 */
#include "moochannel.h"

void MooChannel::reset()
{
    m_nextRequestId = 0;
    m_handlers.clear();
}

void MooChannel::send(const QString &firstLine, const QString &requestId, const std::optional<QJsonObject> &body)
{
    if (m_sender)
        m_sender(MooMessage::encode(firstLine, requestId, body));
}

qint64 MooChannel::request(const QString &path, const std::optional<QJsonObject> &body, ReplyHandler handler)
{
    return sendRequest(path, body, Pending{std::move(handler), std::nullopt});
}

qint64 MooChannel::requestOnce(const QString &path, const std::optional<QJsonObject> &body, ReplyHandler handler,
                               const QDateTime &deadline)
{
    return sendRequest(path, body, Pending{std::move(handler), deadline});
}

qint64 MooChannel::sendRequest(const QString &path, const std::optional<QJsonObject> &body, Pending pending)
{
    const qint64 id = m_nextRequestId++;
    // Stored before sending, so an answer that arrives during the send finds its handler. Without
    // a sender the entry is stored all the same.
    m_handlers.insert(id, std::move(pending));
    send(QStringLiteral("MOO/1 REQUEST ") + path, QString::number(id), body);
    return id;
}

void MooChannel::expire(const QDateTime &now)
{
    m_handlers.removeIf([&now](const QHash<qint64, Pending>::iterator it) {
        // Requests without a deadline are kept, and so is one whose deadline is exactly now.
        return it->deadline && *it->deadline < now;
    });
}

void MooChannel::handleMessage(const QByteArray &bytes)
{
    const auto message = MooMessage::parse(bytes);
    if (!message)
        return;
    if (message->verb == QLatin1String("REQUEST")) {
        if (m_requestHandler)
            m_requestHandler(*message);
        return;
    }
    // Only plain decimal ids name one of our requests.
    const QString &text = message->requestId;
    // toLongLong() would also take signs and spaces, such as "+5", hence the check of each
    // character.
    if (text.isEmpty())
        return;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return;
    }
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // Digits alone can still be too large for 64 bits.
    if (!ok)
        return;
    const auto found = m_handlers.constFind(id);
    if (found == m_handlers.cend())
        return;
    // Copied before it runs: the handler may send requests or clear the table.
    const ReplyHandler handler = found->handler;
    // Other verbs leave a plain request open for further answers. Removal comes before the call,
    // so the handler sees its request as closed.
    if (message->verb == QLatin1String("COMPLETE") || found->deadline)
        m_handlers.remove(id);
    if (handler)
        handler(message->verb, message->name, message->body);
}
