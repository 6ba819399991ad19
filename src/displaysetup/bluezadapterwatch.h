#pragma once

#include "blecentral.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// Finds out, without ever blocking, whether BlueZ runs, which adapter to use
// and whether it is powered, and follows changes of all three. Qt Bluetooth
// asks BlueZ with blocking calls, so none of its objects is made before this
// has seen a powered adapter.
class BluezAdapterWatch : public QObject {
    Q_OBJECT
public:
    explicit BluezAdapterWatch(QObject *parent = nullptr);

    // Starts watching; the first answer comes as changed().
    void start();
    BleCentral::State state() const { return m_state; }
    QString adapterPath() const { return m_adapterPath; }
    QString adapterAddress() const { return m_adapterAddress; }

Q_SIGNALS:
    // The state or the adapter changed.
    void changed();

private Q_SLOTS:
    void onObjectsChanged(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    void probe();
    void onAnswer(QDBusPendingCallWatcher *call);
    void settle(BleCentral::State state, const QString &path = {}, const QString &address = {});

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    bool m_started = false;
    bool m_probing = false;
    bool m_probeAgain = false;
    BleCentral::State m_state = BleCentral::State::Unknown;
    QString m_adapterPath;
    QString m_adapterAddress;
};
