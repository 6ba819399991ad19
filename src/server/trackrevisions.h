#pragma once

#include "track.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

// Which track a request asks for, as its query names it: the source (lower
// case, empty for the selected one) and the zone.
struct TrackVariant {
    QString source;
    QString zone;
    bool operator==(const TrackVariant &) const = default;
    friend size_t qHash(const TrackVariant &variant, size_t seed = 0)
    {
        return qHashMulti(seed, variant.source, variant.zone);
    }
};

// Names what each kind of track answer shows with a revision that changes
// when the answer changes for a person looking at it: a new track, a state,
// volume, cover or any other member, or a seek. A position that only moves on
// with the clock keeps the revision. Revisions start with a mark of this run,
// so one from an earlier run never matches.
class TrackRevisions {
public:
    // A position further than this from where the clock would have taken it is a seek.
    static constexpr double seekToleranceSeconds = 3.0;

    // Kinds of answer remembered at most: beyond it the one asked about
    // longest ago is forgotten (its next answer then counts as a change).
    static constexpr int defaultCapacity = 256;

    explicit TrackRevisions(const QDateTime &startedAt, int capacity = defaultCapacity);

    // The revision of what the answers of `variant` show now.
    QString revision(const TrackVariant &variant, const Track &track, const std::optional<QString> &artworkPath,
                     const QDateTime &now);
    // Forgets variants nobody asked about for longer than `idleSeconds`.
    void forgetIdle(const QDateTime &now, qint64 idleSeconds);
    int size() const { return int(m_seen.size()); }

private:
    struct Seen {
        Track still; // the track with its position left out
        std::optional<QString> artworkPath;
        double position = 0;
        QDateTime positionAt; // when that position was seen
        QDateTime askedAt;
        QString revision;
        quint64 askedSerial = 0; // orders the entries by their last question
    };
    QString next();
    void forgetLeastAsked();

    QString m_run;
    quint64 m_counter = 0;
    int m_capacity;
    quint64 m_asked = 0;
    QHash<TrackVariant, Seen> m_seen;
};
