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
    // saves it and says where, with anything the store had to do on the way
    // (a damaged file set aside). Returns the exit code: 1 when the token is
    // not stored as given, 2 for empty input (which changes nothing: an empty
    // pipe or a stray Return must not delete the token).
    static int run(QIODevice &input, ItemSecretStore &store, QTextStream &out, QTextStream &err);

    // The same on the process's standard input; on a terminal it asks for the
    // token without echoing it.
    static int runOnStandardInput(ItemSecretStore &store);

    // "--set-plex-token --remove": deletes the stored token.
    static int remove(ItemSecretStore &store, QTextStream &out, QTextStream &err);

private:
    // Stores token (empty: removes it), reads it back and says what happened.
    static int save(const QString &token, ItemSecretStore &store, QTextStream &out, QTextStream &err);
};
