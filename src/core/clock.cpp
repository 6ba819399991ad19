#include "clock.h"

#include <QTimer>

#include <chrono>

namespace {
class QtTimer : public Clock::Timer {
public:
    QtTimer()
    {
        // Precise: a coarse timer may fire a few percent early, and the rules
        // that run on these timers compare ages against the same interval.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void start(double seconds, bool repeating) override
    {
        m_timer.setSingleShot(!repeating);
        m_timer.start(qMax(0, int(seconds * 1000.0)));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};
} // namespace

std::unique_ptr<Clock::Timer> SystemClock::makeTimer()
{
    return std::make_unique<QtTimer>();
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

qint64 SystemClock::monotonicMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
