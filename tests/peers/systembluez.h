#pragma once

#include "bluezmock.h"
#include "privatebus.h"

#include <memory>

// The mocked BlueZ on a private bus that this process takes as its system
// bus, for Qt Bluetooth in the test's own process. Made before anything
// opens the system bus.
class SystemBluez {
public:
    SystemBluez();
    // The mock, or none when it could not start (whyNot says why).
    BluezMock *mock() const { return m_mock && m_mock->isRunning() ? m_mock.get() : nullptr; }
    QString whyNot() const;

private:
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<BluezMock> m_mock;
};
