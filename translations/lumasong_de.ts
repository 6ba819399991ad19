<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>DesktopApp</name>
    <message>
        <source>%1 (readable only by you)</source>
        <translation>%1 (nur für Sie lesbar)</translation>
    </message>
    <message>
        <source>your keyring</source>
        <translation>Ihrem Schlüsselbund</translation>
    </message>
</context>
<context>
    <name>DesktopShell</name>
    <message>
        <source>Open Panel</source>
        <translation>Übersicht öffnen</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Quit Lumasong</source>
        <translation>Lumasong beenden</translation>
    </message>
</context>
<context>
    <name>DisplaySetupTexts</name>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <comment>one more</comment>
        <translation>
            <numerusform>%1 und %n weiteres</numerusform>
            <numerusform>%1 und %n weitere</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <comment>several more</comment>
        <translation>
            <numerusform>%1 und %n weiteres</numerusform>
            <numerusform>%1 und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Verbindung mit %1 wird hergestellt …</translation>
    </message>
    <message>
        <source>Connecting to the display…</source>
        <translation>Verbindung mit dem Display wird hergestellt …</translation>
    </message>
    <message>
        <source>The display is joining %1…</source>
        <translation>Das Display verbindet sich mit %1 …</translation>
    </message>
    <message>
        <source>It restarts once and then shows what’s playing. Its settings page: %1</source>
        <translation>Es startet einmal neu und zeigt dann, was gerade läuft. Seine Einstellungsseite: %1</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>%1  (open)</source>
        <translation>%1  (offen)</translation>
    </message>
    <message>
        <source>New display found</source>
        <translation>Neues Display gefunden</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Nicht jetzt</translation>
    </message>
    <message>
        <source>Set up…</source>
        <translation>Einrichten …</translation>
    </message>
    <message>
        <source>Set up a display</source>
        <translation>Ein Display einrichten</translation>
    </message>
    <message>
        <source>Set Up</source>
        <translation>Einrichten</translation>
    </message>
    <message>
        <source>Looking for displays nearby…</source>
        <translation>Displays in der Nähe werden gesucht …</translation>
    </message>
    <message>
        <source>A new display is ready for setup when it shows a QR code. To set up a display again, hold its BOOT button for 3 seconds.</source>
        <translation>Ein neues Display ist zum Einrichten bereit, wenn es einen QR-Code zeigt. Um ein Display erneut einzurichten, halten Sie seine BOOT-Taste 3 Sekunden lang gedrückt.</translation>
    </message>
    <message>
        <source>The display is on your network.</source>
        <translation>Das Display ist in Ihrem Netzwerk.</translation>
    </message>
    <message>
        <source>Other…</source>
        <translation>Anderes …</translation>
    </message>
</context>
<context>
    <name>DisplaySetupWindow</name>
    <message>
        <source>Set Up Display</source>
        <translation>Display einrichten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>WiFi network</source>
        <translation>WLAN</translation>
    </message>
    <message>
        <source>Network name</source>
        <translation>Netzwerkname</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Passwort verbergen</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>Lumasong address</source>
        <translation>Lumasong-Adresse</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Set Up Another</source>
        <translation>Weiteres einrichten</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>DisplaysSection</name>
    <message>
        <source>Displays</source>
        <translation>Displays</translation>
    </message>
    <message>
        <source>Set Up Display…</source>
        <translation>Display einrichten …</translation>
    </message>
    <message>
        <source>Check now</source>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Remove from List</source>
        <translation>Aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Reset and Remove</source>
        <translation>Zurücksetzen und entfernen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Firmware downloads</source>
        <translation>Firmware-Downloads</translation>
    </message>
    <message>
        <source>Reset…</source>
        <translation>Zurücksetzen …</translation>
    </message>
</context>
<context>
    <name>DisplaysTexts</name>
    <message numerus="yes">
        <source>New firmware is available for %n display.</source>
        <translation>
            <numerusform>Neue Firmware ist für %n Display verfügbar.</numerusform>
            <numerusform>Neue Firmware ist für %n Displays verfügbar.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>New firmware is available for %n displays.</source>
        <translation>
            <numerusform>Neue Firmware ist für %n Display verfügbar.</numerusform>
            <numerusform>Neue Firmware ist für %n Displays verfügbar.</numerusform>
        </translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Update all (%1)</source>
        <translation>Alle aktualisieren (%1)</translation>
    </message>
    <message>
        <source>%1 firmware</source>
        <translation>Firmware %1</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>%1 heruntergeladen</translation>
    </message>
    <message>
        <source>none yet</source>
        <translation>noch keine</translation>
    </message>
    <message>
        <source>%1 available</source>
        <translation>%1 verfügbar</translation>
    </message>
    <message>
        <source>Reset %1 and remove it?</source>
        <translation>%1 zurücksetzen und entfernen?</translation>
    </message>
    <message>
        <source>Lumasong checks %1 once a day and offers each display on your network the newest firmware for its kind (touch display or OLED). Older versions can be downloaded there and uploaded on a display’s own page.</source>
        <translation>Lumasong prüft %1 einmal am Tag und bietet jedem Display in Ihrem Netzwerk die neueste Firmware für seine Art an (Touch-Display oder OLED). Ältere Versionen können dort heruntergeladen und auf der eigenen Seite eines Displays hochgeladen werden.</translation>
    </message>
    <message>
        <source>New display? Lumasong sends it your WiFi over Bluetooth.</source>
        <translation>Neues Display? Lumasong schickt ihm Ihr WLAN über Bluetooth.</translation>
    </message>
    <message>
        <source>No display has asked for the feed yet.</source>
        <translation>Noch kein Display hat den Feed abgefragt.</translation>
    </message>
    <message>
        <source>Reset this display and remove it</source>
        <translation>Dieses Display zurücksetzen und entfernen</translation>
    </message>
</context>
<context>
    <name>Panel</name>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Update…</source>
        <translation>Aktualisieren …</translation>
    </message>
    <message>
        <source>Feed address: %1</source>
        <translation>Feed-Adresse: %1</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Open full-screen display</source>
        <translation>Vollbildanzeige öffnen</translation>
    </message>
    <message>
        <source>Quit Lumasong</source>
        <translation>Lumasong beenden</translation>
    </message>
</context>
<context>
    <name>PanelTexts</name>
    <message>
        <source>Playing</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausiert</translation>
    </message>
    <message>
        <source>All sources are off. Turn one on in Settings.</source>
        <translation>Alle Quellen sind aus. Schalten Sie eine in den Einstellungen ein.</translation>
    </message>
    <message>
        <source>Nothing playing</source>
        <translation>Es läuft nichts</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Wird geprüft …</translation>
    </message>
    <message>
        <source>Playing: %1</source>
        <translation>Läuft: %1</translation>
    </message>
    <message>
        <source>Paused: %1</source>
        <translation>Pausiert: %1</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Gestoppt</translation>
    </message>
    <message>
        <source>Stopped · %1</source>
        <translation>Gestoppt · %1</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>App not running</source>
        <translation>App läuft nicht</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>SettingsModel</name>
    <message>
        <source>Could not save the Plex token; it holds only until Lumasong quits</source>
        <translation>Das Plex-Token konnte nicht gespeichert werden; es gilt nur, bis Lumasong beendet wird</translation>
    </message>
</context>
<context>
    <name>SettingsTexts</name>
    <message>
        <source>Most recently started</source>
        <translation>Zuletzt gestartete</translation>
    </message>
    <message>
        <source>Prefer %1</source>
        <translation>%1 bevorzugen</translation>
    </message>
    <message numerus="yes">
        <source>%n minute</source>
        <translation>
            <numerusform>%n Minute</numerusform>
            <numerusform>%n Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minutes</source>
        <translation>
            <numerusform>%n Minute</numerusform>
            <numerusform>%n Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour</source>
        <translation>
            <numerusform>%n Stunde</numerusform>
            <numerusform>%n Stunden</numerusform>
        </translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Whichever is playing</source>
        <translation>Die gerade spielende</translation>
    </message>
    <message>
        <source>%1 (not found)</source>
        <translation>%1 (nicht gefunden)</translation>
    </message>
    <message>
        <source>The token is stored in %1, readable only by you.</source>
        <translation>Das Token wird in %1 gespeichert, nur für Sie lesbar.</translation>
    </message>
    <message>
        <source>The token is stored in your keyring.</source>
        <translation>Das Token wird in Ihrem Schlüsselbund gespeichert.</translation>
    </message>
    <message>
        <source>Reads what any Plex player on your server is playing. Token: in Plex Web, open a track&apos;s Get Info &gt; View XML and copy X-Plex-Token from the address bar.</source>
        <translation>Liest, was ein beliebiger Plex-Player auf Ihrem Server abspielt. Token: Öffnen Sie in Plex Web bei einem Titel „Informationen“ &gt; „XML anzeigen“ und kopieren Sie X-Plex-Token aus der Adresszeile.</translation>
    </message>
    <message>
        <source>Leave the address empty and Lumasong finds Roon on your network. Enter an address like 192.168.1.20:9330 only if it doesn’t. First time: in Roon, open Settings &gt; Extensions and enable “%1”.</source>
        <translation>Lassen Sie die Adresse leer, dann findet Lumasong Roon in Ihrem Netzwerk. Geben Sie eine Adresse wie 192.168.1.20:9330 nur ein, wenn das nicht klappt. Beim ersten Mal: Öffnen Sie in Roon „Settings“ &gt; „Extensions“ und aktivieren Sie „%1“.</translation>
    </message>
    <message>
        <source>Endpoints: /now, /now?ascii=1, /text, /sources, /zones, /control, /artwork (cover of the current track), /health, and /display (full-screen page for any browser on the network). Add &amp;source=music|spotify|roon|plex to pin one source, or &amp;zone=&lt;Roon zone&gt; to follow one room.</source>
        <translation>Endpunkte: /now, /now?ascii=1, /text, /sources, /zones, /control, /artwork (Cover des aktuellen Titels), /health und /display (Vollbildseite für jeden Browser im Netzwerk). Hängen Sie &amp;source=music|spotify|roon|plex an, um eine Quelle festzulegen, oder &amp;zone=&lt;Roon-Zone&gt;, um einem Raum zu folgen.</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Lumasong Settings</source>
        <translation>Lumasong-Einstellungen</translation>
    </message>
    <message>
        <source>Sources</source>
        <translation>Quellen</translation>
    </message>
    <message>
        <source>When several are playing</source>
        <translation>Wenn mehrere spielen</translation>
    </message>
    <message>
        <source>Treat paused as stopped after</source>
        <translation>Pausiert gilt als gestoppt nach</translation>
    </message>
    <message>
        <source>Zone</source>
        <translation>Zone</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Roon address</source>
        <translation>Roon-Adresse</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Plex server</source>
        <translation>Plex-Server</translation>
    </message>
    <message>
        <source>Token</source>
        <translation>Token</translation>
    </message>
    <message>
        <source>Plex token</source>
        <translation>Plex-Token</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>Any player (e.g. Plexamp)</source>
        <translation>Jeder Player (z. B. Plexamp)</translation>
    </message>
    <message>
        <source>Plex player</source>
        <translation>Plex-Player</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Feed URL</source>
        <translation>Feed-URL</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Open at login</source>
        <translation>Bei der Anmeldung öffnen</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Aktualisierungen</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Check for updates automatically</source>
        <translation>Automatisch nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Aktualisierungen suchen …</translation>
    </message>
    <message>
        <source>Listen on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow control from the network (/control)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release Notes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UserTexts</name>
    <message>
        <source>This computer has no Bluetooth LE adapter.</source>
        <translation>Dieser Computer hat keinen Bluetooth-LE-Adapter.</translation>
    </message>
    <message>
        <source>Lumasong may not use Bluetooth. Add your user to the &quot;bluetooth&quot; group (sudo usermod -aG bluetooth $USER) and log in again.</source>
        <translation>Lumasong darf Bluetooth nicht verwenden. Fügen Sie Ihren Benutzer der Gruppe „bluetooth“ hinzu (sudo usermod -aG bluetooth $USER) und melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>Bluetooth is off. Turn it on in the system settings or with &quot;bluetoothctl power on&quot; to find new displays.</source>
        <translation>Bluetooth ist aus. Schalten Sie es in den Systemeinstellungen oder mit „bluetoothctl power on“ ein, um neue Displays zu finden.</translation>
    </message>
    <message>
        <source>The Bluetooth service (BlueZ) is not running. Start it with &quot;sudo systemctl start bluetooth&quot; to find new displays.</source>
        <translation>Der Bluetooth-Dienst (BlueZ) läuft nicht. Starten Sie ihn mit „sudo systemctl start bluetooth“, um neue Displays zu finden.</translation>
    </message>
    <message>
        <source>Reads what any Plex player on your server is playing. Token: in Plex Web, open a track&apos;s Get Info &gt; View XML and copy X-Plex-Token from the address bar. The token is stored in %1.</source>
        <translation>Liest, was ein beliebiger Plex-Player auf Ihrem Server abspielt. Token: Öffnen Sie in Plex Web bei einem Titel „Informationen“ &gt; „XML anzeigen“ und kopieren Sie X-Plex-Token aus der Adresszeile. Das Token wird in %1 gespeichert.</translation>
    </message>
    <message>
        <source>The display only works on 2.4 GHz WiFi. Lumasong does not read the WiFi passwords this computer keeps, so type it once: Lumasong keeps it in %1 for the next display. To look it up: the network&apos;s details in the desktop&apos;s WiFi settings, or in a terminal: nmcli -s -g 802-11-wireless-security.psk connection show %2</source>
        <translation>Das Display funktioniert nur mit 2,4-GHz-WLAN. Lumasong liest die WLAN-Passwörter dieses Computers nicht, geben Sie es also einmal ein: Lumasong bewahrt es in %1 für das nächste Display auf. Nachsehen können Sie es in den Details des Netzwerks in den WLAN-Einstellungen der Arbeitsumgebung oder in einem Terminal: nmcli -s -g 802-11-wireless-security.psk connection show %2</translation>
    </message>
    <message>
        <source>Only enabled sources are checked. %1 and Spotify are read only while they run; Lumasong never launches them.</source>
        <translation>Nur eingeschaltete Quellen werden abgefragt. %1 und Spotify werden nur gelesen, während sie laufen; Lumasong startet sie nie.</translation>
    </message>
    <message>
        <source>Turns what plays in your music player, Spotify, Roon and Plex into one feed for screens on your network.</source>
        <translation>Macht aus dem, was in Ihrem Musik-Player, Spotify, Roon und Plex läuft, einen Feed für Bildschirme in Ihrem Netzwerk.</translation>
    </message>
</context>
</TS>
