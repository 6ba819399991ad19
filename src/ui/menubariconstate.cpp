/*
 * Reduces the play state to one of three symbol names and signals when that name changes.
 */
#include "menubariconstate.h"

#include "appstate.h"

MenuBarIconState::MenuBarIconState(const AppState &state, QObject *parent)
    : QObject(parent)
{
    // The signal reports only later changes, so the present state is taken here.
    update(state.playState());
    connect(&state, &AppState::playStateChanged, this, [this, &state] { update(state.playState()); });
}

void MenuBarIconState::update(PlayState state)
{
    // Every state besides playing and paused shows as idle.
    const QString next = state == PlayState::playing ? QStringLiteral("playing")
        : state == PlayState::paused                 ? QStringLiteral("paused")
                                                     : QStringLiteral("idle");
    if (next == m_symbol)
        return;
    m_symbol = next;
    Q_EMIT symbolChanged();
}
