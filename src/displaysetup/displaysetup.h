#pragma once

#include "blecentral.h"
#include "clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QJsonObject;

// A display in setup mode heard over Bluetooth.
struct NearbyDisplay {
    QString id;   // the peripheral's identifier (its device address)
    QString name;
    friend bool operator==(const NearbyDisplay &, const NearbyDisplay &) = default;
};

// One network a display reported.
struct WiFiNetwork {
    QString ssid;
    int rssi = -100;
    bool locked = true;
    friend bool operator==(const WiFiNetwork &, const WiFiNetwork &) = default;
};

// Finds displays in setup mode, connects to the one picked, reads its info and
// the networks it sees, sends network, password and feed address, and follows
// its status until it has joined. All on the owner's thread; the Bluetooth
// work goes through a BleCentral.
class DisplaySetup : public QObject {
    Q_OBJECT
public:
    enum class Phase { Pick, Connecting, Form, Joining, Done };
    Q_ENUM(Phase)

    // The setup service and its characteristics.
    static inline const QUuid serviceUuid = QUuid(QStringLiteral("7A1F0001-5C3E-4F6B-9A40-6C756D61736F"));
    static inline const QUuid infoUuid = QUuid(QStringLiteral("7A1F0002-5C3E-4F6B-9A40-6C756D61736F"));
    static inline const QUuid networksUuid = QUuid(QStringLiteral("7A1F0003-5C3E-4F6B-9A40-6C756D61736F"));
    static inline const QUuid credentialsUuid = QUuid(QStringLiteral("7A1F0004-5C3E-4F6B-9A40-6C756D61736F"));
    static inline const QUuid statusUuid = QUuid(QStringLiteral("7A1F0005-5C3E-4F6B-9A40-6C756D61736F"));

    static constexpr double pruneInterval = 4.0;
    static constexpr double staleAfter = 12.0;
    static constexpr double connectAnswerSeconds = 15.0;
    static constexpr double joinAnswerSeconds = 45.0;
    static constexpr double disconnectAfterDone = 1.0;
    static constexpr double resetQuietSeconds = 600.0;
    static constexpr int minimumPiece = 20;
    static constexpr int maximumPiece = 180;

    struct Dependencies {
        // Makes the central on first start.
        std::function<std::unique_ptr<BleCentral>()> makeCentral;
        // Keeps the password of a network a display has joined; may hand the
        // work to another thread, as the keyring can take a while.
        std::function<void(const QString &password, const QString &network)> savePassword;
        Clock *clock = nullptr; // the time and the timers; the system's when none
        // The feed's address as displays reach it ("http://host:port").
        std::function<QString()> feedAddress;
    };

    explicit DisplaySetup(Dependencies dependencies, QObject *parent = nullptr);
    ~DisplaySetup() override;

    void start();
    void scan();
    QList<NearbyDisplay> visibleNearby() const;
    void connect(const NearbyDisplay &display);
    void send(const QString &network, const QString &password, const QString &feed);
    void backToPick();
    void dismiss(const QString &id);
    void noteReset(const QString &mac);
    QString defaultFeed() const;
    // What goes to the credentials characteristic: {"feed":…,"pass":…,"ssid":…}
    // and a line feed, in one buffer the caller wipes.
    static QByteArray credentialsMessage(const QString &network, const QString &password, const QString &feed);

    const QList<NearbyDisplay> &nearby() const { return m_nearby; }
    Phase phase() const { return m_phase; }
    // The network (joining) or the address text (done); "" in other phases.
    QString phaseText() const { return m_phaseText; }
    const QList<WiFiNetwork> &networks() const { return m_networks; }
    bool scanningNetworks() const { return m_scanningNetworks; }
    const std::optional<NearbyDisplay> &target() const { return m_target; }
    QString targetInfo() const { return m_targetInfo; }
    const std::optional<QString> &problem() const { return m_problem; }
    const std::optional<QString> &bluetoothProblem() const { return m_bluetoothProblem; }
    // Signal strength of the latest advertisement of a nearby display.
    std::optional<int> rssi(const QString &id) const;
    // The central, once started.
    BleCentral *central() const { return m_central.get(); }

Q_SIGNALS:
    void nearbyChanged();
    void phaseChanged();
    void networksChanged();
    void scanningNetworksChanged();
    void targetChanged();
    void targetInfoChanged();
    void problemChanged();
    void bluetoothProblemChanged();
    // What visibleNearby() gives may have changed without nearby changing:
    // a display was dismissed, reset, or its quiet time after a reset ended.
    void offerChanged();

private:
    void onState(BleCentral::State state);
    void onDiscovered(const QString &id, const QString &name, int rssi);
    void onConnected(const QString &id);
    void onConnectFailed(const QString &id, const QString &error);
    void onDisconnected(const QString &id, const QString &error);
    void onServices(const QString &id, const QList<QUuid> &services, const QString &error);
    void onCharacteristics(const QString &id, const QUuid &service, const QList<QUuid> &characteristics,
                           const QString &error);
    void onValue(const QString &id, const QUuid &characteristic, const QByteArray &value, const QString &error);
    void onWritten(const QString &id, const QUuid &characteristic, const QString &error);
    void handleStatus(const QJsonObject &status);

    void prune();
    void disconnect();
    void readNetworks();
    void startAnswerTimer(const QString &message, double seconds);
    void stopAnswerTimer();
    void forgetJoining();
    void dropOldResets();
    bool isConnectedTo(const QString &id) const { return m_peripheral && *m_peripheral == id; }

    void setNearby(QList<NearbyDisplay> nearby);
    void setPhase(Phase phase, const QString &text = {});
    void setNetworks(const QList<WiFiNetwork> &networks);
    void setScanningNetworks(bool scanning);
    void setTarget(const std::optional<NearbyDisplay> &target);
    void setTargetInfo(const QString &info);
    void setProblem(const std::optional<QString> &problem);
    void setBluetoothProblem(const std::optional<QString> &problem);

    Dependencies m_deps;
    Clock &m_clock;

    QList<NearbyDisplay> m_nearby;
    Phase m_phase = Phase::Pick;
    QString m_phaseText;
    QList<WiFiNetwork> m_networks;
    bool m_scanningNetworks = false;
    std::optional<NearbyDisplay> m_target;
    QString m_targetInfo;
    std::optional<QString> m_problem;
    std::optional<QString> m_bluetoothProblem;
    QSet<QString> m_dismissed;
    QMap<QString, QDateTime> m_recentlyReset;

    std::unique_ptr<BleCentral> m_central;
    QSet<QString> m_peripherals;
    QHash<QString, QDateTime> m_seen;
    QHash<QString, int> m_rssi;
    std::optional<QString> m_peripheral;
    // Counts connections, so delayed work can tell whether the connection it
    // was meant for is still the current one.
    quint64 m_connection = 0;
    QSet<QUuid> m_chars;

    std::unique_ptr<Clock::Timer> m_pruneTimer;
    std::unique_ptr<Clock::Timer> m_answerTimer;
    std::unique_ptr<Clock::Timer> m_doneTimer;
    std::unique_ptr<Clock::Timer> m_resetTimer;
    quint64 m_doneConnection = 0;

    QString m_joiningSSID;
    QString m_joiningPass;
};
