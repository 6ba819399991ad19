#pragma once

#include <QProcess>

// Ends a helper process the tests started: asked to stop, killed after
// graceMs if it does not.
inline void stopProcess(QProcess &process, int graceMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
