/*
 * Runs timers by hand: a timer joins the factory's list when made and leaves it when destroyed,
 * start() sets its due time from the manual clock, and advance() steps that clock from one due
 * time to the next, calling back on the way. A timer keeps a reference to its factory, so the
 * factory must outlive it.
 */
#include "manualtimerfactory.h"

class ManualTimerFactory::ManualTimer : public TimerFactory::Timer {
public:
    explicit ManualTimer(ManualTimerFactory &factory)
        : m_factory(factory)
    {
        m_factory.m_timers.append(this);
    }
    ~ManualTimer() override { m_factory.m_timers.removeOne(this); }
    void start(double seconds, bool repeating) override
    {
        m_interval = qMax(0.0, seconds);
        m_repeating = repeating;
        m_due = m_factory.m_clock.now().addMSecs(qint64(m_interval * 1000.0));
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualTimerFactory &m_factory;
    QDateTime m_due;
    double m_interval = 0;
    bool m_repeating = false;
    bool m_active = false;
};

std::unique_ptr<TimerFactory::Timer> ManualTimerFactory::makeTimer()
{
    return std::make_unique<ManualTimer>(*this);
}

void ManualTimerFactory::advance(double seconds)
{
    const QDateTime end = m_clock.now().addMSecs(qint64(seconds * 1000.0));
    for (;;) {
        ManualTimer *next = nullptr;
        for (ManualTimer *timer : std::as_const(m_timers)) {
            if (timer->m_active && timer->m_due <= end && (!next || timer->m_due < next->m_due))
                next = timer;
        }
        if (!next)
            break;
        m_clock.set(next->m_due);
        // The timer is rearmed or ended before its callback runs, so the callback may stop or
        // restart it. One that repeats with interval 0 fires once, since it would otherwise stay
        // due and the loop would not end.
        if (next->m_repeating && next->m_interval > 0)
            next->m_due = next->m_due.addMSecs(qint64(next->m_interval * 1000.0));
        else
            next->m_active = false;
        if (next->onTimeout)
            next->onTimeout();
    }
    m_clock.set(end);
}
