#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// The newest release a board's manifest publishes: the first element of its
// "releases" array.
struct FirmwareManifest {
    // The largest manifest read.
    static constexpr qint64 maxBytes = 64 * 1024;

    QString version;
    QString file; // a plain file name in the board's folder
    QUrl url;     // where the image is downloaded from (http or https)
    QString sha256;
    QString notes;

    // None for an unusable manifest.
    static std::optional<FirmwareManifest> parse(const QByteArray &bytes);
    // A name that stays inside the board's folder and clashes with nothing
    // the store keeps there itself.
    static bool isPlainFileName(const QString &name);
    // An absolute http or https address with a host; nothing else is fetched.
    static bool isFetchableUrl(const QUrl &url);
};
