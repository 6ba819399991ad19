#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <functional>
#include <memory>

// Source of the current time and of timers. Everything that reads the time or
// waits for it takes a Clock, so tests can move time instead of sleeping.
class Clock {
public:
    // One timer on this clock: single-shot or repeating. Destroying it stops it.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void start(double seconds, bool repeating = false) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
        // Called on the owner's thread when the timer fires.
        std::function<void()> onTimeout;
    };

    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<Timer> makeTimer() = 0;
    // Milliseconds on a clock that only moves forward, whatever the wall clock
    // does; for deadlines and intervals.
    virtual qint64 monotonicMs() const = 0;

    // Seconds from a to b as a floating-point number.
    static double secondsBetween(const QDateTime &a, const QDateTime &b) { return a.msecsTo(b) / 1000.0; }

    static Clock &system();
};

// The wall clock in UTC, with Qt timers.
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Timer> makeTimer() override;
    qint64 monotonicMs() const override;
};
