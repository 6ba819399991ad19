#pragma once

// A fake Roon Core for tests: answers SOOD queries on UDP 9003, accepts an
// extension's WebSocket on /api and speaks MOO to it (registry info and
// register, zone subscription with scripted changes, transport requests
// recorded for assertions), and sends ping/status/pairing requests of its own.
// Its MOO parsing is written separately from the client's on purpose.

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <optional>

class FakeRoonCore : public QObject {
    Q_OBJECT
public:
    struct Message {
        QString firstLine; // e.g. "MOO/1 REQUEST com.roonlabs.transport:2/control"
        QString verb;
        QString path;      // requests: service/method; answers: the name
        QString requestId;
        std::optional<QJsonObject> body;
        QByteArray raw;
    };
    enum class RegisterMode { Accept, Refuse, Ignore };
    // How transport requests (control, seek, change_volume) are answered.
    enum class TransportAnswer { Complete, Continue, None };

    explicit FakeRoonCore(QObject *parent = nullptr);
    ~FakeRoonCore() override;

    QString coreId = QStringLiteral("fake-core-1");
    QString displayName = QStringLiteral("Fake Core");
    QString token = QStringLiteral("token-abc");
    RegisterMode registerMode = RegisterMode::Accept;
    // The tokens this Core has handed out, by extension_id: like a real Core it
    // keys an approval by the extension's id, so a register that brings the
    // token issued to its id is accepted at once, whatever name it gives.
    QMap<QString, QString> issuedTokens;
    QString refusal = QStringLiteral("NotAllowed");
    bool sendsInfoCoreId = true;
    TransportAnswer transportAnswer = TransportAnswer::Complete;
    QJsonArray zones;
    // Pictures of the image API ("GET /api/image/<key>?…" on the same port),
    // by image key; an unknown key answers 404.
    QMap<QString, QByteArray> images;
    // The targets of every image request, in order.
    QList<QByteArray> imageRequests;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    // Answers SOOD queries for this core on UDP 9003 (multicast group and broadcast).
    bool answerSood(const QString &replyAddress = QString());
    int soodQueries() const { return m_soodQueries; }

    bool hasClient() const { return m_client != nullptr; }
    bool isRegistered() const { return m_registered; }
    int connections() const { return m_connections; }
    // The register request's body as last received.
    QJsonObject lastRegisterBody() const { return m_registerBody; }
    // Sends the "Registered" answer to a register request left unanswered,
    // handing out the token issued to the extension (or `token` for a new one).
    void approve();

    // Sends a "Changed" message on the zone subscription.
    void pushChanged(const QJsonObject &body);
    // Sends a request of the Core's own (ping, status, pairing); returns its id.
    QString sendRequest(const QString &path, const std::optional<QJsonObject> &body = std::nullopt);
    // Sends raw bytes as one binary message.
    void sendRaw(const QByteArray &bytes);

    // Every request the extension sent, in order.
    QList<Message> requests() const { return m_requests; }
    QList<Message> requestsTo(const QString &path) const;
    // Every answer the extension sent to the Core's own requests.
    QList<Message> answers() const { return m_answers; }

    // Closes the extension's connection at once.
    void dropConnection();
    // Stops answering anything (requests stay recorded).
    void setSilent(bool silent) { m_silent = silent; }

    // A TCP relay in front of a core that can go quiet: once frozen it passes
    // nothing on in either direction while the connection stays open, like a
    // peer that vanished without closing. It counts the WebSocket pongs it
    // passes to the client, so a test can wait for ping round trips.
    class Relay : public QObject {
    public:
        explicit Relay(quint16 targetPort, QObject *parent = nullptr);
        quint16 port() const { return m_server.serverPort(); }
        void freeze() { m_frozen = true; }
        void thaw() { m_frozen = false; }
        int pongs() const { return m_pongs; }

    private:
        // The core's side of one connection: its handshake answer, then frames.
        struct FromCore {
            QByteArray pending;
            bool pastHandshake = false;
        };
        void countPongs(FromCore &stream, const QByteArray &bytes);

        QTcpServer m_server;
        quint16 m_target;
        bool m_frozen = false;
        int m_pongs = 0;
    };

    static std::optional<Message> parse(const QByteArray &bytes);
    static QByteArray encode(const QString &firstLine, const QString &requestId,
                             const std::optional<QJsonObject> &body = std::nullopt);

Q_SIGNALS:
    void clientConnected();
    void registered();
    void requestReceived(const QString &path);
    void answerReceived();

private:
    void onMessage(const QByteArray &bytes);
    void answer(const QString &firstLine, const QString &requestId, const std::optional<QJsonObject> &body = std::nullopt);
    void onSoodDatagrams();
    void onHttpConnection();
    void answerImage(QTcpSocket *socket, const QByteArray &target);

    // Takes the connections; hands WebSocket upgrades to m_server and answers
    // image requests itself, as one port of a real Core does.
    QTcpServer m_http;
    QWebSocketServer m_server;
    QPointer<QWebSocket> m_client;
    QUdpSocket m_sood;
    QString m_replyAddress;
    int m_soodQueries = 0;
    int m_connections = 0;
    bool m_registered = false;
    bool m_silent = false;
    QString m_pendingRegisterId;
    QString m_pendingExtensionId;
    QString m_zonesRequestId;
    QJsonObject m_registerBody;
    qint64 m_nextId = 1000;
    QList<Message> m_requests;
    QList<Message> m_answers;
};
