/*
 * Builds the texts a user reads about players, Bluetooth, stored secrets and the app itself. The
 * two names are fixed, the texts on player failures and Roon's approval come from SourceTexts, and
 * the rest are looked up with QCoreApplication::translate under the context "UserTexts". That
 * lookup happens at each call, so the translators must be installed earlier for a text to come out
 * translated. playerFailure() picks among the player texts, and all() gathers samples with fixed
 * arguments.
 */
#include "usertexts.h"

#include "sourcetexts.h"

#include <QCoreApplication>

namespace UserTexts {

QString musicPlayerFallback()
{
    return QStringLiteral("Music player");
}

QString roonExtensionName()
{
    // Also filled into roonWaitingForApproval(), so that text and Roon's list name the extension
    // alike.
    return QStringLiteral("Lumasong (Linux)");
}

QString roonWaitingForApproval()
{
    return SourceTexts::english(SourceTexts::roonApproval, roonExtensionName());
}

QString busAccessDenied()
{
    return SourceTexts::english(SourceTexts::busAccessDenied);
}

QString playerError(qint64 number)
{
    // QString::number ignores the locale: -2741 is filled in as "-2741", without grouping marks.
    return SourceTexts::english(SourceTexts::playerError, QString::number(number));
}

QString playerFailure(const PlayerFailure &failure, const QString &name)
{
    // There is no default case, so a compiler that checks switches can point out a new Kind. error
    // leaves the switch and is the one listed kind that uses failure.code; denied does not use
    // name.
    switch (failure.kind) {
    case PlayerFailure::Kind::notInstalled: return SourceTexts::english(SourceTexts::playerNotInstalled, name);
    case PlayerFailure::Kind::notRunning: return SourceTexts::english(SourceTexts::playerNotRunning, name);
    case PlayerFailure::Kind::notResponding: return SourceTexts::english(SourceTexts::playerNotResponding, name);
    case PlayerFailure::Kind::busy: return SourceTexts::english(SourceTexts::playerBusy, name);
    case PlayerFailure::Kind::denied: return busAccessDenied();
    case PlayerFailure::Kind::error: break;
    }
    return playerError(failure.code);
}

QString bluetoothUnsupported()
{
    // The literals stay inside the call because lupdate reads context and text from the source. A
    // changed wording no longer finds its old translation.
    return QCoreApplication::translate("UserTexts", "This computer has no Bluetooth LE adapter.");
}

QString bluetoothNotAllowed()
{
    return QCoreApplication::translate("UserTexts",
                                       "Lumasong may not use Bluetooth. Add your user to the \"bluetooth\" group "
                                       "(sudo usermod -aG bluetooth $USER) and log in again.");
}

QString bluetoothOff()
{
    return QCoreApplication::translate("UserTexts", "Bluetooth is off. Turn it on in the system settings or with "
                                                    "\"bluetoothctl power on\" to find new displays.");
}

QString bluetoothServiceMissing()
{
    return QCoreApplication::translate("UserTexts", "The Bluetooth service (BlueZ) is not running. Start it with "
                                                    "\"sudo systemctl start bluetooth\" to find new displays.");
}

QString plexTokenHint(const QString &location)
{
    // location is put into the sentence as given, so a caller has to pass it in the user's
    // language.
    return QCoreApplication::translate("UserTexts",
                                       "Reads what any Plex player on your server is playing. Token: in Plex Web, "
                                       "open a track's Get Info > View XML and copy X-Plex-Token from the address "
                                       "bar. The token is stored in %1.")
        .arg(location);
}

QString wifiPasswordHint(const QString &location, const QString &network)
{
    // Single quotes keep a network's name one word for the shell, whatever it
    // holds: a name a display reported must not run as a command when the
    // user pastes this line into a terminal.
    QString quoted = network.isEmpty() ? QStringLiteral("NAME") : network;
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // \' and opens it again: Bob's becomes 'Bob'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    quoted = QLatin1Char('\'') + quoted + QLatin1Char('\'');
    // Both values go in with one arg() call, which does not look into what it has inserted. With
    // two chained calls, a "%2" in location would be taken for the network's place.
    return QCoreApplication::translate("UserTexts",
                                       "The display only works on 2.4 GHz WiFi. Lumasong does not read the WiFi "
                                       "passwords this computer keeps, so type it once: Lumasong keeps it in %1 for "
                                       "the next display. To look it up: the network's details in the desktop's "
                                       "WiFi settings, or in a terminal: nmcli -s -g "
                                       "802-11-wireless-security.psk connection show %2")
        .arg(location, quoted);
}

QString localPlayersNote(const QString &musicName)
{
    return QCoreApplication::translate("UserTexts", "Only enabled sources are checked. %1 and Spotify are read only "
                                                    "while they run; Lumasong never launches them.")
        .arg(musicName);
}

QString aboutTagline()
{
    return QCoreApplication::translate("UserTexts", "Turns what plays in your music player, Spotify, Roon and Plex "
                                                    "into one feed for screens on your network.");
}

QList<Entry> all()
{
    const QString keyring = QStringLiteral("the keyring");
    // The list is kept by hand: a new text needs its own line, named like its function. The
    // translated entries are in the language installed at the time of the call.
    return {
        {QStringLiteral("musicPlayerFallback"), musicPlayerFallback()},
        {QStringLiteral("roonExtensionName"), roonExtensionName()},
        {QStringLiteral("roonWaitingForApproval"), roonWaitingForApproval()},
        {QStringLiteral("busAccessDenied"), busAccessDenied()},
        {QStringLiteral("playerError"), playerError(-2741)},
        {QStringLiteral("bluetoothUnsupported"), bluetoothUnsupported()},
        {QStringLiteral("bluetoothNotAllowed"), bluetoothNotAllowed()},
        {QStringLiteral("bluetoothOff"), bluetoothOff()},
        {QStringLiteral("bluetoothServiceMissing"), bluetoothServiceMissing()},
        {QStringLiteral("plexTokenHint"), plexTokenHint(keyring)},
        {QStringLiteral("wifiPasswordHint"), wifiPasswordHint(keyring, QStringLiteral("Home"))},
        {QStringLiteral("localPlayersNote"), localPlayersNote(musicPlayerFallback())},
        {QStringLiteral("aboutTagline"), aboutTagline()},
    };
}

} // namespace UserTexts
