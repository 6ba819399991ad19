#pragma once

// A small web server on 127.0.0.1 (port 0) for update tests: it serves the
// answers it is given by path and records every path asked for.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

#include "testsigner.h"

class AppcastServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders;      // each ending in "\r\n"
        bool withContentLength = true; // else the end of the body is the end of the connection
        bool silent = false;           // reads the request, never answers
        int trickleMs = 0;             // when set, sends the answer one byte at a time, this far apart
    };

    explicit AppcastServer(QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const;

    void serve(const QString &path, const QByteArray &body) { serve(path, Answer{200, body, {}, true, false}); }
    void serve(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }
    void redirect(const QString &path, const QString &to);
    // Serves prefix/appcast.xml offering version, with release notes at
    // prefix/notes.html, a download page at prefix/download.html and one
    // package of each type given at packageUrl, with its two signatures.
    // Returns the feed's address.
    QString serveAppcast(const QString &prefix, const QString &version, const QString &packageUrl, qint64 length,
                         const QByteArray &signature, const QByteArray &releaseSignature, const QStringList &types);

    QStringList requests() const { return m_requests; }
    int requestsFor(const QString &path) const { return int(m_requests.count(path)); }

private:
    void onConnection();

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
};

// Counts the connections made to it. As the proxy for every address but
// loopback, it shows that no request tried to leave this computer, and keeps
// any that did from getting out.
class ConnectionTrap : public QObject {
    Q_OBJECT
public:
    explicit ConnectionTrap(QObject *parent = nullptr);
    // Installs the trap as the application's proxy for every non-loopback host.
    bool install();
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// What each networked update test starts with: the appcast server, the trap
// for everything else, and a release key pair of its own.
struct UpdateTestNetwork {
    AppcastServer server;
    ConnectionTrap trap;
    TestSigner signer;

    bool start() { return signer.isValid() && server.listen() && trap.install(); }
};
