#pragma once

#include "moomessage.h"

#include <QDateTime>
#include <QHash>
#include <functional>

// The request bookkeeping of one MOO connection: numbering of outgoing
// requests, a reply handler per open request, and routing of received
// messages to those handlers or, for the Core's own requests, to one callback.
// It owns no socket: whatever sends the bytes is handed in.
class MooChannel {
public:
    using ReplyHandler = std::function<void(const QString &verb, const QString &name, const std::optional<QJsonObject> &body)>;
    // Sends one whole binary message; returns false when there is nothing to send on.
    using Sender = std::function<bool(const QByteArray &bytes)>;
    using RequestHandler = std::function<void(const MooMessage &request)>;

    void setSender(Sender sender) { m_sender = std::move(sender); }
    void setRequestHandler(RequestHandler handler) { m_requestHandler = std::move(handler); }

    // A new connection: ids start again at 0, open requests are forgotten.
    void reset();
    void clearHandlers() { m_handlers.clear(); }

    // Sends one message; dropped when there is no connection.
    void send(const QString &firstLine, const QString &requestId, const std::optional<QJsonObject> &body = std::nullopt);
    // Sends a request under the next id and keeps its handler until a COMPLETE
    // answer arrives (or the table is cleared). Returns the id.
    qint64 request(const QString &path, const std::optional<QJsonObject> &body, ReplyHandler handler);
    // A request that expects one answer: its handler goes with the first answer
    // of any kind, or at expire() once the deadline has passed without one.
    qint64 requestOnce(const QString &path, const std::optional<QJsonObject> &body, ReplyHandler handler,
                       const QDateTime &deadline);
    // Drops the handlers of one-answer requests whose deadline is before now.
    void expire(const QDateTime &now);
    // Parses and routes one received message.
    void handleMessage(const QByteArray &bytes);

    qint64 nextRequestId() const { return m_nextRequestId; }
    bool hasHandler(qint64 id) const { return m_handlers.contains(id); }
    qsizetype openRequests() const { return m_handlers.size(); }

private:
    struct Pending {
        ReplyHandler handler;
        std::optional<QDateTime> deadline; // one-answer requests only
    };
    qint64 sendRequest(const QString &path, const std::optional<QJsonObject> &body, Pending pending);

    qint64 m_nextRequestId = 0;
    QHash<qint64, Pending> m_handlers;
    Sender m_sender;
    RequestHandler m_requestHandler;
};
