#pragma once

#include <QList>
#include <QObject>
#include <csignal>

class QSocketNotifier;

// Turns SIGINT/SIGTERM into a Qt signal on the main thread, so the app stops cleanly.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(const QList<int> &signalNumbers, QObject *parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void signalled(int number);

private:
    static void handle(int number);
    QSocketNotifier *m_notifier = nullptr;
    QList<int> m_numbers;
};
