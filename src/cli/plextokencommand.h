#pragma once

#include "itemsecretstore.h"

#include <QIODevice>
#include <QTextStream>

// "lumasong --set-plex-token": the token comes from standard input, never from
// the command line, so it shows up in no process list or shell history.
class PlexTokenCommand {
public:
    static constexpr qsizetype maxTokenBytes = 16 * 1024;

    // Reads one token from input, trims blanks and line breaks at both ends,
    // saves it (an empty one removes the stored token) and says where, with
    // anything the store had to do on the way (a damaged file set aside).
    // Returns the exit code: 1 when the token is not stored as given.
    static int run(QIODevice &input, ItemSecretStore &store, QTextStream &out, QTextStream &err);

    // The same on the process's standard input; on a terminal it asks for the
    // token without echoing it.
    static int runOnStandardInput(ItemSecretStore &store);
};
