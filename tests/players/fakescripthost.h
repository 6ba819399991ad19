#pragma once

// A ScriptHost double: answers from fields the test sets, records every
// script it is asked to prepare and run, and can hold a run until released.

#include "scripthost.h"

#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <atomic>

class FakeScriptHost : public ScriptHost {
    Q_OBJECT
public:
    class FakeScript : public Script {
    public:
        explicit FakeScript(QString s) : source(std::move(s)) {}
        QString source;
    };

    // Set by the test while the queue is idle.
    bool installed = true;
    int running = 1;
    bool compileFails = false;
    ScriptResult result = ScriptResult::fromText(QStringLiteral("playing"));
    // The player's own name as the host knows it; empty: none.
    QString name;
    // When set, every run waits for one release of this gate.
    QSemaphore *gate = nullptr;

    std::atomic<int> compiles{0};
    std::atomic<int> runs{0};
    std::atomic<int> runsStarted{0};

    // Read by the test after draining the queue.
    QStringList ranScripts() const
    {
        QMutexLocker lock(&m_mutex);
        return m_ran;
    }

    QString playerName(const QString &) override { return name; }
    bool isInstalled(const QString &) override { return installed; }
    int runningCount(const QString &) override { return running; }
    std::unique_ptr<Script> compile(const QString &source, QString *error) override
    {
        ++compiles;
        if (compileFails) {
            if (error)
                *error = QStringLiteral("does not compile");
            return nullptr;
        }
        return std::make_unique<FakeScript>(source);
    }
    ScriptResult run(Script &script) override
    {
        ++runsStarted;
        if (gate)
            gate->acquire();
        {
            QMutexLocker lock(&m_mutex);
            m_ran << static_cast<FakeScript &>(script).source;
        }
        ++runs;
        return result;
    }

    void reportChange(const QString &bundleID) { Q_EMIT playerChanged(bundleID); }

private:
    mutable QMutex m_mutex;
    QStringList m_ran;
};
