#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// The Bluetooth LE central role as the display setup needs it. Peripherals are
// named by an identifier that stays the same for one device during a run (the
// device address on Linux). Every result arrives later as a signal on the
// owner's thread, never from inside the call that asked for it.
class BleCentral : public QObject {
    Q_OBJECT
public:
    enum class State {
        Unknown,      // not known yet
        Resetting,    // the stack is restarting
        Unsupported,  // no Bluetooth LE adapter
        Unauthorized, // this user may not use Bluetooth
        PoweredOff,
        PoweredOn,
        NoService,    // the Bluetooth service itself is not running
    };
    Q_ENUM(State)

    using QObject::QObject;

    virtual State state() const = 0;
    virtual bool isScanning() const = 0;
    // Scans for peripherals that advertise the service; every advertisement
    // is reported, also repeated ones.
    virtual void scanForPeripherals(const QUuid &service) = 0;
    virtual void stopScan() = 0;
    virtual void connectPeripheral(const QString &id) = 0;
    virtual void cancelConnection(const QString &id) = 0;
    // The peripheral is no longer of interest; its cached details may go.
    virtual void forget(const QString &id) = 0;

    // Operations on a connected peripheral.
    virtual void discoverServices(const QString &id, const QList<QUuid> &services) = 0;
    virtual void discoverCharacteristics(const QString &id, const QUuid &service, const QList<QUuid> &characteristics) = 0;
    virtual void setNotify(const QString &id, const QUuid &characteristic, bool enabled) = 0;
    virtual void readValue(const QString &id, const QUuid &characteristic) = 0;
    // A write with response.
    virtual void writeValue(const QString &id, const QUuid &characteristic, const QByteArray &value) = 0;
    // The longest value one write without response can carry; 0 when unknown.
    virtual int maximumWriteLength(const QString &id) const = 0;

Q_SIGNALS:
    void stateChanged(BleCentral::State state);
    // name: the advertised or device name, empty when it has none.
    void discovered(const QString &id, const QString &name, int rssi);
    void connected(const QString &id);
    // error: a description, empty when the stack gave none.
    void connectFailed(const QString &id, const QString &error);
    void disconnected(const QString &id, const QString &error);
    // On error, services is empty and error is not.
    void servicesDiscovered(const QString &id, const QList<QUuid> &services, const QString &error);
    void characteristicsDiscovered(const QString &id, const QUuid &service, const QList<QUuid> &characteristics,
                                   const QString &error);
    // A read answer or a notification.
    void valueUpdated(const QString &id, const QUuid &characteristic, const QByteArray &value, const QString &error);
    void valueWritten(const QString &id, const QUuid &characteristic, const QString &error);
};
