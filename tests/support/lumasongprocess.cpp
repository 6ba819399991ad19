/*
 * Runs the lumasong binary as a child process inside a temporary folder tree and talks plain HTTP
 * to it over loopback. The constructor prepares the folders and the environment, setSetting()
 * fills the settings file, and start() launches the child and polls it with get(). A request
 * passes from get() through raw() to parseAnswer() and uses the port that setSetting() last
 * recorded, so a port must be set, by start() or by the test, before the first request.
 */
#include "lumasongprocess.h"

#include "stopprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

LumasongProcess::LumasongProcess()
    : m_env(QProcessEnvironment::systemEnvironment())
{
    QDir().mkpath(configHome() + QStringLiteral("/Lumasong"));
    QDir().mkpath(dataHome() + QStringLiteral("/Lumasong"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/runtime"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/runtime"));
    // Code that falls back to the home folder also lands in the temporary tree.
    m_env.insert(QStringLiteral("HOME"), m_dir.path());
    // No system bus (so no Avahi advertising beyond the test) and no display.
    m_env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/lumasong-test-bus"));
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/lumasong-test-session"));
    m_env.remove(QStringLiteral("DISPLAY"));
    m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The update feed points at a closed loopback port: no test reaches the built-in one.
    setSetting(QStringLiteral("updateFeedURL"), QStringLiteral("http://127.0.0.1:9/lumasong-test-appcast.xml"));
}

LumasongProcess::~LumasongProcess()
{
    // The child ends here, before the members go and m_dir removes the folders it works in.
    stop();
}

QString LumasongProcess::configFile() const
{
    return configHome() + QStringLiteral("/Lumasong/Lumasong.conf");
}

QString LumasongProcess::dataDir() const
{
    return dataHome() + QStringLiteral("/Lumasong");
}

void LumasongProcess::setSetting(const QString &key, const QVariant &value)
{
    QSettings settings(configFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    // raw() and get() connect to the port noted here, and m_portSet keeps start() from choosing
    // another.
    if (key == QLatin1String("port")) {
        m_port = quint16(value.toInt());
        m_portSet = true;
    }
}

quint16 LumasongProcess::freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, which frees the number for the
    // child to bind.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool LumasongProcess::start(int timeoutMs)
{
    if (!m_portSet)
        setSetting(QStringLiteral("port"), freePort());
    // The app checks for display firmware at start: never on the real website.
    for (const QString &key : {QStringLiteral("firmwareManifestURL"), QStringLiteral("firmwareManifestURL.oled")}) {
        // A key the test has already set is kept, so a test can name its own manifest server.
        if (!QSettings(configFile(), QSettings::IniFormat).contains(key))
            setSetting(key, QStringLiteral("http://127.0.0.1:1/latest.json"));
    }
    // The environment is handed over here, so changes made through environment() count only before
    // start().
    m_process.setProcessEnvironment(m_env);
    m_process.start(QStringLiteral(LUMASONG_BINARY), m_arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (m_process.state() != QProcess::Running)
            return false;
        // A refused connection gives an empty answer and so status 0, which leads to another try
        // after 50 ms.
        if (get(QStringLiteral("/health")).status == 200)
            return true;
        QThread::msleep(50);
    }
    return false;
}

void LumasongProcess::stop()
{
    stopProcess(m_process, 10000);
}

QByteArray LumasongProcess::raw(const QByteArray &request, int timeoutMs) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(timeoutMs);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Waiting in slices of 100 ms lets the loop notice a closed connection. If the server
        // keeps it open, whatever has come by timeoutMs is returned.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer;
}

HttpResult LumasongProcess::parseAnswer(const QByteArray &raw)
{
    HttpResult result;
    result.raw = raw;
    // Without the blank line that ends the headers, status stays 0 and only raw is filled.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return result;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() takes off. "HTTP/1.1 200 OK"
    // then gives "200" as its second word.
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    result.status = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            result.headers.insert(QString::fromUtf8(lines.at(i).left(colon)).toLower(),
                                  QString::fromUtf8(lines.at(i).mid(colon + 1).trimmed()));
    }
    result.body = raw.mid(end + 4);
    return result;
}

HttpResult LumasongProcess::get(const QString &target, const QByteArray &extraHeaders) const
{
    // The final "\r\n" is the blank line that ends the request, so extraHeaders must end each of
    // its lines with "\r\n".
    const QByteArray request = "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
        + "\r\n" + extraHeaders + "\r\n";
    return parseAnswer(raw(request));
}
