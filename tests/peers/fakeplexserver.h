#pragma once

// A small Plex Media Server stand-in on 127.0.0.1 (port 0): it records every
// request head and answers with whatever it is told, or not at all.

#include "peerrequest.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class FakePlexServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Answer,  // status, headers and body below
        Silent,  // accepts, reads, never answers
        Garbage, // bytes that are not HTTP, then closes
        Trickle, // the head of the answer at once, then one body byte per trickle interval
    };
    using Request = PeerRequest;

    explicit FakePlexServer(QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:<port>", as a user would type it.
    QString address() const;

    void setMode(Mode mode) { m_mode = mode; }
    void setAnswer(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    void setExtraHeaders(const QByteArray &headers) { m_extraHeaders = headers; }
    void setTrickleInterval(int ms) { m_trickleMs = ms; }
    // A path (without its query) that answers on its own, in any mode, e.g. a thumb.
    void setPathAnswer(const QByteArray &path, int status, const QByteArray &body, const QByteArray &contentType);

    QList<Request> requests() const { return m_requests; }
    qsizetype requestCount() const { return m_requests.size(); }

Q_SIGNALS:
    void requestReceived();

private:
    void onConnection();
    QByteArray answerHead() const;
    void trickle(QTcpSocket *socket);

    QTcpServer m_server; // a child, so it moves along to another thread
    Mode m_mode = Mode::Answer;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_contentType = "application/json";
    QByteArray m_extraHeaders;
    int m_trickleMs = 2000;
    struct PathAnswer {
        int status;
        QByteArray body;
        QByteArray contentType;
    };
    QMap<QByteArray, PathAnswer> m_pathAnswers;
    QList<Request> m_requests;
};
