#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

// Whether a tray host shows StatusNotifierItems on the session bus: an
// org.kde.StatusNotifierWatcher that reports a registered host. Watches the
// bus, so a tray that starts after the app (or restarts) is seen; every
// question to the bus is asynchronous.
class TrayHostWatch : public QObject {
    Q_OBJECT
public:
    explicit TrayHostWatch(QDBusConnection bus, QObject *parent = nullptr);

    // Asks the bus; answered() follows, then hostChanged() on every change.
    void start();
    bool hasHost() const { return m_hasHost; }
    bool hasAnswered() const { return m_answered; }

Q_SIGNALS:
    // The first answer after start().
    void answered(bool hasHost);
    void hostChanged(bool hasHost);

private Q_SLOTS:
    void ask();

private:
    void take(bool hasHost);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_hasHost = false;
    bool m_answered = false;
    // Answers to an older question are dropped.
    quint64 m_question = 0;
};
