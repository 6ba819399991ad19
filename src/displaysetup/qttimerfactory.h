#pragma once

#include "timerfactory.h"

// TimerFactory on QTimer and the system clock.
class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<Timer> makeTimer() override;
    const Clock &clock() const override { return Clock::system(); }
};
