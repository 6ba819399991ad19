#include "displaystexts.h"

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
                               : QCoreApplication::translate("DisplaysTexts", "Update all (%1)").arg(updatableCount);
}

QString firmwareLabel(DisplayBoard board)
{
    return QCoreApplication::translate("DisplaysTexts", "%1 firmware").arg(DisplayBoards::displayName(board));
}

QString firmwareValue(const std::optional<QString> &releaseVersion)
{
    return releaseVersion ? QCoreApplication::translate("DisplaysTexts", "%1 downloaded").arg(*releaseVersion) : QCoreApplication::translate("DisplaysTexts", "none yet");
}

static bool startsWithAny(const QString &text, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

Row row(const DisplayInfo &display, const std::optional<QString> &availableVersion)
{
    static const QString updating = QStringLiteral("Updating…");
    static const QString restarting = QStringLiteral("Restarting…");
    static const QString resetting = QStringLiteral("Resetting…");
    Row row;
    row.name = display.name;
    row.page = QUrl(QStringLiteral("http://") + display.ip + QLatin1Char('/'));
    row.glyph = display.board == DisplayBoard::waveshare ? QStringLiteral("▬") : QStringLiteral("▭");
    row.info = DisplayBoards::displayName(display.board) + QStringLiteral(" · v") + display.version
        + QStringLiteral(" · ") + display.ip;
    if (availableVersion)
        row.info += QStringLiteral(" · ") + QCoreApplication::translate("DisplaysTexts", "%1 available").arg(*availableVersion);
    if (!display.status.isEmpty())
        row.info += QStringLiteral(" · ") + display.status;
    row.warning = startsWithAny(display.status, {QStringLiteral("Failed"), QStringLiteral("Has"),
                                                 QStringLiteral("Not reachable"), QStringLiteral("Reset failed")});
    row.canUpdate = availableVersion && display.status != updating && display.status != restarting;
    row.canRemove = startsWithAny(display.status, {QStringLiteral("Has a web password"), QStringLiteral("Not reachable"),
                                                   QStringLiteral("Reset failed")});
    row.canReset = display.status != updating && display.status != restarting && display.status != resetting;
    row.resetTitle = QCoreApplication::translate("DisplaysTexts", "Reset %1 and remove it?").arg(display.name);
    return row;
}

QString caption(const QUrl &websiteBase)
{
    return QCoreApplication::translate("DisplaysTexts",
                                       "Lumasong checks %1 once a day and offers each display on your network the "
                                       "newest firmware for its kind (touch display or OLED). Older versions can be "
                                       "downloaded there and uploaded on a display’s own page.")
        .arg(websiteBase.host() + QStringLiteral("/firmware"));
}

QUrl firmwarePage(const QUrl &websiteBase)
{
    return QUrl(websiteBase.toString() + QStringLiteral("firmware/"));
}
}
