#pragma once

#include "clock.h"

#include <QList>

// A clock that only moves when told to. Its timers fire while it is moved:
// advance() fires every timer that falls due on the way, in order, each with
// the clock set to its own time.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()))
        : m_now(std::move(start))
    {
    }
    ~ManualClock() override
    {
        for (ManualTimer *timer : std::as_const(m_timers))
            timer->m_clock = nullptr;
    }

    QDateTime now() const override { return m_now; }
    std::unique_ptr<Timer> makeTimer() override { return std::make_unique<ManualTimer>(this); }
    qint64 monotonicMs() const override { return m_monotonicMs; }

    // Sets the wall clock alone, without firing timers, as a user or time
    // service would; the monotonic clock does not move.
    void set(const QDateTime &t) { m_now = t; }

    // Moves the clock; a negative amount sets it back (as a wall clock can be)
    // and fires nothing.
    void advance(double seconds)
    {
        const QDateTime end = m_now.addMSecs(qint64(seconds * 1000.0));
        if (end < m_now) {
            m_now = end;
            return;
        }
        for (;;) {
            ManualTimer *next = nullptr;
            for (ManualTimer *timer : std::as_const(m_timers)) {
                if (timer->m_active && timer->m_due <= end && (!next || timer->m_due < next->m_due))
                    next = timer;
            }
            if (!next)
                break;
            if (next->m_due > m_now)
                moveTo(next->m_due);
            if (next->m_repeating && next->m_interval > 0)
                next->m_due = next->m_due.addMSecs(qint64(next->m_interval * 1000.0));
            else
                next->m_active = false;
            // A copy: the call may destroy the timer.
            if (const auto fire = next->onTimeout)
                fire();
        }
        if (end > m_now)
            moveTo(end);
        else
            m_now = end; // set back: the monotonic clock stays
    }

    // Timers waiting to fire.
    int activeTimers() const
    {
        int count = 0;
        for (const ManualTimer *timer : m_timers)
            count += timer->m_active ? 1 : 0;
        return count;
    }

private:
    // Time passes: the wall clock and the monotonic clock move on together.
    void moveTo(const QDateTime &t)
    {
        m_monotonicMs += m_now.msecsTo(t);
        m_now = t;
    }

    class ManualTimer : public Timer {
    public:
        explicit ManualTimer(ManualClock *clock)
            : m_clock(clock)
        {
            m_clock->m_timers.append(this);
        }
        ~ManualTimer() override
        {
            if (m_clock)
                m_clock->m_timers.removeOne(this);
        }
        void start(double seconds, bool repeating) override
        {
            m_interval = qMax(0.0, seconds);
            m_repeating = repeating;
            m_due = m_clock ? m_clock->m_now.addMSecs(qint64(m_interval * 1000.0)) : QDateTime();
            m_active = m_clock != nullptr;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

        ManualClock *m_clock;
        QDateTime m_due;
        double m_interval = 0;
        bool m_repeating = false;
        bool m_active = false;
    };

    QDateTime m_now;
    qint64 m_monotonicMs = 0;
    QList<ManualTimer *> m_timers;
};
