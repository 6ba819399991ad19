/*
 * Keeps the list of displays from their request headers and follows each update until the display
 * reports another version or its time runs out. m_seen takes the time of each accepted request,
 * whereas an entry's lastSeen moves only when the entry changes. Setting an activity to restarting
 * stores a deadline, and a single timer, aimed at the earliest one, runs endOverdueRestarts().
 * List, times and deadlines are tied by MAC address, so dropping a display must clear all three.
 */
#include "displayregistry.h"

#include "displayheader.h"

#include <algorithm>

DisplayRegistry::DisplayRegistry(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_restartTimer(clock.makeTimer())
{
    m_restartTimer->onTimeout = [this] { endOverdueRestarts(); };
}

DisplayRegistry::~DisplayRegistry() = default;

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
        // Works on a copy that is written back only when something differs, so an unchanged poll
        // updates m_seen alone and raises no signal.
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
            if (entry.activity.isBusy()) {
                // Any different version counts, not just a higher one. The timer may still fire
                // for the removed deadline; it then finds nothing overdue and is set anew.
                entry.activity = DisplayActivity::of(DisplayActivity::Kind::updated);
                m_restartDeadlines.remove(heard->mac);
            }
        }
        m_seen.insert(heard->mac, now);
        if (changed) {
            m_displays[index] = entry;
            Q_EMIT displaysChanged();
        }
        return;
    }
    // At 256 entries one is dropped before the append, so the list never exceeds the limit.
    // makeRoom() emits nothing itself; the signal below covers both changes.
    if (m_displays.size() >= maxDisplays)
        makeRoom();
    m_seen.insert(heard->mac, now);
    m_displays.append(DisplayInfo{heard->mac, heard->name, heard->version, address, now, heard->board, {}});
    // Stable, so displays with equal names keep their relative order. Sorting moves entries, so an
    // index does not stay valid across it.
    std::stable_sort(m_displays.begin(), m_displays.end(),
                     [](const DisplayInfo &a, const DisplayInfo &b) { return a.name < b.name; });
    Q_EMIT displaysChanged();
}

// Drops the display whose latest request is the oldest, so that made-up
// displays cannot keep a real one out for the rest of the run.
void DisplayRegistry::makeRoom()
{
    const DisplayInfo *oldest = nullptr;
    QDateTime oldestSeen;
    for (const DisplayInfo &display : std::as_const(m_displays)) {
        const QDateTime seen = m_seen.value(display.mac);
        if (!oldest || seen < oldestSeen) {
            oldest = &display;
            oldestSeen = seen;
        }
    }
    if (!oldest)
        return;
    // Copied first, because oldest points into the list that removeIf() is about to rearrange.
    const QString mac = oldest->mac;
    m_displays.removeIf([&mac](const DisplayInfo &display) { return display.mac == mac; });
    m_seen.remove(mac);
    m_restartDeadlines.remove(mac);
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
    // Uses m_seen, as lastSeen stands still for unchanged polls. The limit is exclusive: 599
    // seconds ago is online, 600 is not.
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
    if (activity.kind == DisplayActivity::Kind::restarting) {
        // Done before the equality check below, so setting restarting again restarts the wait: at
        // 12:00:00 the deadline becomes 12:02:00.
        m_restartDeadlines.insert(mac, m_clock.now().addSecs(restartConfirmSeconds));
        scheduleRestartCheck();
    } else {
        m_restartDeadlines.remove(mac);
    }
    if (m_displays.at(index).activity == activity)
        return;
    m_displays[index].activity = activity;
    Q_EMIT displaysChanged();
}

void DisplayRegistry::scheduleRestartCheck()
{
    if (m_restartDeadlines.isEmpty()) {
        m_restartTimer->stop();
        return;
    }
    // min_element compares the hash's values, the deadlines; it needs the non-empty hash ensured
    // above.
    const QDateTime next = *std::min_element(m_restartDeadlines.cbegin(), m_restartDeadlines.cend());
    // A deadline already past gives a delay of zero instead of a negative one.
    m_restartTimer->start(qMax(0.0, Clock::secondsBetween(m_clock.now(), next)));
}

// A display that took an image but still reports its old version after the
// deadline is no longer waited for: it is not busy, and says so.
void DisplayRegistry::endOverdueRestarts()
{
    const QDateTime now = m_clock.now();
    bool changed = false;
    for (auto it = m_restartDeadlines.begin(); it != m_restartDeadlines.end();) {
        // A deadline equal to now counts as overdue.
        if (*it > now) {
            ++it;
            continue;
        }
        const qsizetype index = indexOf(it.key());
        // The key is read before this, as erase() invalidates the iterator and returns the next
        // one.
        it = m_restartDeadlines.erase(it);
        if (index < 0 || m_displays.at(index).activity.kind != DisplayActivity::Kind::restarting)
            continue;
        DisplayInfo &entry = m_displays[index];
        entry.activity = DisplayActivity::of(DisplayActivity::Kind::notConfirmed, entry.version);
        changed = true;
    }
    // Sets the timer for the remaining deadlines, or stops it, before listeners hear of the
    // change.
    scheduleRestartCheck();
    if (changed)
        Q_EMIT displaysChanged();
}

void DisplayRegistry::remove(const QString &mac)
{
    const qsizetype before = m_displays.size();
    m_displays.removeIf([&mac](const DisplayInfo &display) { return display.mac == mac; });
    m_seen.remove(mac);
    m_restartDeadlines.remove(mac);
    if (m_displays.size() != before)
        Q_EMIT displaysChanged();
    // Emitted even when no entry matched, unlike displaysChanged(), and after it.
    Q_EMIT removed(mac);
}
