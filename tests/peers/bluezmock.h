#pragma once

// A mocked BlueZ on a bus of the test's own: python-dbusmock's bluez5
// template, extended with displays in setup mode (bluez_setup_display.py).

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class PrivateBus;

class BluezMock {
public:
    static constexpr const char *adapterName = "hci0";

    // Starts the mock on the bus and waits until it owns org.bluez.
    explicit BluezMock(const PrivateBus &bus);
    ~BluezMock();
    bool isRunning() const { return m_running; }
    QString whyNot() const { return m_why; }

    QString addAdapter();
    void removeAdapter();
    void setPowered(bool on);
    // behaviour: "join", "fail", "drop", "refuse" or "manual" (see the template).
    QString addDisplay(const QString &address, const QString &name, int rssi, const QString &behaviour, int mtu = 23);
    void advertise(const QString &address, int rssi);
    void sendStatus(const QString &address, const QByteArray &json);
    void dropLink(const QString &address);

    // What the display received: the reassembled message and the size of each piece.
    QString received(const QString &address);
    QList<int> pieces(const QString &address);
    bool isConnected(const QString &address);

private:
    QDBusMessage call(const QString &method, const QVariantList &arguments);
    QVariant property(const QString &path, const QString &interface, const QString &name);
    static QString devicePath(const QString &address);

    QTemporaryDir m_dir;
    QProcess m_process;
    QDBusConnection m_bus;
    bool m_running = false;
    QString m_why;
};
