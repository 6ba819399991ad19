#pragma once

#include <QCoreApplication>
#include "displayinfo.h"

#include <QString>
#include <QUrl>
#include <optional>

// What the displays sections of the panel and the settings window say, and
// which actions a display's row offers, as plain functions of its state.
namespace DisplaysTexts {
// The constants below are marked for the catalog; text() translates one.
inline QString text(const char *source) { return QCoreApplication::translate("DisplaysTexts", source); }
// "New firmware is available for 3 displays.", or empty below 1.
QString menuNotice(int updatableCount);
// "Update", "Update All (3)", or empty below 1.
QString updateAllLabel(int updatableCount);
// "OLED firmware" and "1.3.0 downloaded" or "none yet".
QString firmwareLabel(DisplayBoard board);
QString firmwareValue(const std::optional<QString> &releaseVersion);

struct Row {
    QString name;
    QUrl page;       // the display's own web page
    QString glyph;   // filled for the touch display, outline for the OLED
    QString info;    // "OLED · v1.2.0 · 192.168.1.20 · 1.3.0 available · Updating…"
    bool warning = false;
    bool canUpdate = false;
    bool canRemove = false;
    bool canReset = false;
    QString resetTitle;
    bool operator==(const Row &) const = default;
};
// availableVersion: the newer release when an update is available for it.
Row row(const DisplayInfo &display, const std::optional<QString> &availableVersion);

// The caption naming the website, and the firmware page's address.
QString caption(const QUrl &websiteBase);
QUrl firmwarePage(const QUrl &websiteBase);

inline const char *const setupPrompt = QT_TRANSLATE_NOOP("DisplaysTexts", "New display? Lumasong sends it your WiFi over Bluetooth.");
inline const char *const noDisplays = QT_TRANSLATE_NOOP("DisplaysTexts", "No display has asked for the feed yet.");
inline const char *const resetHelp = QT_TRANSLATE_NOOP("DisplaysTexts", "Reset this display and remove it");
inline const char *const resetMessage = QT_TRANSLATE_NOOP(
    "DisplaysTexts", "The display goes back to factory settings: it forgets its WiFi and all its settings and waits "
                     "for setup again. You can set it up again over Bluetooth.");
}
