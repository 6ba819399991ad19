/*
 * Builds the wording for displays and decides which actions a row offers, without keeping any
 * state. The row function brings it together: it joins the facts known about a display into one
 * info line and derives the warning and the action flags from the kind of its current activity and
 * from whether a newer version was passed in. Two small helpers sort the activity kinds into those
 * that warn and those that offer removal.
 */
#include "displaystexts.h"

#include "displayrequests.h"
#include <QCoreApplication>

#include <QStringList>

namespace DisplaysTexts {

QString menuNotice(int updatableCount)
{
    if (updatableCount < 1)
        return {};
    // The English one-form is a message of its own: English needs no catalog.
    return updatableCount == 1
        ? QCoreApplication::translate("DisplaysTexts", "New firmware is available for %n display.", nullptr, 1)
        : QCoreApplication::translate("DisplaysTexts", "New firmware is available for %n displays.", nullptr,
                                      updatableCount);
}

QString updateAllLabel(int updatableCount)
{
    if (updatableCount < 1)
        return {};
    return updatableCount == 1 ? QCoreApplication::translate("DisplaysTexts", "Update")
                               : QCoreApplication::translate("DisplaysTexts", "Update All (%1)").arg(updatableCount);
}

QString firmwareLabel(DisplayBoard board)
{
    return QCoreApplication::translate("DisplaysTexts", "%1 firmware").arg(DisplayBoards::shownName(board));
}

QString firmwareValue(const std::optional<QString> &releaseVersion)
{
    return releaseVersion ? QCoreApplication::translate("DisplaysTexts", "%1 downloaded").arg(*releaseVersion) : QCoreApplication::translate("DisplaysTexts", "none yet");
}

// An update or reset that ended badly: the row is shown as a warning.
static bool isWarning(DisplayActivity::Kind kind)
{
    using Kind = DisplayActivity::Kind;
    // No default case, so a compiler that checks enum switches can point out a kind added later
    // but not sorted here.
    switch (kind) {
    case Kind::notConfirmed:
    case Kind::updatePassword:
    case Kind::updateFailed:
    case Kind::resetPassword:
    case Kind::notReachable:
    case Kind::resetFailed:
        return true;
    case Kind::idle:
    case Kind::updating:
    case Kind::restarting:
    case Kind::updated:
    case Kind::resetting:
        return false;
    }
    // Reached only by a value outside the listed kinds, which then shows no warning.
    return false;
}

// The failures after which the display can only be dropped from the list.
static bool offersRemoval(DisplayActivity::Kind kind)
{
    using Kind = DisplayActivity::Kind;
    // Narrower than isWarning: notConfirmed and updateFailed are shown as warnings too, but do not
    // offer removal.
    return kind == Kind::updatePassword || kind == Kind::resetPassword || kind == Kind::notReachable
        || kind == Kind::resetFailed;
}

Row row(const DisplayInfo &display, const std::optional<QString> &availableVersion)
{
    const DisplayActivity &activity = display.activity;
    Row row;
    row.name = display.name;
    row.page = DisplayRequests::url(display.ip, QStringLiteral("/"));
    // Any board other than waveshare gets the outline.
    row.glyph = display.board == DisplayBoard::waveshare ? QStringLiteral("▬") : QStringLiteral("▭");
    row.info = DisplayBoards::shownName(display.board) + QStringLiteral(" · v") + display.version
        + QStringLiteral(" · ") + display.ip;
    if (availableVersion)
        row.info += QStringLiteral(" · ") + QCoreApplication::translate("DisplaysTexts", "%1 available").arg(*availableVersion);
    if (activity.kind != DisplayActivity::Kind::idle)
        row.info += QStringLiteral(" · ") + activity.shownText();
    row.warning = isWarning(activity.kind);
    // Needs both a newer version and a display at rest: with 1.3.0 available but the activity
    // busy, the info line still names 1.3.0 while the update is not offered.
    row.canUpdate = availableVersion && !activity.isBusy();
    row.canRemove = offersRemoval(activity.kind);
    // Resetting is tested by name, so a running reset blocks a second one whether or not isBusy
    // counts it.
    row.canReset = !activity.isBusy() && activity.kind != DisplayActivity::Kind::resetting;
    row.resetTitle = QCoreApplication::translate("DisplaysTexts", "Reset %1 and remove it?").arg(display.name);
    return row;
}

QString caption(const QUrl &websiteBase)
{
    // Only the host is filled in, so scheme, port and path of the base do not show in the
    // sentence.
    return QCoreApplication::translate("DisplaysTexts",
                                       "Lumasong checks %1 once a day and offers each display on your network the "
                                       "newest firmware for its kind (touch display or OLED). Older versions can be "
                                       "downloaded there and uploaded on a display’s own page.")
        .arg(websiteBase.host() + QStringLiteral("/firmware"));
}

QUrl firmwarePage(const QUrl &websiteBase)
{
    // The parts are joined as plain text, so the base has to end in a slash; without one,
    // "firmware/" would run into the last part of the host or path.
    return QUrl(websiteBase.toString() + QStringLiteral("firmware/"));
}
}
