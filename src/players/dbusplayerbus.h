#pragma once

#include "playerbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

// PlayerBus over Qt D-Bus on the session bus that DBUS_SESSION_BUS_ADDRESS
// names (read afresh at each connection attempt). Connecting may block for
// as long as a bus takes to greet, so it runs on a worker thread; every call
// after that is asynchronous.
class DBusPlayerBus : public PlayerBus {
    Q_OBJECT
public:
    explicit DBusPlayerBus(QObject *parent = nullptr);
    ~DBusPlayerBus() override;

    void listNames(QObject *context, std::function<void(std::optional<QStringList>)> done) override;
    void nameHasOwner(const QString &name, QObject *context, std::function<void(std::optional<bool>)> done) override;
    void getAll(const QString &busName, QObject *context, Done done) override;
    void get(const QString &busName, const QString &interface, const QString &property, int timeoutMs,
             QObject *context, Done done) override;
    void set(const QString &busName, const QString &property, const QVariant &value, QObject *context,
             Done done) override;
    void call(const QString &busName, const QString &method, const QVariantList &arguments, QObject *context,
              Done done) override;

    // A D-Bus value with its wrappers (arguments, variants, object paths) made plain.
    static QVariant plain(const QVariant &value);

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void onSeeked(qlonglong position);

private:
    // Runs ready once a connection attempt has ended (at once when connected,
    // or when the last attempt failed a short while ago).
    void withConnection(QObject *context, std::function<void(bool)> ready);
    void connected(const QString &name, bool ok);
    void send(const QDBusMessage &message, int timeoutMs, QObject *context, Done done);

    std::optional<QDBusConnection> m_bus;
    QString m_connectionName;
    int m_attempts = 0;
    bool m_connecting = false;
    QElapsedTimer m_lastAttempt;
    struct Waiting {
        QPointer<QObject> context;
        std::function<void(bool)> ready;
    };
    QList<Waiting> m_waiting;
};
