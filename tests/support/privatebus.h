#pragma once

#include <QDBusConnection>
#include <QString>
#include <QTemporaryDir>

// A D-Bus bus of the test's own, with no service directories (nothing is
// auto-started), to stand in for the session or the system bus. Stopped by
// its PID.
class PrivateBus {
public:
    // A bus whose policy lets clients connect but never answers their
    // greeting when answersGreeting is false (a broken bus). extraRules are
    // policy rules of the test's own, checked after the ones that allow all.
    explicit PrivateBus(bool answersGreeting = true, const QString &extraRules = {});
    ~PrivateBus();
    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A connection of the test's own to this bus.
    QDBusConnection connect(const QString &name) const;
    bool hasName(const QString &busName, const QString &connectionName) const;

private:
    QTemporaryDir m_dir;
    QString m_address;
    qint64 m_pid = 0;
};
