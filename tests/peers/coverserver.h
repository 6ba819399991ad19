#pragma once

// An HTTP server for cover pictures on 127.0.0.1 (port 0): each path answers
// as the test sets it, whole, streamed without a length, a byte at a time, or
// not at all. Every request head is recorded.

#include "peerrequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class CoverServer : public QObject {
    Q_OBJECT
public:
    struct Route {
        enum class Kind {
            Whole,   // status, headers and body with its length
            Endless, // 200 without a length, the body, then streamBytes of filler as the peer takes it, then close
            Trickle, // 200 with the body's length, one byte every 50 ms
            Silent,  // reads the request, never answers
        };
        int status = 200;
        QByteArray body;
        QByteArray contentType = "image/png";
        QByteArray extraHeaders; // whole lines, each ending in "\r\n"
        Kind kind = Kind::Whole;
        qint64 streamBytes = 0;

        static Route answer(int status, const QByteArray &body, const QByteArray &contentType = "image/png",
                            const QByteArray &extraHeaders = {})
        {
            return Route{status, body, contentType, extraHeaders, Kind::Whole, 0};
        }
        static Route endless(qint64 bytes, const QByteArray &start = {})
        {
            return Route{200, start, "image/png", {}, Kind::Endless, bytes};
        }
        static Route trickle(const QByteArray &body) { return Route{200, body, "image/png", {}, Kind::Trickle, 0}; }
        static Route silent() { return Route{200, {}, "image/png", {}, Kind::Silent, 0}; }
    };
    using Request = PeerRequest;

    explicit CoverServer(QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path) const;

    // Paths are matched without their query; an unknown path answers 404.
    void setRoute(const QByteArray &path, const Route &route) { m_routes.insert(path, route); }
    void setPicture(const QByteArray &path, const QByteArray &body) { setRoute(path, Route::answer(200, body)); }

    QList<Request> requests() const { return m_requests; }
    // Bytes of endless bodies the peers have taken so far.
    qint64 streamed() const { return m_streamed; }
    int requestsFor(const QByteArray &path) const;

Q_SIGNALS:
    void requestReceived(const QByteArray &target);

private:
    void onConnection();
    void answer(class QTcpSocket *socket, const Route &route);

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QList<Request> m_requests;
    qint64 m_streamed = 0;
};
