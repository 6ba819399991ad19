#pragma once

#include "clock.h"
#include "moochannel.h"
#include "roonsource.h"
#include "roonzones.h"
#include "sood.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include <QWebSocket>

class Settings;

// The application's Roon extension: finds a Core (by the configured address or
// by SOOD discovery), holds one WebSocket session to it, registers, keeps the
// token the Core hands out, answers the Core's ping/status/pairing requests,
// follows the zones and sends transport commands. Main thread only.
class RoonClient : public QObject, public RoonSource {
    Q_OBJECT
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)

public:
    using Discoverer = std::function<QList<Sood::Core>(double seconds)>;
    // Returns the feed's "host:port" as displays reach it.
    using FeedAddress = std::function<QString()>;

    static constexpr int pingIntervalMs = 10000;
    static constexpr double reconnectSeconds = 3.0;
    static constexpr int defaultCorePort = 9330;
    static constexpr qint64 maxMessageBytes = 16 * 1024 * 1024;
    // How long a transport command's answer is waited for before its handler goes.
    static constexpr double commandAnswerSeconds = 30.0;

    // settings keeps the Cores' tokens and the paired core; dataDir is the
    // application's data folder, where "roon/config.json" may be imported from.
    RoonClient(Settings &settings, const QString &dataDir, const Clock &clock, QObject *parent = nullptr);
    ~RoonClient() override;

    // RoonSource
    void start(const QString &preferredZone, const QString &manualCore) override;
    void stop() override;
    void setPreferredZone(const QString &zone) override { m_zones.setPreferredZone(zone); }
    void setPausedTimeout(double seconds) override { m_zones.setPausedTimeout(seconds); }
    void setOnChange(std::function<void()> onChange) override { m_onChange = std::move(onChange); }
    Track track(const std::optional<QString> &zoneName) const override;
    QStringList zoneNames() const override { return m_zones.zoneNames(); }
    QList<QPair<QString, QString>> zoneList() const override { return m_zones.zoneList(); }
    std::optional<QString> control(const std::optional<QString> &zoneName, const QString &action,
                                   std::optional<int> value) override;

    // One connection attempt: the manual core, or a discovery pass.
    void connectToCore();
    // Opens the WebSocket to host:port and asks the Core who it is.
    void open(const QString &host, int port);
    // The end of a discovery pass.
    void chooseCore(const QList<Sood::Core> &cores, const std::optional<QString> &pairedCoreId);
    void scheduleRetry(double seconds);
    // Tokens (and the paired core) from the pairing file of an earlier version.
    QMap<QString, QString> importLegacyConfig();

    void setFeedAddress(FeedAddress address) { m_feedAddress = std::move(address); }
    void setDiscoverer(Discoverer discoverer) { m_discoverer = std::move(discoverer); }
    // Tests shorten the ping interval to see a lost connection sooner.
    void setPingInterval(int ms) { m_pingTimer.setInterval(ms); }

    QString statusText() const { return m_statusText; }
    std::optional<QString> coreName() const { return m_coreName; }
    std::optional<QString> coreId() const { return m_coreId; }
    std::optional<QString> coreHTTP() const { return m_coreHTTP; }
    bool waitingForAuthorization() const { return m_waitingForAuthorization; }
    bool isRunning() const { return m_running; }
    bool isConnected() const { return m_socket != nullptr; }
    bool retryPending() const { return m_retryTimer.isActive(); }
    // Requests of this connection still waiting for their answer.
    qsizetype openRequests() const { return m_channel.openRequests(); }
    int retryIntervalMs() const { return m_retryTimer.interval(); }
    const QJsonObject &extensionInfo() const { return m_extensionInfo; }
    const RoonZones &zones() const { return m_zones; }
    QString feedAddress() const;

    // Host and port a manual core text names (port 9330 when none is readable).
    static std::optional<QPair<QString, int>> parseManualCore(const QString &text);

Q_SIGNALS:
    void statusChanged();

private:
    void setStatus(const QString &text);
    void notify();
    bool sendBytes(const QByteArray &bytes);
    void handleRequest(const MooMessage &request);
    void onInfoReply(const std::optional<QJsonObject> &body);
    void onRegisterReply(const QString &name, const std::optional<QJsonObject> &body);
    void connectionLost(QWebSocket *socket);
    void pingTick();
    void dropSocket(bool goingAway);
    QMap<QString, QString> readTokens();
    QString pairedCoreId() const;

    Settings &m_settings;
    QString m_dataDir;
    const Clock &m_clock;
    std::function<void()> m_onChange;
    std::optional<QString> m_coreName;
    QString m_statusText = QStringLiteral("Off");
    bool m_waitingForAuthorization = false;
    QJsonObject m_extensionInfo;
    bool m_running = false;
    QString m_manualCore;
    QPointer<QWebSocket> m_socket;
    QList<QByteArray> m_unsent; // requests made while the socket still connects
    std::optional<QString> m_coreHTTP;
    QTimer m_pingTimer;
    bool m_pingOutstanding = false;
    QTimer m_retryTimer;
    MooChannel m_channel;
    std::optional<QString> m_coreId;
    RoonZones m_zones;
    FeedAddress m_feedAddress;
    Discoverer m_discoverer;
};
