#pragma once

#include "feedserver.h"
#include "httplistener.h"
#include "httprequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QThread;

struct HttpAnswer {
    int status = 200;
    QString contentType;
    QByteArray body;
};

// The feed's HTTP/1.1 server: one request per connection, then close.
// Connections are accepted and their heads read on a network thread; the
// display callback, the handler and the framing of the answer run on the
// thread that owns this object (the main thread).
class HttpServer : public QObject, public FeedServer {
    Q_OBJECT
public:
    using Handler = std::function<HttpAnswer(const QString &path, const QMap<QString, QString> &query,
                                             const QString &host)>;
    using DisplayCallback = std::function<void(const QString &header, const QString &clientAddress)>;
    using Limits = HttpLimits;

    HttpServer(quint16 port, Handler handler, DisplayCallback onDisplay = {}, StateCallback onStateChange = {},
               QObject *parent = nullptr);
    ~HttpServer() override;

    void setLimits(const Limits &limits) { m_limits = limits; }
    void start() override;
    void cancel() override;

    quint16 port() const { return m_port; }
    // The port actually bound (differs from port() only when that is 0).
    quint16 boundPort() const { return m_boundPort; }

    static QString reasonPhrase(int status);
    // Head and, unless headOnly, body of an answer.
    static QByteArray frame(const HttpAnswer &answer, bool headOnly);

Q_SIGNALS:
    void stateChanged(bool ok, const QString &message);

private:
    void reportState(bool ok, const QString &message, quint16 boundPort);
    void answer(quint64 connection, const HttpRequest &request, const std::optional<QString> &clientAddress);

    quint16 m_port;
    quint16 m_boundPort = 0;
    Handler m_handler;
    DisplayCallback m_onDisplay;
    StateCallback m_onStateChange;
    Limits m_limits;
    QThread *m_thread = nullptr;
    HttpListener *m_listener = nullptr;
};
