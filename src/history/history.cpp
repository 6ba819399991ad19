/*
 * Decides when a track counts as played, keeps the entries in memory and has the whole list
 * written out after each new one. Reports about the players enter through observe(), which times
 * one play per source and zone and calls log() once it has lasted long enough. log() prepends the
 * entry and gives an encoded copy of the list to a one-thread pool; the outcome returns through
 * the event loop as written(). The file is read once, in the constructor, and recent() answers
 * from memory.
 */
#include "history.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QStandardPaths>
#include <QTimeZone>

History::History(const QString &folder, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_path(QDir(folder).filePath(fileName))
    , m_clock(clock)
    , m_writerState(std::make_shared<WriterState>())
{
    m_writer.setObjectName(QStringLiteral("lumasong.history"));
    m_writer.setMaxThreadCount(1);
    m_writerState->path = m_path;
    QDir().mkpath(folder);
    load();
}

History::~History()
{
    // Jobs still queued are run as well, so the last entry gets its write before the pool goes.
    m_writer.waitForDone();
}

QString History::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumasong");
}

QString History::timeText(const QDateTime &time)
{
    return time.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

void History::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    std::optional<QList<HistoryItem>> items;
    if (file.open(QIODevice::ReadOnly))
        items = HistoryFile::parse(file.readAll());
    file.close();
    if (items) {
        // Entries are stored newest first, so a file that is too long loses its oldest ones.
        m_items = items->mid(0, maxItems);
        return;
    }
    // Not a history this program can read: start empty, but keep the file.
    const QString aside = HistoryFile::asideName(m_path, m_clock.now());
    // When this rename fails, the next write job tries it again before it saves.
    if (QFile::rename(m_path, aside))
        m_setAside = aside;
    else
        m_writerState->moveAsideTo = aside;
}

void History::observe(const Track &track)
{
    if (track.title.isEmpty())
        return;
    const WatchKey key{track.source, track.zone};
    const Play signature{track.title, track.artist, track.album};
    const QDateTime now = m_clock.now();
    const auto found = m_watch.find(key);

    if (track.state != PlayState::playing) {
        // A logged track that pauses stays logged, so resuming it does not log
        // it again; a play interrupted before the threshold starts from zero.
        if (found != m_watch.end() && !(found->play == signature && found->logged))
            m_watch.erase(found);
        return;
    }

    // A new title, artist or album under the same key overwrites the old watch, and its time
    // starts at now.
    Watch &watch = found != m_watch.end() && found->play == signature
        ? *found
        : *m_watch.insert(key, Watch{signature, now, false});
    double threshold = thresholdSeconds;
    // A 30 second track is due after 15 seconds; one of 40 seconds or more, or with a duration of
    // 0, after 20.
    if (track.duration > 0 && track.duration < shortTrackSeconds)
        threshold = track.duration / 2;
    if (!watch.logged && Clock::secondsBetween(watch.since, now) >= threshold) {
        watch.logged = true;
        log(track, watch.since);
    }
}

void History::log(const Track &track, const QDateTime &since)
{
    m_items.prepend(HistoryItem{track.title, track.artist, track.album,
                                 track.source ? Sources::rawValue(*track.source) : QString(), track.zone,
                                 timeText(since)});
    if (m_items.size() > maxItems)
        m_items.resize(maxItems);

    // Encoding happens before the job starts, so the worker has its own bytes and does not read
    // m_items.
    m_writer.start([state = m_writerState, bytes = HistoryFile::encode(m_items), self = QPointer<History>(this)] {
        bool ok = true;
        // While the bad file cannot be moved, nothing is saved over it, and moveAsideTo stays set
        // for the next job.
        if (!state->moveAsideTo.isEmpty()) {
            if (QFile::exists(state->path) && !QFile::rename(state->path, state->moveAsideTo))
                ok = false;
            else
                state->moveAsideTo.clear();
        }
        ok = ok && HistoryFile::save(state->path, bytes);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok] {
                if (self)
                    Q_EMIT self->written(ok);
            },
            Qt::QueuedConnection);
    });
}

QJsonArray History::recent(const QString &source, const QString &zone, int limit)
{
    QJsonArray result;
    for (const HistoryItem &item : std::as_const(m_items)) {
        if (result.size() >= limit)
            break;
        if (!source.isEmpty() && item.source != source)
            continue;
        if (!zone.isEmpty() && item.zone.compare(zone, Qt::CaseInsensitive) != 0)
            continue;
        result.append(item.toJson());
    }
    return result;
}
