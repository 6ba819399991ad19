#pragma once

#include <QCoreApplication>
#include "displaysetup.h"
#include "settingstexts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// What the display setup window and the panel's setup notice say, and the
// rules of the setup form, as plain functions of the setup's state.
namespace DisplaySetupTexts {
// The constants below are marked for the catalog; text() translates one.
inline QString text(const char *source) { return QCoreApplication::translate("DisplaySetupTexts", source); }
// The panel's notice.
inline const char *const newDisplayFound = QT_TRANSLATE_NOOP("DisplaySetupTexts", "New display found");
inline const char *const notNow = QT_TRANSLATE_NOOP("DisplaySetupTexts", "Not Now");
inline const char *const setUpMenu = QT_TRANSLATE_NOOP("DisplaySetupTexts", "Set Up…");
// The first offered display's name, with " and N more" for the others.
QString offerLine(const QList<NearbyDisplay> &offered);

// The window, by phase.
inline const char *const pickTitle = QT_TRANSLATE_NOOP("DisplaySetupTexts", "Set up a display");
inline const char *const setUpRow = QT_TRANSLATE_NOOP("DisplaySetupTexts", "Set Up");
inline const char *const looking = QT_TRANSLATE_NOOP("DisplaySetupTexts", "Looking for displays nearby…");
inline const char *const pickHelp = QT_TRANSLATE_NOOP("DisplaySetupTexts", "A new display is ready for setup when it shows a QR code. To set up a "
                                               "display again, hold its BOOT button for 3 seconds.");
QString connecting(const std::optional<NearbyDisplay> &target);
QString joining(const QString &text);
inline const char *const doneTitle = QT_TRANSLATE_NOOP("DisplaySetupTexts", "The display is on your network.");
QString doneText(const QString &text);
QString formHeader(const std::optional<NearbyDisplay> &target);

// The network picker: one entry per network, a divider, and "Other…" (the
// empty choice).
inline const char *const otherNetwork = QT_TRANSLATE_NOOP("DisplaySetupTexts", "Other…");
QList<SettingsTexts::Choice> networkChoices(const QList<WiFiNetwork> &networks);

// The form's rules. network: the picker's choice, "" for "Other…".
QString networkName(const QString &network, const QString &typedNetwork);
// A protected network, and one that is not in the list (typed), asks for a password.
bool needsPassword(const QList<WiFiNetwork> &networks, const QString &network);
bool canSend(const QList<WiFiNetwork> &networks, const QString &network, const QString &typedNetwork,
             const QString &password);
constexpr int minimumPassword = 8;

// The network chosen by itself when the list arrives: the first with a stored
// password, else the first; none for an empty list.
std::optional<QString> automaticChoice(const QList<WiFiNetwork> &networks, const QHash<QString, QString> &stored);
}
