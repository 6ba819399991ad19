#include "menubariconstate.h"

void MenuBarIconState::update(const QString &state)
{
    const QString next = (state == QLatin1String("playing") || state == QLatin1String("paused")) ? state
                                                                                             : QStringLiteral("idle");
    if (next == m_symbol)
        return;
    m_symbol = next;
    Q_EMIT symbolChanged();
}
