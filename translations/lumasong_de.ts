<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AppImageInstaller</name>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 ist keine Datei</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>cannot make %1 executable: %2</source>
        <translation>%1 kann nicht ausführbar gemacht werden: %2</translation>
    </message>
    <message>
        <source>cannot replace %1: %2</source>
        <translation>%1 kann nicht ersetzt werden: %2</translation>
    </message>
</context>
<context>
    <name>Appcast</name>
    <message>
        <source>it is not an RSS document</source>
        <translation>er ist kein RSS-Dokument</translation>
    </message>
    <message>
        <source>release %1 has no sparkle:version</source>
        <translation>Version %1 hat keine sparkle:version</translation>
    </message>
    <message>
        <source>%1 (line %2)</source>
        <translation>%1 (Zeile %2)</translation>
    </message>
    <message>
        <source>it has no channel</source>
        <translation>er hat keinen Kanal</translation>
    </message>
</context>
<context>
    <name>ApplyRow</name>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
</context>
<context>
    <name>AutostartEntry</name>
    <message>
        <source>Could not remove %1</source>
        <translation>%1 konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>The program&apos;s path cannot be written to a login entry</source>
        <translation>Der Pfad des Programms kann nicht in einen Anmeldeeintrag geschrieben werden</translation>
    </message>
    <message>
        <source>Could not create the folder %1</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>%1 takes a MAC address like AA:BB:CC:DD:EE:FF (or &quot;all&quot;), not &apos;%2&apos;.</source>
        <translation>%1 erwartet eine MAC-Adresse wie AA:BB:CC:DD:EE:FF (oder „all“), nicht „%2“.</translation>
    </message>
    <message>
        <source>%1 takes a MAC address like AA:BB:CC:DD:EE:FF, not &apos;%2&apos;.</source>
        <translation>%1 erwartet eine MAC-Adresse wie AA:BB:CC:DD:EE:FF, nicht „%2“.</translation>
    </message>
    <message>
        <source>%1 takes a number of seconds above 0 and at most 3600, not &apos;%2&apos;.</source>
        <translation>%1 erwartet eine Anzahl Sekunden über 0 und höchstens 3600, nicht „%2“.</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Die Version anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Run without a user interface (also the case when there is no display).</source>
        <translation>Ohne Benutzeroberfläche laufen (so auch, wenn es keinen Bildschirm gibt).</translation>
    </message>
    <message>
        <source>Read the Plex token from standard input, store it and exit.</source>
        <translation>Das Plex-Token von der Standardeingabe lesen, speichern und beenden.</translation>
    </message>
    <message>
        <source>Remove the stored Plex token instead.</source>
        <translation>Stattdessen das gespeicherte Plex-Token entfernen.</translation>
    </message>
    <message>
        <source>List the displays the running Lumasong knows.</source>
        <translation>Die Displays auflisten, die das laufende Lumasong kennt.</translation>
    </message>
    <message>
        <source>Print the full records as JSON.</source>
        <translation>Die vollständigen Einträge als JSON ausgeben.</translation>
    </message>
    <message>
        <source>MAC|all</source>
        <translation>MAC|all</translation>
    </message>
    <message>
        <source>Update a display&apos;s firmware (&quot;all&quot;: every online display that needs it).</source>
        <translation>Die Firmware eines Displays aktualisieren („all“: jedes erreichbare Display, das sie braucht).</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>Reset a display to factory settings and remove it from the list.</source>
        <translation>Ein Display auf Werkseinstellungen zurücksetzen und aus der Liste entfernen.</translation>
    </message>
    <message>
        <source>Remove a display from the list.</source>
        <translation>Ein Display aus der Liste entfernen.</translation>
    </message>
    <message>
        <source>Check the website for new display firmware now.</source>
        <translation>Jetzt auf der Website nach neuer Display-Firmware suchen.</translation>
    </message>
    <message>
        <source>List the displays in setup mode nearby, or set up the one named or addressed after it over Bluetooth (with --ssid).</source>
        <translation>Displays im Einrichtungsmodus in der Nähe auflisten oder das dahinter mit Namen oder Adresse genannte über Bluetooth einrichten (mit --ssid).</translation>
    </message>
    <message>
        <source>network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>The WiFi network the display joins; its password is read from standard input.</source>
        <translation>Das WLAN, mit dem sich das Display verbindet; sein Passwort wird von der Standardeingabe gelesen.</translation>
    </message>
    <message>
        <source>address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>The feed address given to the display (default: this machine&apos;s).</source>
        <translation>Die Feed-Adresse, die das Display erhält (Vorgabe: die dieses Computers).</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>How long to look for displays (default 10).</source>
        <translation>Wie lange nach Displays gesucht wird (Vorgabe 10).</translation>
    </message>
    <message>
        <source>Check for a new version of Lumasong now, print the outcome and exit.</source>
        <translation>Jetzt nach einer neuen Version von Lumasong suchen, das Ergebnis ausgeben und beenden.</translation>
    </message>
    <message>
        <source>Download, verify and install a new version of this AppImage, and exit.</source>
        <translation>Eine neue Version dieses AppImage herunterladen, prüfen, installieren und beenden.</translation>
    </message>
    <message>
        <source>%1 is given more than once.</source>
        <translation>%1 ist mehr als einmal angegeben.</translation>
    </message>
    <message>
        <source>%1 and %2 cannot be used together.</source>
        <translation>%1 und %2 können nicht zusammen verwendet werden.</translation>
    </message>
    <message>
        <source>%1 works only with %2.</source>
        <translation>%1 funktioniert nur mit %2.</translation>
    </message>
    <message>
        <source>Name one display (its name or address) after --setup-display.</source>
        <translation>Nennen Sie nach --setup-display ein Display (seinen Namen oder seine Adresse).</translation>
    </message>
    <message>
        <source>Set up a display with: lumasong --setup-display &lt;name or address&gt; --ssid &lt;network&gt;</source>
        <translation>Ein Display richten Sie so ein: lumasong --setup-display &lt;Name oder Adresse&gt; --ssid &lt;Netzwerk&gt;</translation>
    </message>
    <message>
        <source>--set-plex-token reads the token from standard input, not from the command line.</source>
        <translation>--set-plex-token liest das Token von der Standardeingabe, nicht von der Befehlszeile.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>[display]</source>
        <translation>[Display]</translation>
    </message>
    <message>
        <source>Running:</source>
        <translation>Betrieb:</translation>
    </message>
    <message>
        <source>Commands (one at a time; each does its job and exits):</source>
        <translation>Befehle (je einer; jeder erledigt seine Aufgabe und beendet sich):</translation>
    </message>
    <message>
        <source>Try &apos;lumasong --help&apos;.</source>
        <translation>Siehe „lumasong --help“.</translation>
    </message>
    <message>
        <source>Usage: lumasong [--headless]
       lumasong &lt;command&gt; [options]

Now-playing feed for screens on the home network. Without a command Lumasong runs: in the
system tray when there is a display, otherwise headless.</source>
        <translation>Aufruf: lumasong [--headless]
        lumasong &lt;Befehl&gt; [Optionen]

Feed mit dem, was gerade läuft, für Bildschirme im Heimnetz. Ohne Befehl läuft
Lumasong im Systemabschnitt der Kontrollleiste, wenn es einen Bildschirm gibt,
sonst ohne Oberfläche.</translation>
    </message>
    <message>
        <source>Exit status: 0 done, 1 failed, 2 wrong command line, 3 Lumasong is not running (commands
on the displays), 4 Lumasong is already running. More in lumasong(1).</source>
        <translation>Rückgabewert: 0 erledigt, 1 fehlgeschlagen, 2 falsche Befehlszeile, 3 Lumasong
läuft nicht (Befehle für die Displays), 4 Lumasong läuft bereits. Mehr in
lumasong(1).</translation>
    </message>
</context>
<context>
    <name>ControlClient</name>
    <message>
        <source>Lumasong is not running.</source>
        <translation>Lumasong läuft nicht.</translation>
    </message>
    <message>
        <source>Lumasong ended the request without an answer.</source>
        <translation>Lumasong hat die Anfrage ohne Antwort beendet.</translation>
    </message>
</context>
<context>
    <name>ControlServer</name>
    <message>
        <source>This instance does not know that request.</source>
        <translation>Diese Instanz kennt diese Anfrage nicht.</translation>
    </message>
</context>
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
    <name>DisplayActivity</name>
    <message>
        <source>Updating…</source>
        <translation>Wird aktualisiert …</translation>
    </message>
    <message>
        <source>Restarting…</source>
        <translation>Startet neu …</translation>
    </message>
    <message>
        <source>Updated</source>
        <translation>Aktualisiert</translation>
    </message>
    <message>
        <source>Update not confirmed: the display still reports %1</source>
        <translation>Aktualisierung nicht bestätigt: Das Display meldet weiterhin %1</translation>
    </message>
    <message>
        <source>Has a web password: update it from its own page</source>
        <translation>Hat ein Web-Passwort: Aktualisieren Sie es über seine eigene Seite</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Resetting…</source>
        <translation>Wird zurückgesetzt …</translation>
    </message>
    <message>
        <source>Has a web password: reset it from its own page, or remove it from the list</source>
        <translation>Hat ein Web-Passwort: Setzen Sie es über seine eigene Seite zurück oder entfernen Sie es aus der Liste</translation>
    </message>
    <message>
        <source>Not reachable: %1. Remove it from the list only?</source>
        <translation>Nicht erreichbar: %1. Nur aus der Liste entfernen?</translation>
    </message>
    <message>
        <source>Reset failed: HTTP %1</source>
        <translation>Zurücksetzen fehlgeschlagen: HTTP %1</translation>
    </message>
</context>
<context>
    <name>DisplayBoards</name>
    <message>
        <source>OLED</source>
        <translation>OLED</translation>
    </message>
    <message>
        <source>Touch display</source>
        <translation>Touch-Display</translation>
    </message>
</context>
<context>
    <name>DisplayCommands</name>
    <message>
        <source>No display with the MAC address %1 is known.</source>
        <translation>Kein Display mit der MAC-Adresse %1 ist bekannt.</translation>
    </message>
    <message>
        <source>Unknown command: %1</source>
        <translation>Unbekannter Befehl: %1</translation>
    </message>
    <message>
        <source>%1 available</source>
        <translation>%1 verfügbar</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>No display has asked for the feed yet.</source>
        <translation>Noch kein Display hat den Feed abgefragt.</translation>
    </message>
    <message>
        <source>%1 is busy: %2</source>
        <translation>%1 ist beschäftigt: %2</translation>
    </message>
    <message>
        <source>No %1 firmware has been downloaded yet.</source>
        <translation>Es wurde noch keine Firmware für %1 heruntergeladen.</translation>
    </message>
    <message>
        <source>%1 already runs %2; the newest %3 firmware is %4.</source>
        <translation>%1 läuft bereits mit %2; die neueste Firmware für %3 ist %4.</translation>
    </message>
    <message>
        <source>The stored %1 firmware could not be used; check for firmware again.</source>
        <translation>Die gespeicherte Firmware für %1 konnte nicht verwendet werden; suchen Sie erneut nach Firmware.</translation>
    </message>
    <message>
        <source>No display needs an update.</source>
        <translation>Kein Display braucht eine Aktualisierung.</translation>
    </message>
    <message>
        <source>%1: the stored firmware could not be used</source>
        <translation>%1: Die gespeicherte Firmware konnte nicht verwendet werden</translation>
    </message>
    <message>
        <source>The address of %1 cannot be used.</source>
        <translation>Die Adresse von %1 kann nicht verwendet werden.</translation>
    </message>
    <message>
        <source>Removed %1 from the list.</source>
        <translation>%1 wurde aus der Liste entfernt.</translation>
    </message>
    <message>
        <source>Reset to factory settings and removed from the list.</source>
        <translation>Auf Werkseinstellungen zurückgesetzt und aus der Liste entfernt.</translation>
    </message>
    <message>
        <source>Removed from the list.</source>
        <translation>Aus der Liste entfernt.</translation>
    </message>
</context>
<context>
    <name>DisplaySetup</name>
    <message>
        <source>The display did not answer over Bluetooth. Is it still in setup mode?</source>
        <translation>Das Display hat über Bluetooth nicht geantwortet. Ist es noch im Einrichtungsmodus?</translation>
    </message>
    <message>
        <source>No answer from the display. Check that it shows the setup screen and try again.</source>
        <translation>Keine Antwort vom Display. Prüfen Sie, ob es den Einrichtungsbildschirm zeigt, und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>This does not look like a Lumasong display.</source>
        <translation>Das scheint kein Lumasong-Display zu sein.</translation>
    </message>
    <message>
        <source>This display&apos;s firmware does not offer Bluetooth setup.</source>
        <translation>Die Firmware dieses Displays bietet keine Einrichtung über Bluetooth.</translation>
    </message>
    <message>
        <source>Not connected to the display any more.</source>
        <translation>Nicht mehr mit dem Display verbunden.</translation>
    </message>
    <message>
        <source>The display could not join the network.</source>
        <translation>Das Display konnte sich nicht mit dem Netzwerk verbinden.</translation>
    </message>
    <message>
        <source> It is back in setup mode: check the password and try again.</source>
        <translation> Es ist wieder im Einrichtungsmodus: Prüfen Sie das Passwort und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Lost the Bluetooth connection while the display was joining. If it does not show up under Displays in a minute, try again.</source>
        <translation>Die Bluetooth-Verbindung ging verloren, während sich das Display verband. Wenn es nicht in einer Minute unter Displays erscheint, versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Lost the Bluetooth connection to the display.</source>
        <translation>Die Bluetooth-Verbindung zum Display ging verloren.</translation>
    </message>
    <message>
        <source>Lumasong display</source>
        <translation>Lumasong-Display</translation>
    </message>
    <message>
        <source>Wrong password.</source>
        <translation>Falsches Passwort.</translation>
    </message>
    <message>
        <source>Could not connect: %1</source>
        <translation>Verbindung fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>Could not send the settings: %1</source>
        <translation>Die Einstellungen konnten nicht gesendet werden: %1</translation>
    </message>
    <message>
        <source>firmware %1</source>
        <translation>Firmware %1</translation>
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
    <message>
        <source>Not Now</source>
        <translation>Nicht jetzt</translation>
    </message>
    <message>
        <source>Set Up…</source>
        <translation>Einrichten …</translation>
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
    <message>
        <source>Looking for networks…</source>
        <translation>Netzwerke werden gesucht …</translation>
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
    <message>
        <source>Check Now</source>
        <translation>Jetzt prüfen</translation>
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
    <message>
        <source>Update All (%1)</source>
        <translation>Alle aktualisieren (%1)</translation>
    </message>
    <message>
        <source>The display goes back to factory settings: it forgets its WiFi and all its settings and waits for setup again. You can set it up again over Bluetooth.</source>
        <translation>Das Display wird auf die Werkseinstellungen zurückgesetzt: Es vergisst sein WLAN und alle seine Einstellungen und wartet erneut auf die Einrichtung. Sie können es über Bluetooth wieder einrichten.</translation>
    </message>
</context>
<context>
    <name>FileSecretStore</name>
    <message>
        <source>The secrets file %1 is damaged and could not be set aside.</source>
        <translation>Die Datei mit den Geheimnissen %1 ist beschädigt und konnte nicht beiseitegelegt werden.</translation>
    </message>
    <message>
        <source>The secrets file %1 was damaged and could not be read; it is kept as %2.</source>
        <translation>Die Datei mit den Geheimnissen %1 war beschädigt und konnte nicht gelesen werden; sie wird als %2 aufbewahrt.</translation>
    </message>
</context>
<context>
    <name>FirmwareReleases</name>
    <message>
        <source>Not checked yet</source>
        <translation>Noch nicht geprüft</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Wird geprüft …</translation>
    </message>
    <message>
        <source>website not reachable</source>
        <translation>Website nicht erreichbar</translation>
    </message>
    <message>
        <source>nothing published yet</source>
        <translation>noch nichts veröffentlicht</translation>
    </message>
    <message>
        <source>website answered %1</source>
        <translation>Website antwortete %1</translation>
    </message>
    <message>
        <source>could not download %1</source>
        <translation>%1 konnte nicht heruntergeladen werden</translation>
    </message>
    <message>
        <source>%1 failed the check, not used</source>
        <translation>%1 hat die Prüfung nicht bestanden, nicht verwendet</translation>
    </message>
    <message>
        <source>could not save %1: %2</source>
        <translation>%1 konnte nicht gespeichert werden: %2</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Lumasong is already running.</source>
        <translation>Lumasong läuft bereits.</translation>
    </message>
    <message>
        <source>The control socket is not available: %1</source>
        <translation>Der Steuer-Socket ist nicht verfügbar: %1</translation>
    </message>
    <message>
        <source>Lumasong is running without a user interface.</source>
        <translation>Lumasong läuft ohne Benutzeroberfläche.</translation>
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
        <source>Quit Lumasong</source>
        <translation>Lumasong beenden</translation>
    </message>
    <message>
        <source>Open Full-Screen Display</source>
        <translation>Vollbildanzeige öffnen</translation>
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
    <message>
        <source>No tray shows Lumasong&apos;s icon. Closing this window keeps the feed running; open Lumasong from the application menu to see it again.</source>
        <translation>Keine Kontrollleiste zeigt das Symbol von Lumasong. Wenn Sie dieses Fenster schließen, läuft der Feed weiter; öffnen Sie Lumasong im Anwendungsmenü, um es wieder zu sehen.</translation>
    </message>
    <message>
        <source>Lumasong keeps running</source>
        <translation>Lumasong läuft weiter</translation>
    </message>
    <message>
        <source>The feed still serves your displays. Open Lumasong from the application menu to see its window again.</source>
        <translation>Der Feed beliefert Ihre Displays weiterhin. Öffnen Sie Lumasong im Anwendungsmenü, um sein Fenster wieder zu sehen.</translation>
    </message>
    <message>
        <source>the window is closed and Lumasong keeps running without a tray icon; open Lumasong from the application menu (or run lumasong again) to see it</source>
        <translation>das Fenster ist geschlossen und Lumasong läuft ohne Symbol in der Kontrollleiste weiter; öffnen Sie Lumasong im Anwendungsmenü (oder starten Sie lumasong erneut), um es zu sehen</translation>
    </message>
</context>
<context>
    <name>PlexTokenCommand</name>
    <message>
        <source>The Plex token is too long; nothing was saved.</source>
        <translation>Das Plex-Token ist zu lang; es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>Give the Plex token alone on one line; nothing was saved.</source>
        <translation>Geben Sie das Plex-Token allein in einer Zeile an; es wurde nichts gespeichert.</translation>
    </message>
    <message>
        <source>No Plex token was given; nothing was changed. To remove the stored token: lumasong --set-plex-token --remove</source>
        <translation>Es wurde kein Plex-Token angegeben; nichts wurde geändert. So entfernen Sie das gespeicherte Token: lumasong --set-plex-token --remove</translation>
    </message>
    <message>
        <source>Could not save the Plex token in %1.</source>
        <translation>Das Plex-Token konnte nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>Plex token removed from %1.</source>
        <translation>Plex-Token aus %1 entfernt.</translation>
    </message>
    <message>
        <source>Plex token saved in %1.</source>
        <translation>Plex-Token in %1 gespeichert.</translation>
    </message>
    <message>
        <source>Cannot read standard input.</source>
        <translation>Die Standardeingabe kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Plex token: </source>
        <translation>Plex-Token: </translation>
    </message>
</context>
<context>
    <name>QtBleCentral</name>
    <message>
        <source>Bluetooth is not available</source>
        <translation>Bluetooth ist nicht verfügbar</translation>
    </message>
</context>
<context>
    <name>RelativeDate</name>
    <message numerus="yes">
        <source>%n year(s) ago</source>
        <translation>
            <numerusform>vor %n Jahr</numerusform>
            <numerusform>vor %n Jahren</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n year(s)</source>
        <translation>
            <numerusform>in %n Jahr</numerusform>
            <numerusform>in %n Jahren</numerusform>
        </translation>
    </message>
    <message>
        <source>last year</source>
        <translation>letztes Jahr</translation>
    </message>
    <message>
        <source>next year</source>
        <translation>nächstes Jahr</translation>
    </message>
    <message numerus="yes">
        <source>%n month(s) ago</source>
        <translation>
            <numerusform>vor %n Monat</numerusform>
            <numerusform>vor %n Monaten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n month(s)</source>
        <translation>
            <numerusform>in %n Monat</numerusform>
            <numerusform>in %n Monaten</numerusform>
        </translation>
    </message>
    <message>
        <source>last month</source>
        <translation>letzten Monat</translation>
    </message>
    <message>
        <source>next month</source>
        <translation>nächsten Monat</translation>
    </message>
    <message numerus="yes">
        <source>%n week(s) ago</source>
        <translation>
            <numerusform>vor %n Woche</numerusform>
            <numerusform>vor %n Wochen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n week(s)</source>
        <translation>
            <numerusform>in %n Woche</numerusform>
            <numerusform>in %n Wochen</numerusform>
        </translation>
    </message>
    <message>
        <source>last week</source>
        <translation>letzte Woche</translation>
    </message>
    <message>
        <source>next week</source>
        <translation>nächste Woche</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) ago</source>
        <translation>
            <numerusform>vor %n Tag</numerusform>
            <numerusform>vor %n Tagen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n day(s)</source>
        <translation>
            <numerusform>in %n Tag</numerusform>
            <numerusform>in %n Tagen</numerusform>
        </translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>gestern</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>morgen</translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s) ago</source>
        <translation>
            <numerusform>vor %n Stunde</numerusform>
            <numerusform>vor %n Stunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n hour(s)</source>
        <translation>
            <numerusform>in %n Stunde</numerusform>
            <numerusform>in %n Stunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s) ago</source>
        <translation>
            <numerusform>vor %n Minute</numerusform>
            <numerusform>vor %n Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n minute(s)</source>
        <translation>
            <numerusform>in %n Minute</numerusform>
            <numerusform>in %n Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n second(s) ago</source>
        <translation>
            <numerusform>vor %n Sekunde</numerusform>
            <numerusform>vor %n Sekunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n second(s)</source>
        <translation>
            <numerusform>in %n Sekunde</numerusform>
            <numerusform>in %n Sekunden</numerusform>
        </translation>
    </message>
    <message>
        <source>now</source>
        <translation>jetzt</translation>
    </message>
</context>
<context>
    <name>ServerStateTexts</name>
    <message>
        <source>Starting…</source>
        <translation>Wird gestartet …</translation>
    </message>
    <message>
        <source>Serving on port %1</source>
        <translation>Bereit auf Port %1</translation>
    </message>
    <message>
        <source>Port %1 is already in use by another program</source>
        <translation>Port %1 wird bereits von einem anderen Programm verwendet</translation>
    </message>
    <message>
        <source>Port %1: %2</source>
        <translation>Port %1: %2</translation>
    </message>
    <message>
        <source>Listen address %1 is not an IP address</source>
        <translation>Die Empfangsadresse %1 ist keine IP-Adresse</translation>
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
        <translation>Empfangen auf</translation>
    </message>
    <message>
        <source>All addresses</source>
        <translation>Allen Adressen</translation>
    </message>
    <message>
        <source>Allow control from the network (/control)</source>
        <translation>Steuerung aus dem Netzwerk erlauben (/control)</translation>
    </message>
    <message>
        <source>Release Notes</source>
        <translation>Versionshinweise</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
</context>
<context>
    <name>SetupDisplayCommand</name>
    <message>
        <source>WiFi password for %1 (empty for an open network): </source>
        <translation>WLAN-Passwort für %1 (leer für ein offenes Netzwerk): </translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>the display</source>
        <translation>das Display</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Verbindung mit %1 wird hergestellt …</translation>
    </message>
    <message>
        <source>The display did not take the settings.</source>
        <translation>Das Display hat die Einstellungen nicht übernommen.</translation>
    </message>
    <message>
        <source>Connected. Sending the settings for %1…</source>
        <translation>Verbunden. Die Einstellungen für %1 werden gesendet …</translation>
    </message>
    <message>
        <source>The display is joining %1…</source>
        <translation>Das Display verbindet sich mit %1 …</translation>
    </message>
    <message>
        <source>%1 is on your network: %2</source>
        <translation>%1 ist in Ihrem Netzwerk: %2</translation>
    </message>
    <message>
        <source>The setup stopped.</source>
        <translation>Die Einrichtung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>No display in setup mode called %1 was found nearby.</source>
        <translation>In der Nähe wurde kein Display namens %1 im Einrichtungsmodus gefunden.</translation>
    </message>
    <message>
        <source>No displays in setup mode nearby.</source>
        <translation>Keine Displays im Einrichtungsmodus in der Nähe.</translation>
    </message>
    <message>
        <source>Could not read the WiFi password from standard input.</source>
        <translation>Das WLAN-Passwort konnte nicht von der Standardeingabe gelesen werden.</translation>
    </message>
    <message>
        <source>A WiFi password has at least 8 characters; give none for an open network.</source>
        <translation>Ein WLAN-Passwort hat mindestens 8 Zeichen; geben Sie für ein offenes Netzwerk keines an.</translation>
    </message>
</context>
<context>
    <name>SourceTexts</name>
    <message>
        <source>Add your Plex server address and token in Settings</source>
        <translation>Geben Sie in den Einstellungen die Adresse Ihres Plex-Servers und das Token ein</translation>
    </message>
    <message>
        <source>Invalid Plex server address</source>
        <translation>Ungültige Plex-Server-Adresse</translation>
    </message>
    <message>
        <source>Plex token was rejected</source>
        <translation>Das Plex-Token wurde abgelehnt</translation>
    </message>
    <message>
        <source>Unexpected answer from the Plex server</source>
        <translation>Unerwartete Antwort vom Plex-Server</translation>
    </message>
    <message>
        <source>Plex server not reachable (%1)</source>
        <translation>Plex-Server nicht erreichbar (%1)</translation>
    </message>
    <message>
        <source>Plex server answered %1</source>
        <translation>Plex-Server antwortete %1</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Looking for a Roon Core…</source>
        <translation>Roon Core wird gesucht …</translation>
    </message>
    <message>
        <source>No Roon Core found on this network</source>
        <translation>Kein Roon Core in diesem Netzwerk gefunden</translation>
    </message>
    <message>
        <source>Connecting to Roon Core…</source>
        <translation>Verbindung mit Roon Core wird hergestellt …</translation>
    </message>
    <message>
        <source>Lost the Roon Core, reconnecting…</source>
        <translation>Verbindung zum Roon Core verloren, neuer Versuch …</translation>
    </message>
    <message>
        <source>Roon Core refused the connection (%1)</source>
        <translation>Roon Core hat die Verbindung abgelehnt (%1)</translation>
    </message>
    <message>
        <source>Connected to %1, but could not save the Roon token (%2)</source>
        <translation>Mit %1 verbunden, aber das Roon-Token konnte nicht gespeichert werden (%2)</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Mit %1 verbunden</translation>
    </message>
    <message>
        <source>Enable &quot;%1&quot; in Roon &gt; Settings &gt; Extensions</source>
        <translation>Aktivieren Sie „%1“ in Roon unter „Settings“ &gt; „Extensions“</translation>
    </message>
    <message>
        <source>Roon is turned off in Lumasong</source>
        <translation>Roon ist in Lumasong ausgeschaltet</translation>
    </message>
    <message>
        <source>%1 is not installed</source>
        <translation>%1 ist nicht installiert</translation>
    </message>
    <message>
        <source>%1 is not running</source>
        <translation>%1 läuft nicht</translation>
    </message>
    <message>
        <source>%1 is not responding</source>
        <translation>%1 antwortet nicht</translation>
    </message>
    <message>
        <source>%1 is busy</source>
        <translation>%1 ist beschäftigt</translation>
    </message>
    <message>
        <source>Player error %1</source>
        <translation>Player-Fehler %1</translation>
    </message>
    <message>
        <source>No permission. The session bus refused Lumasong&apos;s call to the player; check the sandbox Lumasong runs in or the D-Bus policy.</source>
        <translation>Keine Berechtigung. Der Sitzungsbus hat den Aufruf von Lumasong an den Player abgelehnt; prüfen Sie die Sandbox, in der Lumasong läuft, oder die D-Bus-Richtlinie.</translation>
    </message>
</context>
<context>
    <name>UpdateCheck</name>
    <message>
        <source>Lumasong cannot check for updates: this build has no release key to verify them with.</source>
        <translation>Lumasong kann nicht nach Aktualisierungen suchen: Dieser Build hat keinen Release-Schlüssel, um sie zu prüfen.</translation>
    </message>
    <message>
        <source>The update feed %1 was refused: %2.</source>
        <translation>Der Aktualisierungs-Feed %1 wurde abgelehnt: %2.</translation>
    </message>
    <message>
        <source>The update feed is larger than the %1 allowed.</source>
        <translation>Der Aktualisierungs-Feed ist größer als die erlaubten %1.</translation>
    </message>
    <message>
        <source>its package</source>
        <translation>sein Paket</translation>
    </message>
    <message>
        <source>The update feed</source>
        <translation>Der Aktualisierungs-Feed</translation>
    </message>
    <message>
        <source>%1 redirects to %2, which was refused: %3.</source>
        <translation>%1 leitet auf %2 um, was abgelehnt wurde: %3.</translation>
    </message>
    <message>
        <source>%1: it did not arrive within %2 seconds.</source>
        <translation>%1: Es kam nicht innerhalb von %2 Sekunden an.</translation>
    </message>
    <message>
        <source>%1: nothing arrived for %2 seconds.</source>
        <translation>%1: %2 Sekunden lang kam nichts an.</translation>
    </message>
    <message>
        <source>%1: the server answered HTTP %2.</source>
        <translation>%1: Der Server antwortete mit HTTP %2.</translation>
    </message>
    <message>
        <source>The update feed could not be loaded</source>
        <translation>Der Aktualisierungs-Feed konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>The update feed is not a valid appcast: %1.</source>
        <translation>Der Aktualisierungs-Feed ist kein gültiger Appcast: %1.</translation>
    </message>
    <message>
        <source>Lumasong is up to date (%1)</source>
        <translation>Lumasong ist aktuell (%1)</translation>
    </message>
    <message>
        <source>Refused Lumasong %1: </source>
        <translation>Lumasong %1 abgelehnt: </translation>
    </message>
    <message>
        <source>The package for Lumasong %1 cannot be written in %2: %3.</source>
        <translation>Das Paket für Lumasong %1 kann nicht in %2 geschrieben werden: %3.</translation>
    </message>
    <message>
        <source>its package is %1 bytes, but the update feed gives %2.</source>
        <translation>sein Paket hat %1 Byte, der Aktualisierungs-Feed nennt aber %2.</translation>
    </message>
    <message>
        <source>its package is larger than the %1 bytes the update feed gives.</source>
        <translation>sein Paket ist größer als die %1 Byte, die der Aktualisierungs-Feed nennt.</translation>
    </message>
    <message>
        <source>The package for Lumasong %1 cannot be written to %2: %3.</source>
        <translation>Das Paket für Lumasong %1 kann nicht nach %2 geschrieben werden: %3.</translation>
    </message>
    <message>
        <source>The package for Lumasong %1 could not be downloaded</source>
        <translation>Das Paket für Lumasong %1 konnte nicht heruntergeladen werden</translation>
    </message>
    <message>
        <source>The package for Lumasong %1 cannot be read back from %2: %3.</source>
        <translation>Das Paket für Lumasong %1 kann nicht aus %2 zurückgelesen werden: %3.</translation>
    </message>
    <message>
        <source>the signature of its package does not match the Lumasong release key.</source>
        <translation>die Signatur seines Pakets passt nicht zum Release-Schlüssel von Lumasong.</translation>
    </message>
    <message>
        <source>its package was not released as version %1 (its release signature does not match).</source>
        <translation>sein Paket wurde nicht als Version %1 veröffentlicht (seine Release-Signatur passt nicht).</translation>
    </message>
    <message>
        <source>Lumasong %1 could not be installed: %2. The installed version is unchanged.</source>
        <translation>Lumasong %1 konnte nicht installiert werden: %2. Die installierte Version ist unverändert.</translation>
    </message>
    <message>
        <source>Lumasong %1 is installed in %2. Restart Lumasong to use it.</source>
        <translation>Lumasong %1 ist in %2 installiert. Starten Sie Lumasong neu, um es zu verwenden.</translation>
    </message>
    <message>
        <source>Lumasong %1 is available: %2</source>
        <translation>Lumasong %1 ist verfügbar: %2</translation>
    </message>
</context>
<context>
    <name>UpdateCommand</name>
    <message>
        <source>This copy of Lumasong was not started from an AppImage; install updates with your package manager.</source>
        <translation>Dieses Lumasong wurde nicht aus einem AppImage gestartet; installieren Sie Aktualisierungen mit Ihrer Paketverwaltung.</translation>
    </message>
    <message>
        <source>The update cannot be installed: %1.</source>
        <translation>Die Aktualisierung kann nicht installiert werden: %1.</translation>
    </message>
</context>
<context>
    <name>UpdateController</name>
    <message>
        <source>Checking for updates…</source>
        <translation>Suche nach Aktualisierungen …</translation>
    </message>
    <message>
        <source>Installing Lumasong %1…</source>
        <translation>Lumasong %1 wird installiert …</translation>
    </message>
    <message>
        <source>Lumasong %1 could not be installed: %2.</source>
        <translation>Lumasong %1 konnte nicht installiert werden: %2.</translation>
    </message>
    <message>
        <source>Lumasong %1 is available.</source>
        <translation>Lumasong %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>Lumasong %1 is installed. Restart Lumasong to use it.</source>
        <translation>Lumasong %1 ist installiert. Starten Sie Lumasong neu, um es zu verwenden.</translation>
    </message>
</context>
<context>
    <name>UpdateOffer</name>
    <message>
        <source>Refused Lumasong %1: </source>
        <translation>Lumasong %1 abgelehnt: </translation>
    </message>
    <message>
        <source>its package address %1 was refused: %2.</source>
        <translation>die Adresse seines Pakets %1 wurde abgelehnt: %2.</translation>
    </message>
    <message>
        <source>the update feed gives no valid size for its package.</source>
        <translation>der Aktualisierungs-Feed nennt keine gültige Größe für sein Paket.</translation>
    </message>
    <message>
        <source>its package (%1) is larger than the %2 allowed.</source>
        <translation>sein Paket (%1) ist größer als die erlaubten %2.</translation>
    </message>
    <message>
        <source>its package has no valid Ed25519 signature in the update feed.</source>
        <translation>sein Paket hat im Aktualisierungs-Feed keine gültige Ed25519-Signatur.</translation>
    </message>
    <message>
        <source>its package has no valid release signature (lumasong:releaseSignature) in the update feed.</source>
        <translation>sein Paket hat im Aktualisierungs-Feed keine gültige Release-Signatur (lumasong:releaseSignature).</translation>
    </message>
</context>
<context>
    <name>UpdateUrlPolicy</name>
    <message>
        <source>it is not a complete web address</source>
        <translation>es ist keine vollständige Webadresse</translation>
    </message>
    <message>
        <source>only https addresses are allowed</source>
        <translation>nur https-Adressen sind erlaubt</translation>
    </message>
    <message>
        <source>plain http is only allowed on this computer (loopback); use https</source>
        <translation>unverschlüsseltes http ist nur auf diesem Computer (Loopback) erlaubt; verwenden Sie https</translation>
    </message>
</context>
<context>
    <name>UpdatesModel</name>
    <message>
        <source>Install Update</source>
        <translation>Aktualisierung installieren</translation>
    </message>
    <message>
        <source>Open Download Page</source>
        <translation>Download-Seite öffnen</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Jetzt neu starten</translation>
    </message>
    <message>
        <source>Last checked %1</source>
        <translation>Zuletzt geprüft: %1</translation>
    </message>
    <message>
        <source>Lumasong %1 is available.</source>
        <translation>Lumasong %1 ist verfügbar.</translation>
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
<context>
    <name>WindowSystem</name>
    <message>
        <source>Qt&apos;s Wayland plugin is not installed (package %1)</source>
        <translation>das Wayland-Plugin von Qt ist nicht installiert (Paket %1)</translation>
    </message>
    <message>
        <source>no Wayland compositor answers at %1</source>
        <translation>kein Wayland-Compositor antwortet unter %1</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY (not set)</source>
        <translation>WAYLAND_DISPLAY (nicht gesetzt)</translation>
    </message>
    <message>
        <source>Qt&apos;s X11 plugin is not installed (package libqt6gui6)</source>
        <translation>das X11-Plugin von Qt ist nicht installiert (Paket libqt6gui6)</translation>
    </message>
    <message>
        <source>no X server answers at %1</source>
        <translation>kein X-Server antwortet unter %1</translation>
    </message>
    <message>
        <source>DISPLAY (not set)</source>
        <translation>DISPLAY (nicht gesetzt)</translation>
    </message>
    <message>
        <source>the Qt platform plugin &quot;%1&quot; did not start</source>
        <translation>das Qt-Plattform-Plugin „%1“ ist nicht gestartet</translation>
    </message>
    <message>
        <source>the Qt platform plugin &quot;%1&quot; is not installed</source>
        <translation>das Qt-Plattform-Plugin „%1“ ist nicht installiert</translation>
    </message>
    <message>
        <source>neither WAYLAND_DISPLAY nor DISPLAY names a display</source>
        <translation>weder WAYLAND_DISPLAY noch DISPLAY nennt einen Bildschirm</translation>
    </message>
    <message>
        <source>no window can be shown (%1), so Lumasong runs without one and the feed serves as usual; the desktop app needs a Wayland or X11 session and, on Wayland, the package %2</source>
        <translation>es kann kein Fenster angezeigt werden (%1), daher läuft Lumasong ohne und der Feed arbeitet wie gewohnt; die Desktop-App braucht eine Wayland- oder X11-Sitzung und unter Wayland das Paket %2</translation>
    </message>
</context>
</TS>
