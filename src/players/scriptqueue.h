#pragma once

#include <QObject>
#include <QThread>
#include <functional>

// One serial worker thread: jobs run one at a time, in the order posted.
// Destroying the queue waits for the job under way and drops the rest, so it
// must go before anything its jobs use (the script host).
class ScriptQueue {
public:
    explicit ScriptQueue(const QString &label = QStringLiteral("lumasong.applescript"));
    ~ScriptQueue();
    ScriptQueue(const ScriptQueue &) = delete;
    ScriptQueue &operator=(const ScriptQueue &) = delete;

    void post(std::function<void()> job);
    // Waits until every job posted so far has run (for tests and shutdown).
    void drain();
    QThread *thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
};
