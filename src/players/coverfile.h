#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a cover picture that a player names by a file:// address. Only a
// regular file (after following links) of at most maxBytes is read; a FIFO,
// a device or a folder is never opened in a way that could block.
class CoverFile {
public:
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;

    // address: the player's text, e.g. "file:///tmp/cover%20art.jpg".
    static std::optional<QByteArray> read(const QString &address);
};
