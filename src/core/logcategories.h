#pragma once

#include <QLoggingCategory>

// One logging category per part. Warnings and the few lines a user needs
// (the feed's address at start) are on; detail is debug output, off unless
// QT_LOGGING_RULES turns it on, e.g. "lumasong.roon.debug=true" or
// "lumasong.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lumasongSettings) // lumasong.settings: the settings file (core)
Q_DECLARE_LOGGING_CATEGORY(lumasongFeed)     // lumasong.feed: the feed server (server)
Q_DECLARE_LOGGING_CATEGORY(lumasongRoon)     // lumasong.roon (roon)
Q_DECLARE_LOGGING_CATEGORY(lumasongPlex)     // lumasong.plex (plex)
Q_DECLARE_LOGGING_CATEGORY(lumasongPlayers)  // lumasong.players: music player and Spotify over MPRIS (players)
Q_DECLARE_LOGGING_CATEGORY(lumasongCovers)   // lumasong.covers (covers)
Q_DECLARE_LOGGING_CATEGORY(lumasongHistory)  // lumasong.history (history)
Q_DECLARE_LOGGING_CATEGORY(lumasongSecrets)  // lumasong.secrets: keyring and secrets file (secrets)
Q_DECLARE_LOGGING_CATEGORY(lumasongDisplays) // lumasong.displays: displays and firmware (displays)
Q_DECLARE_LOGGING_CATEGORY(lumasongSetup)    // lumasong.setup: display setup over Bluetooth (displaysetup)
Q_DECLARE_LOGGING_CATEGORY(lumasongUpdates)  // lumasong.updates (updates)
Q_DECLARE_LOGGING_CATEGORY(lumasongDesktop)  // lumasong.desktop: tray, windows (desktop, ui)
