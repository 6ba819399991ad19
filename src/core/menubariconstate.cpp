/*
 * Maps a play state to the tray symbol's name, with "idle" for whatever is neither playing nor
 * paused.
 */
#include "menubariconstate.h"

void MenuBarIconState::update(PlayState state)
{
    const QString next = state == PlayState::playing ? QStringLiteral("playing")
        : state == PlayState::paused                 ? QStringLiteral("paused")
                                                     : QStringLiteral("idle");
    if (next == m_symbol)
        return;
    // Assigned before the signal, so slots that call symbol() read the new name.
    m_symbol = next;
    Q_EMIT symbolChanged();
}
