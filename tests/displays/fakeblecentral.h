/*
 * Stands in for a Bluetooth LE central without any radio. Most requests are appended to one text
 * log, so a test can check their order as well as their number; forgotten ids and written bytes go
 * to lists of their own. No request emits a signal by itself, so the flow under test waits until
 * the test sends the answer.
 */
#pragma once

#include "blecentral.h"

#include <QStringList>

// A central the test scripts: it records what the setup asks of it, and the
// test plays the peripherals' answers by emitting the signals.
class FakeBleCentral : public BleCentral {
    Q_OBJECT
public:
    State state() const override { return m_state; }
    bool isScanning() const override { return m_scanning; }
    void scanForPeripherals(const QUuid &service) override
    {
        m_scanning = true;
        scannedFor = service;
        calls << QStringLiteral("scan");
    }
    void stopScan() override
    {
        m_scanning = false;
        calls << QStringLiteral("stopScan");
    }
    void connectPeripheral(const QString &id) override { calls << QStringLiteral("connect ") + id; }
    void cancelConnection(const QString &id) override { calls << QStringLiteral("cancel ") + id; }
    void forget(const QString &id) override { forgotten << id; }
    void discoverServices(const QString &id, const QList<QUuid> &) override
    {
        calls << QStringLiteral("services ") + id;
    }
    void discoverCharacteristics(const QString &id, const QUuid &, const QList<QUuid> &) override
    {
        calls << QStringLiteral("characteristics ") + id;
    }
    void setNotify(const QString &id, const QUuid &characteristic, bool enabled) override
    {
        // Gives for example "notify p1 0002 on"; shortName skips the first four hex digits of the
        // UUID and takes the next four.
        calls << QStringLiteral("notify %1 %2 %3").arg(id, shortName(characteristic), enabled ? QStringLiteral("on") : QStringLiteral("off"));
    }
    void readValue(const QString &id, const QUuid &characteristic) override
    {
        calls << QStringLiteral("read %1 %2").arg(id, shortName(characteristic));
    }
    void writeValue(const QString &id, const QUuid &characteristic, const QByteArray &value) override
    {
        calls << QStringLiteral("write %1 %2").arg(id, shortName(characteristic));
        // Appended together with the log entry, so the nth value belongs to the nth "write" entry.
        written << value;
    }
    int maximumWriteLength(const QString &) const override { return writeLength; }

    void setState(State state)
    {
        m_state = state;
        // Leaving PoweredOn ends the scan without a "stopScan" entry, and before the signal, so
        // slots already see isScanning() as false. Powering on again does not resume it.
        if (state != State::PoweredOn)
            m_scanning = false;
        Q_EMIT stateChanged(state);
    }
    // "0002" for 7A1F0002-…: the part that tells the setup characteristics apart.
    static QString shortName(const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces).mid(4, 4); }
    // Matches whole entries: "connect" alone does not count "connect p1".
    int count(const QString &call) const { return int(calls.count(call)); }

    QStringList calls;
    QStringList forgotten;
    QList<QByteArray> written;
    QUuid scannedFor;
    int writeLength = 0;

private:
    State m_state = State::Unknown;
    bool m_scanning = false;
};
