/*
 * Picks one player per call by comparing statuses with those remembered from the previous call, so
 * results depend on call history.
 */
#include "playerchoice.h"

namespace {

int rank(const QString &status)
{
    if (status == QLatin1String("Playing"))
        return 2;
    if (status == QLatin1String("Paused"))
        return 1;
    return 0;
}

} // namespace

QString PlayerChoice::choose(const QList<Seen> &players)
{
    ++m_step;
    QHash<QString, Known> known;
    for (const Seen &seen : players) {
        const auto before = m_known.constFind(seen.busName);
        const bool unchanged = before != m_known.constEnd() && before->status == seen.status;
        // A player first seen paused at step 3 and still paused at step 5 keeps 3.
        known.insert(seen.busName, Known{seen.status, unchanged ? before->changedAt : m_step});
    }
    // Replacing the whole map forgets absent players, so one that returns counts as newly changed.
    m_known = known;

    for (const Seen &seen : players) {
        if (seen.busName == m_current && rank(seen.status) == 2)
            return m_current;
    }
    const Seen *best = nullptr;
    for (const Seen &seen : players) {
        // Strict comparisons leave a full tie to the earlier candidate.
        if (!best || rank(seen.status) > rank(best->status)
            || (rank(seen.status) == rank(best->status)
                && m_known.value(seen.busName).changedAt > m_known.value(best->busName).changedAt))
            best = &seen;
    }
    m_current = best ? best->busName : QString();
    return m_current;
}
