/*
 * Turns an activity's kind and detail into status text. Both public methods take the English
 * source string for the kind and put the detail in place of its %1; shownText() looks up the
 * translation in between. QT_TRANSLATE_NOOP leaves the literal as it is, so one string serves as
 * English text and as lookup key.
 */
#include "displayactivity.h"

#include <QCoreApplication>

namespace {
// The English text of an activity, with %1 for its detail.
const char *source(DisplayActivity::Kind kind)
{
    using Kind = DisplayActivity::Kind;
    switch (kind) {
    case Kind::idle:
        return "";
    case Kind::updating:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Updating…");
    case Kind::restarting:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Restarting…");
    case Kind::updated:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Updated");
    case Kind::notConfirmed:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Update not confirmed: the display still reports %1");
    case Kind::updatePassword:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Has a web password: update it from its own page");
    case Kind::updateFailed:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Failed: %1");
    case Kind::resetting:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Resetting…");
    case Kind::resetPassword:
        return QT_TRANSLATE_NOOP("DisplayActivity",
                                 "Has a web password: reset it from its own page, or remove it from the list");
    case Kind::notReachable:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Not reachable: %1. Remove it from the list only?");
    case Kind::resetFailed:
        return QT_TRANSLATE_NOOP("DisplayActivity", "Reset failed: HTTP %1");
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // about a kind without a text.
    return "";
}

QString withDetail(const QString &text, const QString &detail)
{
    // arg() logs a warning when there is no placeholder, hence the test. A detail of "404" gives
    // "Reset failed: HTTP 404"; for "Updated" any detail is ignored.
    return text.contains(QLatin1String("%1")) ? text.arg(detail) : text;
}
} // namespace

QString DisplayActivity::text() const
{
    return withDetail(QString::fromUtf8(source(kind)), detail);
}

QString DisplayActivity::shownText() const
{
    return kind == Kind::idle ? QString()
                              : withDetail(QCoreApplication::translate("DisplayActivity", source(kind)), detail);
}
