#pragma once

#include "timerfactory.h"

#include <QList>

// Timers on a ManualClock: advance() moves the clock and fires every timer
// that falls due on the way, in order, each at its own time.
class ManualTimerFactory : public TimerFactory {
public:
    std::unique_ptr<Timer> makeTimer() override;
    const Clock &clock() const override { return m_clock; }
    ManualClock &manualClock() { return m_clock; }
    void advance(double seconds);

private:
    class ManualTimer;
    friend class ManualTimer;
    QList<ManualTimer *> m_timers;
    ManualClock m_clock;
};
