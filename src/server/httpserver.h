#pragma once

#include "feedserver.h"
#include "httplistener.h"
#include "httprequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

struct HttpAnswer {
    int status = 200;
    QString contentType;
    QByteArray body;
    // Sent with "Access-Control-Allow-Origin: *", so pages of any site may read it.
    bool anyOrigin = true;
};

// The feed's HTTP/1.1 server: one request per connection, then close.
// A request line that is not HTTP is answered 400, a method other than GET
// and HEAD 405; a gate may refuse a request before anything else sees it.
// Connections are accepted and their heads read on a network thread; the
// display callback, the handler and the framing of the answer run on the
// thread that owns this object (the main thread). A taker may keep a request
// open past the handler (long polls, event streams) and answer it later.
class HttpServer : public QObject, public FeedServer {
    Q_OBJECT
public:
    using Handler = std::function<HttpAnswer(const QString &path, const QMap<QString, QString> &query,
                                             const QString &host)>;
    using DisplayCallback = std::function<void(const QString &header, const QString &clientAddress)>;
    // Offered every GET and HEAD request before the handler; true when it took
    // the request, which it then ends with finish(), or holds and streams to.
    using Taker = std::function<bool(quint64 connection, const HttpRequest &request, bool headOnly)>;
    using Limits = HttpLimits;
    // Asked before the taker and the handler; an answer refuses the request with it.
    using Gate = std::function<std::optional<HttpAnswer>(const HttpRequest &request)>;

    HttpServer(quint16 port, Handler handler, DisplayCallback onDisplay = {}, StateCallback onStateChange = {},
               QObject *parent = nullptr);
    ~HttpServer() override;

    void setLimits(const Limits &limits) { m_limits = limits; }
    void setTaker(Taker taker) { m_taker = std::move(taker); }
    void setGate(Gate gate) { m_gate = std::move(gate); }
    // The one address to listen on; empty (the default) for every address.
    void setListenAddress(const QString &address) { m_listenAddress = address; }
    void start() override;
    void cancel() override;

    quint16 port() const { return m_port; }
    // The port actually bound (differs from port() only when that is 0).
    quint16 boundPort() const { return m_boundPort; }

    static QString reasonPhrase(int status);
    // Head and, unless headOnly, body of an answer. extraHeaders are whole
    // header lines, each ended by CR LF, put before the last one.
    static QByteArray frame(const HttpAnswer &answer, bool headOnly, const QByteArray &extraHeaders = {});
    // The head of an answer whose body runs until the connection closes.
    static QByteArray streamHead(const QString &contentType);

    // For taken requests. finish() sends the answer and closes; hold() keeps
    // the connection open with no answer time-out; stream() sends more bytes
    // on a held connection. A connection that ends without finish() is
    // reported by dropped(); calls for it after that are ignored.
    void finish(quint64 connection, const HttpAnswer &answer, bool headOnly, const QByteArray &extraHeaders = {});
    // Sends bytes already framed, then closes.
    void finish(quint64 connection, const QByteArray &bytes);
    void hold(quint64 connection);
    void stream(quint64 connection, const QByteArray &bytes);
    // Closes a held connection once what was streamed to it has gone out.
    void close(quint64 connection);

Q_SIGNALS:
    void stateChanged(bool ok, const QString &message);
    void dropped(quint64 connection);

private:
    struct Incoming {
        quint64 connection = 0;
        HttpRequest request;
        std::optional<QString> clientAddress;
    };
    void reportState(bool ok, const QString &message, quint16 boundPort);
    // Requests and answers cross between the threads in batches: a side
    // posts one event when its queue turns non-empty, and the other takes
    // everything queued by then.
    void receive(quint64 connection, const HttpRequest &request, const std::optional<QString> &clientAddress);
    void takeIncoming();
    void post(HttpOutgoing outgoing);
    void takeOutgoing();
    void answer(quint64 connection, const HttpRequest &request, const std::optional<QString> &clientAddress);
    // frame(), reusing the last bytes when the answer is the same shared body again.
    QByteArray framed(const HttpAnswer &answer, bool headOnly);

    quint16 m_port;
    quint16 m_boundPort = 0;
    Handler m_handler;
    DisplayCallback m_onDisplay;
    Taker m_taker;
    Gate m_gate;
    QString m_listenAddress;
    StateCallback m_onStateChange;
    Limits m_limits;
    QThread *m_thread = nullptr;
    HttpListener *m_listener = nullptr;
    struct LastFrame {
        QByteArray body;
        int status = 0;
        QString contentType;
        bool headOnly = false;
        bool anyOrigin = true;
        QByteArray bytes;
    };
    LastFrame m_lastFrame;
    std::mutex m_incomingLock;
    std::vector<Incoming> m_incoming;      // filled on the network thread
    std::vector<Incoming> m_incomingTaken; // being answered here; its storage is reused
    std::mutex m_outgoingLock;
    std::vector<HttpOutgoing> m_outgoing;      // filled here
    std::vector<HttpOutgoing> m_outgoingTaken; // on the network thread
};
