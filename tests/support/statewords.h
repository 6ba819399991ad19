#pragma once

// The states as tables in tests write them (the feed's words).

#include "track.h"

#include <QStringList>

inline const QStringList &stateWords()
{
    // In the order PlayState declares them.
    static const QStringList words{"playing", "paused", "stopped", "not_running", "unknown"};
    return words;
}
inline QString stateWord(PlayState state) { return stateWords().at(int(state)); }
inline PlayState stateFrom(const QString &word)
{
    const qsizetype i = stateWords().indexOf(word);
    return i < 0 ? PlayState::unknown : PlayState(i);
}
