#pragma once

#include "blecentral.h"
#include "bluezadapterwatch.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

// The central role on Qt Bluetooth, which talks to BlueZ over D-Bus. Qt's
// objects are made only once BluezAdapterWatch has seen a powered adapter, and
// every result is handed on later through the event loop.
class QtBleCentral : public BleCentral {
    Q_OBJECT
public:
    // A long scan is restarted this often so that Qt's list of every device
    // heard (phones with changing addresses included) does not keep growing.
    static constexpr int scanRestartMs = 5 * 60 * 1000;

    explicit QtBleCentral(QObject *parent = nullptr);
    ~QtBleCentral() override;

    State state() const override { return m_watch.state(); }
    bool isScanning() const override;
    void scanForPeripherals(const QUuid &service) override;
    void stopScan() override;
    void connectPeripheral(const QString &id) override;
    void cancelConnection(const QString &id) override;
    void forget(const QString &id) override;
    void discoverServices(const QString &id, const QList<QUuid> &services) override;
    void discoverCharacteristics(const QString &id, const QUuid &service, const QList<QUuid> &characteristics) override;
    void setNotify(const QString &id, const QUuid &characteristic, bool enabled) override;
    void readValue(const QString &id, const QUuid &characteristic) override;
    void writeValue(const QString &id, const QUuid &characteristic, const QByteArray &value) override;
    int maximumWriteLength(const QString &id) const override;

    // Connections open or still closing. A process that ends soon after
    // cancelling waits for connectionsClosed(), so the display is let go.
    int openConnections() const { return int(m_links.size() + m_closing.size()); }

Q_SIGNALS:
    void connectionsClosed();

private:
    struct Link {
        QLowEnergyController *controller = nullptr;
        QPointer<QLowEnergyService> service;
        QList<QUuid> wanted;
        QList<QUuid> writes; // characteristics of the writes under way, in order
        bool wasConnected = false;
        bool discoveringServices = false;
        int mtu = 0;
    };

    void onWatchChanged();
    void onDevice(const QBluetoothDeviceInfo &info);
    void onControllerError(QLowEnergyController *controller);
    void onControllerClosed(QLowEnergyController *controller);
    void onServiceDetails(const QString &id);
    void reportCharacteristics(const QString &id, int mtu);
    void dropAgent();
    void dropLinks();
    void closeLink(Link &link);
    void noteClosed();
    Link *linkOf(QLowEnergyController *controller, QString *id = nullptr);
    // Emits later, from the event loop, and only while this object lives.
    void post(std::function<void()> emitter);

    BluezAdapterWatch m_watch;
    State m_reportedState = State::Unknown;
    QString m_adapterPath;
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    QUuid m_scanService;
    QTimer m_scanRestart;
    QHash<QString, QBluetoothDeviceInfo> m_devices;
    QHash<QString, Link> m_links;
    QSet<QLowEnergyController *> m_closing;
};
