#pragma once

// A small HTTP/1.1 peer on a loopback address, standing in for a display's
// web server or for the firmware website. It records every request, head and
// body, and answers each path as it is told: with a status and body, not at
// all, with a body that never ends, or with half a body and then silence.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

class FakeHttpPeer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Answer,  // status and body, then close
        Silent,  // reads the request and never answers
        Endless, // status 200 without a length, then bytes until the client goes
        Stall,   // status 200 with a length, half the body, then nothing
    };
    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };

    explicit FakeHttpPeer(QObject *parent = nullptr);
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" + path
    QString url(const QString &path) const;

    // Paths not set answer 404.
    void answer(const QByteArray &path, int status, const QByteArray &body = {});
    void setMode(const QByteArray &path, Mode mode);

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QByteArray &path) const;

Q_SIGNALS:
    void received(const QByteArray &path);

private:
    struct Route {
        Mode mode = Mode::Answer;
        int status = 404;
        QByteArray body;
    };
    void onConnection();
    void onData(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Route &route);

    QTcpServer m_server;
    QMap<QByteArray, Route> m_routes;
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};
