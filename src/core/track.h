#pragma once

#include "sourceid.h"

#include <QHashFunctions>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// What a source does. The feed names each state ("playing", "not_running", ...).
enum class PlayState {
    playing,
    paused,
    stopped, // runs but plays nothing; also a pause that lasted too long
    notRunning, // absent, not running or not reachable
    unknown, // runs, but its answer is unusable
};

// The now-playing record of one source. A plain value, copied wherever it goes.
struct Track {
    // The source that produced the record; none only in the selection's answer
    // when no enabled source has a track.
    std::optional<SourceID> source;
    PlayState state = PlayState::notRunning;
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

    // source set, state notRunning, everything else at its default.
    static Track empty(std::optional<SourceID> source);
    // What a track paused for too long is replaced by: empty, stopped, zone kept.
    static Track stopped(std::optional<SourceID> source, const QString &zone);

    // What a user would notice changing; leaves out position, volume, artwork
    // and other slowly-moving details.
    struct Signature {
        std::optional<SourceID> source;
        PlayState state = PlayState::notRunning;
        QString title;
        QString artist;
        QString album;
        QString streamTitle;
        QString zone;
        QString error; // empty when none
        QString playlist;
        int trackNumber = 0;
        int queueIndex = 0;
        int queueRemaining = -1; // -1 when unknown
        bool operator==(const Signature &) const = default;
    };
    Signature changeSignature() const;

    bool operator==(const Track &) const = default;
};

size_t qHash(const Track::Signature &signature, size_t seed = 0);
