#pragma once

#include "clock.h"
#include "historylog.h"
#include "historyfile.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <memory>

// The play history: a track enters it once it has played without interruption
// for 20 seconds (half its length when that is under 40 seconds), once per
// uninterrupted play and per source and zone. Newest first, at most maxItems.
//
// The entries and the timing live on the main thread, so "recent" always shows
// what was logged. The file is rewritten whole on a serial worker, in order,
// so a slow or full disk never holds up the main thread; a write that fails
// leaves every entry in memory and the next entry writes them all again.
class History : public QObject, public HistoryLog {
    Q_OBJECT
public:
    static constexpr int maxItems = 200;
    static constexpr double thresholdSeconds = 20;
    static constexpr double shortTrackSeconds = 40;
    static inline const QString fileName = QStringLiteral("history.json");

    // folder: where "history.json" lives (created when missing). Reads the
    // file once; a file that is not a valid history gives an empty one and is
    // renamed aside so the next write cannot overwrite what it held.
    History(const QString &folder, Clock &clock, QObject *parent = nullptr);
    // Waits for the writes under way.
    ~History() override;

    // $XDG_DATA_HOME/Lumasong
    static QString defaultFolder();

    void observe(const Track &track) override;
    QJsonArray recent(const QString &source, const QString &zone, int limit) override;

    QString filePath() const { return m_path; }
    const QList<HistoryItem> &items() const { return m_items; }
    // The name a bad file was moved to at start, or empty.
    QString setAsidePath() const { return m_setAside; }
    // Blocks until every write asked for so far has ended (tests, shutdown).
    void waitForWrites() { m_writer.waitForDone(); }

    static QString timeText(const QDateTime &time);

Q_SIGNALS:
    // A write of the file ended (on the main thread).
    void written(bool ok);

private:
    // A play is watched per source and zone, and counts as the same play while
    // title, artist and album stay.
    struct WatchKey {
        std::optional<SourceID> source;
        QString zone;
        bool operator==(const WatchKey &) const = default;
        friend size_t qHash(const WatchKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.source ? int(*key.source) : -1, key.zone);
        }
    };
    struct Play {
        QString title;
        QString artist;
        QString album;
        bool operator==(const Play &) const = default;
    };
    struct Watch {
        Play play;
        QDateTime since;
        bool logged = false;
    };
    // What only the writer's jobs touch, one job at a time.
    struct WriterState {
        QString path;
        // A bad file is still in the way: move it aside before writing.
        QString moveAsideTo;
    };
    void load();
    void log(const Track &track, const QDateTime &since);

    QString m_path;
    Clock &m_clock;
    QList<HistoryItem> m_items;
    QHash<WatchKey, Watch> m_watch;
    QString m_setAside;
    std::shared_ptr<WriterState> m_writerState;
    QThreadPool m_writer;
};
