#include "displayregistry.h"

#include "clock.h"
#include "displayheader.h"

#include <algorithm>

DisplayRegistry::DisplayRegistry(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

qsizetype DisplayRegistry::indexOf(const QString &mac) const
{
    for (qsizetype i = 0; i < m_displays.size(); ++i) {
        if (m_displays.at(i).mac == mac)
            return i;
    }
    return -1;
}

void DisplayRegistry::noteDisplay(const QString &header, const QString &address)
{
    const auto heard = DisplayHeader::parse(header);
    if (!heard)
        return;
    const QDateTime now = m_clock.now();
    const qsizetype index = indexOf(heard->mac);
    if (index >= 0) {
        DisplayInfo entry = m_displays.at(index);
        const bool changed = entry.name != heard->name || entry.version != heard->version || entry.ip != address
            || entry.board != heard->board;
        entry.name = heard->name;
        entry.ip = address;
        entry.board = heard->board;
        entry.lastSeen = now;
        if (entry.version != heard->version) {
            entry.version = heard->version;
            // A new version after an upload means the new firmware runs.
            if (entry.activity.isBusy())
                entry.activity = DisplayActivity::of(DisplayActivity::Kind::updated);
        }
        m_seen.insert(heard->mac, now);
        if (changed) {
            m_displays[index] = entry;
            Q_EMIT displaysChanged();
        }
        return;
    }
    if (m_displays.size() >= maxDisplays)
        return;
    m_seen.insert(heard->mac, now);
    m_displays.append(DisplayInfo{heard->mac, heard->name, heard->version, address, now, heard->board, {}});
    std::stable_sort(m_displays.begin(), m_displays.end(),
                     [](const DisplayInfo &a, const DisplayInfo &b) { return a.name < b.name; });
    Q_EMIT displaysChanged();
}

std::optional<DisplayInfo> DisplayRegistry::display(const QString &mac) const
{
    const qsizetype index = indexOf(mac);
    if (index < 0)
        return std::nullopt;
    return m_displays.at(index);
}

bool DisplayRegistry::isOnline(const QString &mac) const
{
    const auto seen = m_seen.constFind(mac);
    return seen != m_seen.cend() && seen->msecsTo(m_clock.now()) < qint64(onlineSeconds) * 1000;
}

QList<DisplayInfo> DisplayRegistry::onlineDisplays() const
{
    QList<DisplayInfo> online;
    for (const DisplayInfo &display : m_displays) {
        if (isOnline(display.mac))
            online.append(display);
    }
    return online;
}

void DisplayRegistry::setActivity(const QString &mac, const DisplayActivity &activity)
{
    const qsizetype index = indexOf(mac);
    if (index < 0)
        return;
    if (m_displays.at(index).activity == activity)
        return;
    m_displays[index].activity = activity;
    Q_EMIT displaysChanged();
}

void DisplayRegistry::remove(const QString &mac)
{
    const qsizetype before = m_displays.size();
    m_displays.removeIf([&mac](const DisplayInfo &display) { return display.mac == mac; });
    m_seen.remove(mac);
    if (m_displays.size() != before)
        Q_EMIT displaysChanged();
    Q_EMIT removed(mac);
}
