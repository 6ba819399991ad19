#pragma once

#include <QHash>
#include <QList>
#include <QString>

// Which of several MPRIS players stands for a source: a playing one before a
// paused one, then the one whose state changed last. A choice that is still
// playing is kept, so two playing players do not take turns.
class PlayerChoice {
public:
    struct Seen {
        QString busName;
        // MPRIS PlaybackStatus ("Playing", "Paused", "Stopped"), empty when unknown.
        QString status;
    };

    // players: the candidates, best first when all else is equal. Returns the
    // chosen bus name (empty for no candidates) and remembers it.
    QString choose(const QList<Seen> &players);
    QString current() const { return m_current; }

private:
    struct Known {
        QString status;
        quint64 changedAt = 0;
    };
    QHash<QString, Known> m_known;
    // Counts the choices made, to order state changes without a clock.
    quint64 m_step = 0;
    QString m_current;
};
