#pragma once

// Starts the built lumasong binary headless with its own temporary XDG
// folders on a free loopback port, and talks HTTP to it.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

struct HttpResult {
    int status = 0; // 0: no answer
    QMap<QString, QString> headers; // names lower-cased
    QByteArray body;
    QByteArray raw;
};

class LumasongProcess {
public:
    LumasongProcess();
    ~LumasongProcess();

    QString configFile() const;  // $XDG_CONFIG_HOME/Lumasong/Lumasong.conf
    QString dataDir() const;     // $XDG_DATA_HOME/Lumasong
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    // Written to the settings file before start.
    void setSetting(const QString &key, const QVariant &value);
    QProcessEnvironment &environment() { return m_env; }
    // Keeps what the app writes to standard error for errors() instead of passing it on.
    void captureErrors() { m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel); }
    QByteArray errors() { return m_errors += m_process.readAllStandardError(); }

    // Picks a free port unless "port" was set, starts, and waits until "/health" answers.
    bool start(int timeoutMs = 15000);
    void stop();
    quint16 port() const { return m_port; }
    QProcess &process() { return m_process; }

    HttpResult get(const QString &target, const QByteArray &extraHeaders = {}) const;
    // Sends bytes as they are and reads until the server closes.
    QByteArray raw(const QByteArray &request, int timeoutMs = 5000) const;

    static HttpResult parseAnswer(const QByteArray &raw);
    static quint16 freePort();

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_process;
    QByteArray m_errors;
    quint16 m_port = 0;
    bool m_portSet = false;
};
