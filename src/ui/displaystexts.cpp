#include "displaystexts.h"

#include <QStringList>

namespace DisplaysTexts {

QString menuNotice(int updatableCount)
{
    if (updatableCount < 1)
        return {};
    const QString what = updatableCount == 1 ? QStringLiteral("1 display")
                                             : QString::number(updatableCount) + QStringLiteral(" displays");
    return QStringLiteral("New firmware is available for ") + what + QLatin1Char('.');
}

QString updateAllLabel(int updatableCount)
{
    if (updatableCount < 1)
        return {};
    return updatableCount == 1 ? QStringLiteral("Update")
                               : QStringLiteral("Update all (") + QString::number(updatableCount) + QLatin1Char(')');
}

QString firmwareLabel(DisplayBoard board)
{
    return DisplayBoards::displayName(board) + QStringLiteral(" firmware");
}

QString firmwareValue(const std::optional<QString> &releaseVersion)
{
    return releaseVersion ? *releaseVersion + QStringLiteral(" downloaded") : QStringLiteral("none yet");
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
        row.info += QStringLiteral(" · ") + *availableVersion + QStringLiteral(" available");
    if (!display.status.isEmpty())
        row.info += QStringLiteral(" · ") + display.status;
    row.warning = startsWithAny(display.status, {QStringLiteral("Failed"), QStringLiteral("Has"),
                                                 QStringLiteral("Not reachable"), QStringLiteral("Reset failed")});
    row.canUpdate = availableVersion && display.status != updating && display.status != restarting;
    row.canRemove = startsWithAny(display.status, {QStringLiteral("Has a web password"), QStringLiteral("Not reachable"),
                                                   QStringLiteral("Reset failed")});
    row.canReset = display.status != updating && display.status != restarting && display.status != resetting;
    row.resetTitle = QStringLiteral("Reset ") + display.name + QStringLiteral(" and remove it?");
    return row;
}

QString caption(const QUrl &websiteBase)
{
    return QStringLiteral("Lumasong checks ") + websiteBase.host() + QStringLiteral("/firmware")
        + QStringLiteral(" once a day and offers each display on your network the newest firmware for its kind "
                         "(touch display or OLED). Older versions can be downloaded there and uploaded on a "
                         "display’s own page.");
}

QUrl firmwarePage(const QUrl &websiteBase)
{
    return QUrl(websiteBase.toString() + QStringLiteral("firmware/"));
}
}
