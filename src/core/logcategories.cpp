/*
 * Defines the logging categories under the names that filter rules match.
 */
#include "logcategories.h"

// QtInfoMsg is the lowest level enabled by default: qCInfo(lumasongRoon) prints, while
// qCDebug(lumasongRoon) stays silent until a rule enables it.
Q_LOGGING_CATEGORY(lumasongSettings, "lumasong.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongFeed, "lumasong.feed", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongRoon, "lumasong.roon", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongPlex, "lumasong.plex", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongPlayers, "lumasong.players", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongCovers, "lumasong.covers", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongHistory, "lumasong.history", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongSecrets, "lumasong.secrets", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongDisplays, "lumasong.displays", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongSetup, "lumasong.setup", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongUpdates, "lumasong.updates", QtInfoMsg)
Q_LOGGING_CATEGORY(lumasongDesktop, "lumasong.desktop", QtInfoMsg)
