/*
 * Reads an image file within a size limit and judges whether its bytes fit a board. The functions
 * keep no state: the caller reads the bytes with readFile() and hands them to passes(), which
 * combines digest() and chipID().
 */
#include "firmwareimage.h"

#include <QCryptographicHash>
#include <QFile>

namespace FirmwareImage {

quint16 chipID(const QByteArray &image)
{
    if (image.size() < 15)
        return 0;
    // Bytes 0x34 0x12 give 0x1234.
    return quint16(quint8(image.at(12)) | (quint8(image.at(13)) << 8));
}

QString digest(const QByteArray &image)
{
    return QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
}

bool passes(const QByteArray &image, const QString &sha256, DisplayBoard board)
{
    // The empty test must stay first, because at(0) needs one byte.
    return !image.isEmpty() && digest(image) == sha256.toLower() && quint8(image.at(0)) == 0xE9
        && chipID(image) == DisplayBoards::chipID(board);
}

std::optional<QByteArray> readFile(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than allowed tells a file of the full size from a larger one.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

} // namespace FirmwareImage
