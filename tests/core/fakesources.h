/*
 * Replaces the players, the Roon client, the history and the artwork store with objects whose
 * public fields are both script and record. A test sets fields such as next or current before
 * AppState asks for them, and afterwards reads the counters and lists to see what AppState did.
 * Answers come within the call itself, so no event loop is needed.
 */
#pragma once

// Scripted sources for AppState tests: they deliver what the test tells them.

#include "nullsources.h"

#include <QList>

class FakePlayer : public PlayerSource {
public:
    void poll(Completion completion) override
    {
        // Counted even when next is empty; the completion is then not called, as with a player
        // that gives no answer.
        ++polls;
        if (next)
            completion(*next);
    }
    std::optional<ControlRefusal> control(const QString &action, std::optional<int> value) override
    {
        commands.append({action, value});
        return failure;
    }
    std::optional<Track> next;
    int polls = 0;
    std::optional<ControlRefusal> failure;
    QList<QPair<QString, std::optional<int>>> commands;
};

class FakeRoon : public RoonSource {
public:
    void start(const QString &zone, const QString &core) override
    {
        ++starts;
        startedWith = {zone, core};
    }
    void stop() override { ++stops; }
    void setPreferredZone(const QString &zone) override { preferredZone = zone; }
    void setPausedTimeout(double seconds) override { pausedTimeout = seconds; }
    void setOnChange(std::function<void()> f) override { onChange = std::move(f); }
    Track track(const std::optional<QString> &zone) const override
    {
        // A zone without an entry gives the empty Roon track. Without a zone, the answer is
        // current.
        if (zone)
            return zoneTracks.value(*zone, Track::empty(SourceID::roon));
        return current;
    }
    QStringList zoneNames() const override { return names; }
    QList<QPair<QString, QString>> zoneList() const override { return zones; }
    std::optional<QString> control(const std::optional<QString> &zone, const QString &action,
                                   std::optional<int> value) override
    {
        // No zone is recorded as an empty string.
        lastControl = {zone.value_or(QString()), action};
        Q_UNUSED(value);
        return std::nullopt;
    }

    Track current = Track::empty(SourceID::roon);
    QMap<QString, Track> zoneTracks;
    QStringList names;
    QList<QPair<QString, QString>> zones;
    std::function<void()> onChange;
    int starts = 0;
    int stops = 0;
    QPair<QString, QString> startedWith;
    QPair<QString, QString> lastControl;
    QString preferredZone;
    // No real time-out is negative, so -1 tells "not set yet" from a time-out of 0.
    double pausedTimeout = -1;
};

class RecordingHistory : public HistoryLog {
public:
    void observe(const Track &track) override { observed.append(track); }
    QJsonArray recent(const QString &, const QString &, int) override { return {}; }
    QList<Track> observed;
};

class RecordingArtwork : public NullArtwork {
public:
    void prefetch(const Track &track) override { prefetched.append(track); }
    QList<Track> prefetched;
};

inline Track makeTrack(SourceID source, const QString &state, const QString &title = QString())
{
    Track t = Track::empty(source);
    t.state = state;
    t.title = title;
    return t;
}
