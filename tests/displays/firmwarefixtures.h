#pragma once

// Firmware images and manifests as the website and the displays' tests need them.

#include "displayboard.h"
#include "firmwareimage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace FirmwareFixtures {

// An application image header for the board's chip, then some payload.
inline QByteArray image(DisplayBoard board, int size = 4096, char fill = 'p')
{
    QByteArray bytes(size, fill);
    bytes[0] = char(0xE9);
    const quint16 chip = DisplayBoards::chipID(board);
    bytes[12] = char(chip & 0xff);
    bytes[13] = char(chip >> 8);
    return bytes;
}

inline QJsonObject release(const QString &version, const QString &file, const QString &url, const QString &sha256)
{
    return QJsonObject{{QStringLiteral("version"), version},
                       {QStringLiteral("file"), file},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("sha256"), sha256},
                       {QStringLiteral("notes"), QStringLiteral("Notes for ") + version}};
}

inline QByteArray manifest(const QJsonObject &first)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("releases"), QJsonArray{first}}}).toJson();
}

inline QByteArray manifest(const QString &version, const QString &file, const QString &url, const QByteArray &image)
{
    return manifest(release(version, file, url, FirmwareImage::digest(image)));
}

// The upload a display must receive, spelled out byte for byte.
inline QByteArray expectedUpload(const QByteArray &boundary, const QByteArray &fileName, const QByteArray &image)
{
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"fw\"; filename=\"" + fileName + "\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n" + image + "\r\n--" + boundary + "--\r\n";
}

} // namespace FirmwareFixtures
