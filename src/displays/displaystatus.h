#pragma once

#include <QString>

// The status texts of a display's update and reset. The user interface looks
// at how they begin, so they must stay exactly as they are.
namespace DisplayStatus {
inline const QString updating = QStringLiteral("Updating\u2026");
inline const QString restarting = QStringLiteral("Restarting\u2026");
inline const QString updated = QStringLiteral("Updated");
inline const QString resetting = QStringLiteral("Resetting\u2026");
inline const QString updatePassword = QStringLiteral("Has a web password: update it from its own page");
inline const QString resetPassword =
    QStringLiteral("Has a web password: reset it from its own page, or remove it from the list");

// "Failed: " + reason.
inline QString updateFailed(const QString &reason) { return QStringLiteral("Failed: ") + reason; }
inline QString notReachable(const QString &description)
{
    return QStringLiteral("Not reachable: ") + description + QStringLiteral(". Remove it from the list only?");
}
inline QString resetFailed(int status) { return QStringLiteral("Reset failed: HTTP ") + QString::number(status); }

// An upload or reset under way or waiting for the display to come back.
inline bool isBusy(const QString &status) { return status == updating || status == restarting; }
}
