#include "menubariconstate.h"

#include "appstate.h"

MenuBarIconState::MenuBarIconState(const AppState &state, QObject *parent)
    : QObject(parent)
{
    update(state.playState());
    connect(&state, &AppState::playStateChanged, this, [this, &state] { update(state.playState()); });
}

void MenuBarIconState::update(const QString &state)
{
    const QString next = (state == QLatin1String("playing") || state == QLatin1String("paused")) ? state
                                                                                             : QStringLiteral("idle");
    if (next == m_symbol)
        return;
    m_symbol = next;
    Q_EMIT symbolChanged();
}
