#pragma once

#include <QHash>
#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <functional>

class QLocalSocket;

// The local socket through which a shell talks to the running instance, for
// the same user only. One request per connection, a JSON object on one line
// ({"command": …}); the answer is JSON lines, {"print": text} for each line
// to show and {"exit": code} at the end.
class ControlServer : public QObject {
    Q_OBJECT
public:
    using Print = std::function<void(const QString &line)>;
    using Finish = std::function<void(int exitCode)>;
    // context lives as long as the asking connection.
    using Handler = std::function<void(const QJsonObject &request, QObject *context, Print print, Finish finish)>;

    enum class Start { Listening, AlreadyRunning, Failed };

    static constexpr qint64 maxRequestBytes = 64 * 1024;
    static constexpr int requestTimeoutMs = 10000;

    // $XDG_RUNTIME_DIR/Lumasong
    static QString defaultDirectory();
    static QString socketPath(const QString &directory);

    explicit ControlServer(QString directory, QObject *parent = nullptr);

    Start listen();
    QString errorString() const { return m_error; }
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    void addCommand(const QString &name, Handler handler);

private:
    bool prepareDirectory();
    void onConnection();
    void onRequest(QLocalSocket *socket, const QByteArray &line);

    QString m_directory;
    QLocalServer m_server;
    QHash<QString, Handler> m_handlers;
    QString m_error;
    int m_requestTimeoutMs = requestTimeoutMs;
};
