#pragma once

// The request head a test HTTP peer reads from a connection.

#include <QByteArray>
#include <QMap>
#include <QTcpSocket>
#include <QVariant>
#include <optional>

struct PeerRequest {
    QByteArray method;
    QByteArray target;
    QMap<QByteArray, QByteArray> headers; // names lower-cased

    // The target without its query.
    QByteArray path() const { return target.split('?').first(); }
};

// Gathers the head arriving on the socket and gives it once it is complete,
// once per socket; anything read after that is dropped.
inline std::optional<PeerRequest> takeRequestHead(QTcpSocket *socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return std::nullopt;
    }
    const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    socket->setProperty("answered", true);

    PeerRequest request;
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    return request;
}
