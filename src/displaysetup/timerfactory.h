#pragma once

#include "clock.h"

#include <functional>
#include <memory>

// Makes the timers an object needs and tells the time they run on, so tests
// can move time by hand and see every time-out fire without waiting.
class TimerFactory {
public:
    // One timer: single-shot or repeating. Destroying it stops it.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void start(double seconds, bool repeating = false) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
        // Called on the owner's thread when the timer fires.
        std::function<void()> onTimeout;
    };

    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> makeTimer() = 0;
    virtual const Clock &clock() const = 0;

    // Qt timers on the system clock.
    static TimerFactory &system();
};
