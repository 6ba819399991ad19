#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// One MOO message as the Roon Core and its extensions exchange them over the
// WebSocket: a short text head and an optional JSON body.
struct MooMessage {
    QString verb;      // "REQUEST", "CONTINUE", "COMPLETE"
    QString service;   // requests only: the path before its first "/"
    QString name;      // requests: the method; answers: the rest of the first line
    QString requestId; // trimmed "Request-Id" value, empty when missing
    std::optional<QJsonObject> body;

    // The bytes of one received message, or none when the head is unusable.
    static std::optional<MooMessage> parse(const QByteArray &bytes);

    // The wire form: first line, Request-Id, and for a body Content-Length and
    // Content-Type, a blank line, then the compact JSON. Lines end in LF.
    static QByteArray encode(const QString &firstLine, const QString &requestId,
                             const std::optional<QJsonObject> &body = std::nullopt);
};
