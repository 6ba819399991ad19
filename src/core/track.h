#pragma once

#include "sourceid.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// The now-playing record of one source. A plain value, copied wherever it goes.
struct Track {
    QString source;
    QString state;
    QString title;
    QString artist;
    QString album;
    QString albumArtist;
    QString artists;
    QString genre;
    std::optional<int> year;
    double duration = 0;
    double position = 0;
    QString id;
    QString streamTitle;
    QString zone;
    std::optional<QString> error;
    int trackNumber = 0;
    int trackCount = 0;
    int discNumber = 0;
    QString playlist;
    int queueIndex = 0;
    int queueCount = 0;
    std::optional<int> queueRemaining;
    std::optional<int> volume;
    QString artworkKey;
    std::optional<QUrl> artworkURL;
    QMap<QString, QString> artworkHeaders;

    // source set, state "not_running", everything else at its default.
    static Track empty(SourceID source);
    static Track empty(const QString &source);
    // What a track paused for too long is replaced by: empty, "stopped", zone kept.
    static Track stopped(const QString &source, const QString &zone);

    // Identity of what a user would notice changing; leaves out position,
    // volume, artwork and other slowly-moving details.
    QString changeSignature() const;

    bool operator==(const Track &) const = default;
};

namespace TrackStates {
inline const QString playing = QStringLiteral("playing");
inline const QString paused = QStringLiteral("paused");
inline const QString stopped = QStringLiteral("stopped");
inline const QString notRunning = QStringLiteral("not_running");
inline const QString unknown = QStringLiteral("unknown");
}
