/*
 * Implements the source and store interfaces in memory, with replies given directly on the
 * caller's stack: no thread, timer or network is involved. In the Fake and Recording classes the
 * public fields are both the script and the log: a test fills some before the call and reads
 * others after it. That state belongs to each object and is not reset between calls. Read methods
 * that are const in the interface count their calls through mutable members.
 */
#pragma once

// Sources and stores for tests and the benchmark. The Null ones answer like
// the real ones would with nothing to report; the others deliver what the
// test tells them and record what they were asked.

#include "artworkcache.h"
#include "firmwareregistry.h"
#include "historylog.h"
#include "playersource.h"
#include "plexpoller.h"
#include "roonsource.h"
#include "sourceid.h"
#include "track.h"

#include <QJsonObject>
#include <QList>
#include <tuple>

class NullPlayer : public PlayerSource {
public:
    explicit NullPlayer(SourceID id) : m_id(id) {}
    // Drops the completion without calling it, so a caller that waits for this poll gets no answer
    // at all, not an empty one.
    void poll(Completion) override {}
    std::optional<ControlRefusal> control(const QString &, std::optional<int>) override
    {
        // The refusal names the player by its id, so each instance gives its own text.
        return ControlRefusal{displayName() + QStringLiteral(" is not running")};
    }
    QString displayName() const override { return Sources::displayName(m_id); }

private:
    SourceID m_id;
};

class NullPlex : public PlexPoller {
public:
    void poll(const QString &, const QString &, const QString &, Completion) override {}
};

class NullRoon : public RoonSource {
public:
    void start(const QString &, const QString &) override {}
    void stop() override {}
    void setPreferredZone(const QString &) override {}
    void setPausedTimeout(double) override {}
    // The callback is discarded, so this source never reports a change.
    void setOnChange(std::function<void()>) override {}
    Track track(const std::optional<QString> &) const override { return Track::empty(SourceID::roon); }
    QStringList zoneNames() const override { return {}; }
    QList<QPair<QString, QString>> zoneList() const override { return {}; }
    std::optional<QString> control(const std::optional<QString> &, const QString &, std::optional<int>) override
    {
        // A returned text is the reason for refusing; FakeRoon below returns nullopt for a command
        // it accepts.
        return QStringLiteral("Roon is not connected");
    }
};

class NullHistory : public HistoryLog {
public:
    void observe(const Track &) override {}
    QJsonArray recent(const QString &, const QString &, int) override { return {}; }
};

class NullArtwork : public ArtworkCache {
public:
    void prefetch(const Track &) override {}
    std::optional<QByteArray> cachedImage(const Track &) const override { return std::nullopt; }
    std::optional<QByteArray> imageById(const QString &) const override { return std::nullopt; }
    std::optional<QString> cachedArtworkId(const Track &) const override { return std::nullopt; }
};

class NullFirmware : public FirmwareRegistry {
public:
    void start() override {}
    void noteDisplay(const QString &, const QString &) override {}
    QByteArray displaysBody() const override
    {
        // The body is fixed: displays stays empty even after noteDisplay has been called.
        return QByteArrayLiteral(R"({"check":"Not checked yet","displays":[],"firmware":null,"firmware_oled":null})");
    }
};

class FakePlayer : public PlayerSource {
public:
    // The completion runs before poll returns, so the caller must be ready for it by then. The
    // track in next is not used up: every poll delivers it again until the test changes it. While
    // next is unset, only the counter moves.
    void poll(Completion completion) override
    {
        ++polls;
        if (next)
            completion(*next);
    }
    std::optional<ControlRefusal> control(const QString &action, std::optional<int> value) override
    {
        // Recorded before the answer is given, so refused commands are in the list too.
        commands.append({action, value});
        return failure;
    }
    QString displayName() const override { return name; }
    std::optional<Track> next;
    QString name = QStringLiteral("Fake player");
    int polls = 0;
    // Unset means that commands are accepted; once set, it refuses every command until the test
    // clears it.
    std::optional<ControlRefusal> failure;
    QList<QPair<QString, std::optional<int>>> commands;
};

// Nothing here fires by itself: after changing current or zoneTracks, the test has to call
// onChange to announce it.
class FakeRoon : public RoonSource {
public:
    void start(const QString &zone, const QString &core) override
    {
        ++starts;
        // Keeps only the latest arguments, while starts counts every call.
        startedWith = {zone, core};
    }
    void stop() override { ++stops; }
    void setPreferredZone(const QString &zone) override { preferredZone = zone; }
    void setPausedTimeout(double seconds) override { pausedTimeout = seconds; }
    void setOnChange(std::function<void()> f) override { onChange = std::move(f); }
    Track track(const std::optional<QString> &zone) const override
    {
        ++trackReads;
        // A named zone that is not in zoneTracks gives an empty Roon track, not current; current
        // answers only when no zone is named.
        if (zone)
            return zoneTracks.value(*zone, Track::empty(SourceID::roon));
        return current;
    }
    QStringList zoneNames() const override { return names; }
    QList<QPair<QString, QString>> zoneList() const override { return zones; }
    std::optional<QString> control(const std::optional<QString> &zone, const QString &action,
                                   std::optional<int> value) override
    {
        // A missing zone is stored as an empty string, so the log cannot tell it from a zone that
        // was passed as empty. The value is not recorded.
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
    // Negative until setPausedTimeout is called, so a test can tell "never set" from a timeout of
    // zero.
    double pausedTimeout = -1;
    mutable int trackReads = 0;
};

class RecordingHistory : public HistoryLog {
public:
    // Stores a copy, so later edits to the caller's track do not alter what was observed.
    void observe(const Track &track) override { observed.append(track); }
    QJsonArray recent(const QString &source, const QString &zone, int limit) override
    {
        // Holds only the latest question. The answer is the same single entry whatever the source,
        // zone or limit, even for a limit of 0.
        asked = {source, zone, limit};
        return QJsonArray{QJsonObject{{"title", "One"}}};
    }
    QList<Track> observed;
    std::tuple<QString, QString, int> asked;
};

// Holds a picture for every track with an artwork key (served as "abc"), and
// counts every use.
class RecordingArtwork : public ArtworkCache {
public:
    void prefetch(const Track &track) override
    {
        // One counter serves all four methods: a prefetch followed by a cachedImage makes 2. A
        // test can thus check that the cache was left alone by seeing that uses has not moved.
        ++uses;
        prefetched.append(track);
    }
    std::optional<QByteArray> cachedImage(const Track &t) const override
    {
        ++uses;
        // Depends on the key alone, not on an earlier prefetch. The bytes differ from those of
        // imageById, which shows the test which way a picture was fetched.
        return t.artworkKey.isEmpty() ? std::nullopt : std::optional<QByteArray>("JPEGDATA");
    }
    std::optional<QByteArray> imageById(const QString &id) const override
    {
        ++uses;
        return id == "abc" ? std::optional<QByteArray>("BYID") : std::nullopt;
    }
    std::optional<QString> cachedArtworkId(const Track &t) const override
    {
        ++uses;
        // The id is the one that imageById accepts, so an id handed out here can be looked up
        // again.
        return t.artworkKey.isEmpty() ? std::nullopt : std::optional<QString>("abc");
    }
    QList<Track> prefetched;
    mutable int uses = 0;
};

// Fields not named here keep the values of Track::empty. Inline, so that several sources can
// include this header without duplicate definitions.
inline Track makeTrack(SourceID source, PlayState state, const QString &title = QString())
{
    Track t = Track::empty(source);
    t.state = state;
    t.title = title;
    return t;
}
