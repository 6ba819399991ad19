#pragma once

#include <QDateTime>
#include <QTimeZone>

// Source of the current time. Everything that reads the time takes a Clock so
// tests can move time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that only moves forward, whatever the wall clock
    // does; for deadlines and intervals.
    virtual qint64 monotonicMs() const = 0;

    // Seconds from a to b as a floating-point number.
    static double secondsBetween(const QDateTime &a, const QDateTime &b) { return a.msecsTo(b) / 1000.0; }

    static Clock &system();
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override;
};

// A clock that only moves when told to.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonicMs; }
    // Sets the wall clock alone, as a user or time service would.
    void set(const QDateTime &t) { m_now = t; }
    // Time passes: both clocks move on.
    void advance(double seconds)
    {
        m_now = m_now.addMSecs(qint64(seconds * 1000.0));
        m_monotonicMs += qint64(seconds * 1000.0);
    }

private:
    QDateTime m_now;
    qint64 m_monotonicMs = 0;
};
