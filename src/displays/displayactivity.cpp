#include "displayactivity.h"

QString DisplayActivity::text() const
{
    switch (kind) {
    case Kind::idle:
        return {};
    case Kind::updating:
        return QStringLiteral("Updating\u2026");
    case Kind::restarting:
        return QStringLiteral("Restarting\u2026");
    case Kind::updated:
        return QStringLiteral("Updated");
    case Kind::notConfirmed:
        return QStringLiteral("Update not confirmed: the display still reports ") + detail;
    case Kind::updatePassword:
        return QStringLiteral("Has a web password: update it from its own page");
    case Kind::updateFailed:
        return QStringLiteral("Failed: ") + detail;
    case Kind::resetting:
        return QStringLiteral("Resetting\u2026");
    case Kind::resetPassword:
        return QStringLiteral("Has a web password: reset it from its own page, or remove it from the list");
    case Kind::notReachable:
        return QStringLiteral("Not reachable: ") + detail + QStringLiteral(". Remove it from the list only?");
    case Kind::resetFailed:
        return QStringLiteral("Reset failed: HTTP ") + detail;
    }
    return {};
}
