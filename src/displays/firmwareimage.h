#pragma once

#include "displayboard.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The checks a firmware image passes before it is kept or sent to a display.
namespace FirmwareImage {
// The largest image downloaded, kept or uploaded.
constexpr qint64 maxBytes = 16 * 1024 * 1024;

// Bytes 12 and 13, little-endian; 0 for an image shorter than 15 bytes.
quint16 chipID(const QByteArray &image);
// SHA-256 as 64 lower-case hexadecimal digits.
QString digest(const QByteArray &image);
// The manifest's digest matches (either letter case), the first byte is the
// image magic 0xE9 and the chip identifier is the board's.
bool passes(const QByteArray &image, const QString &sha256, DisplayBoard board);
// The whole file, or none when it cannot be read or is larger than limit.
std::optional<QByteArray> readFile(const QString &path, qint64 limit = maxBytes);
}
