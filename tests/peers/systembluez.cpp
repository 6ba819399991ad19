#include "systembluez.h"

SystemBluez::SystemBluez()
    : m_bus(std::make_unique<PrivateBus>())
{
    if (!m_bus->isRunning())
        return;
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus->address().toUtf8());
    // Qt Bluetooth learns the BlueZ version from the daemon's binary, which
    // here is python; without a version it turns LE off.
    qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");
    m_mock = std::make_unique<BluezMock>(*m_bus);
}

QString SystemBluez::whyNot() const
{
    if (!m_bus->isRunning())
        return QStringLiteral("no private bus");
    return m_mock ? m_mock->whyNot() : QString();
}
