/*
 * Takes a Plex token from an input device, checks it and has the store save it, or removes the
 * stored one. Both ways end in save(), which counts only what the store gives back when read
 * again. Terminal input is one line read without echo and wrapped in a buffer, so it passes the
 * same checks in run() as piped input.
 */
#include "plextokencommand.h"

#include "echooff.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QFile>

#include <cstdio>
#include <unistd.h>

int PlexTokenCommand::run(QIODevice &input, ItemSecretStore &store, QTextStream &out, QTextStream &err)
{
    QByteArray bytes;
    // One byte over the limit is enough to refuse the input, so reading stops there. With 16384
    // bytes allowed and chunks of 4096, at most 20480 bytes are held, however long the input is.
    while (bytes.size() <= maxTokenBytes) {
        const QByteArray chunk = input.read(4096);
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (bytes.size() > maxTokenBytes) {
        err << QCoreApplication::translate("PlexTokenCommand", "The Plex token is too long; nothing was saved.")
            << "\n";
        return 1;
    }
    // Trimming comes first, so the line break after a token does no harm: "abc\n" becomes "abc",
    // while "abc\ndef" keeps its inner break and is refused below.
    const QString token = QString::fromUtf8(bytes).trimmed();
    for (const QChar c : token) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            err << QCoreApplication::translate("PlexTokenCommand",
                                               "Give the Plex token alone on one line; nothing was saved.")
                << "\n";
            return 1;
        }
    }

    if (token.isEmpty()) {
        err << QCoreApplication::translate(
            "PlexTokenCommand",
            "No Plex token was given; nothing was changed. To remove the stored token: lumasong "
            "--set-plex-token --remove")
            << "\n";
        return 2;
    }
    return save(token, store, out, err);
}

int PlexTokenCommand::remove(ItemSecretStore &store, QTextStream &out, QTextStream &err)
{
    return save(QString(), store, out, err);
}

int PlexTokenCommand::save(const QString &token, ItemSecretStore &store, QTextStream &out, QTextStream &err)
{
    // Read back, so a store that took the token without error but kept
    // something else still counts as failed.
    const bool saved = store.writePlexToken(token) && store.readPlexToken() == token;
    // The notices are printed before the result is looked at, so they also appear when saving
    // failed.
    for (const QString &notice : store.takeNotices())
        err << notice << "\n";
    if (!saved) {
        err << QCoreApplication::translate("PlexTokenCommand", "Could not save the Plex token in %1.")
                   .arg(store.location())
            << "\n";
        return 1;
    }
    if (token.isEmpty())
        out << QCoreApplication::translate("PlexTokenCommand", "Plex token removed from %1.").arg(store.location())
            << "\n";
    else
        out << QCoreApplication::translate("PlexTokenCommand", "Plex token saved in %1.").arg(store.location()) << "\n";
    return 0;
}

int PlexTokenCommand::runOnStandardInput(ItemSecretStore &store)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        err << QCoreApplication::translate("PlexTokenCommand", "Cannot read standard input.") << "\n";
        return 1;
    }
    if (isatty(STDIN_FILENO)) {
        err << QCoreApplication::translate("PlexTokenCommand", "Plex token: ") << Qt::flush;
        QByteArray line;
        {
            const EchoOff quiet(STDIN_FILENO);
            // A line that is too long comes back as 16386 bytes, more than run() accepts, so it is
            // refused there and not saved cut short.
            line = input.readLine(maxTokenBytes + 2);
        }
        err << "\n" << Qt::flush;
        QByteArray copy = line;
        // Feed the one line through the same checks as piped input.
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        return run(buffer, store, out, err);
    }
    return run(input, store, out, err);
}
