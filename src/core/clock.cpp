#include "clock.h"

#include <chrono>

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
