/*
 * Fetches covers, shrinks them to JPEG and keeps the latest in memory. prefetch() starts a fetch
 * over HTTP or from the player; the data goes through received() to a worker thread for decoding
 * and back to store() on the main thread, which files the picture or the failure and emits
 * fetched. An id sits in m_loading from start to end, so a cover is not fetched twice at once. The
 * tables have no lock, as the workers never touch them.
 */
#include "artworkstore.h"

#include "coverdownload.h"
#include "coverthumbnail.h"
#include "playersource.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Runs work on the main thread, if the store is still there by then. Callable
// from any thread: the store is only looked at on the main thread.
template <typename Work>
void onMainThread(const QPointer<ArtworkStore> &store, Work work)
{
    // Queued, so work runs from the event loop even when the caller is on the main thread already.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [store, work = std::move(work)] {
            if (store)
                work(*store);
        },
        Qt::QueuedConnection);
}

} // namespace

ArtworkStore::ArtworkStore(Clock &clock, QNetworkAccessManager *network, PlayerSource *music, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_network(network)
    , m_music(music)
{
    // Pictures are few and small; two decodes at once is plenty.
    m_decoders.setMaxThreadCount(2);
}

ArtworkStore::~ArtworkStore()
{
    // Results the jobs queue meanwhile run only after the store is gone, and then find their
    // QPointer null.
    m_decoders.waitForDone();
}

QString ArtworkStore::artworkId(const QString &artworkKey)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    const QByteArray bytes = artworkKey.toUtf8();
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise flip the
        // upper 56 bits as well.
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return QString::number(hash, 16);
}

void ArtworkStore::prefetch(const Track &track)
{
    if ((track.state != PlayState::playing && track.state != PlayState::paused) || track.artworkKey.isEmpty())
        return;
    const QString id = artworkId(track.artworkKey);
    if (m_images.contains(id) || m_loading.contains(id))
        return;
    // A cover that failed at 12:00:00 is skipped at 12:00:29 and tried again from 12:00:30 on.
    const auto failed = m_failedAt.constFind(id);
    if (failed != m_failedAt.constEnd() && Clock::secondsBetween(*failed, m_clock.now()) < retryAfterSeconds)
        return;
    // Must come before the fetch: with nowhere to fetch from, received() runs store() at once,
    // which removes the id, and a later insert would block this cover for good.
    m_loading.insert(id);

    QPointer<ArtworkStore> self(this);
    if (track.artworkURL) {
        if (!m_network) {
            received(id, std::nullopt);
            return;
        }
        CoverDownload::get(*m_network, *track.artworkURL, track.artworkHeaders, m_fetchDeadlineMs, this,
                           [self, id](const std::optional<QByteArray> &body) {
                               if (self)
                                   self->received(id, body);
                           });
        return;
    }
    if (track.source == SourceID::music && m_music) {
        m_music->fetchCover(track.id, [self, id](const std::optional<QByteArray> &data) {
            if (self)
                self->received(id, data);
        });
        return;
    }
    received(id, std::nullopt);
}

void ArtworkStore::received(const QString &id, const std::optional<QByteArray> &encoded)
{
    if (!encoded) {
        store(id, std::nullopt);
        return;
    }
    m_decoders.start([self = QPointer<ArtworkStore>(this), id, encoded = *encoded] {
        const std::optional<QByteArray> jpeg = CoverThumbnail::make(encoded);
        onMainThread(self, [id, jpeg](ArtworkStore &store) { store.store(id, jpeg); });
    });
}

void ArtworkStore::store(const QString &id, const std::optional<QByteArray> &jpeg)
{
    m_loading.remove(id);
    if (!jpeg) {
        // A failure only holds back a retry for a while; older ones go, so
        // the covers peers name cannot grow the table for good.
        const QDateTime now = m_clock.now();
        m_failedAt.removeIf([&now](const auto &entry) {
            return Clock::secondsBetween(entry.value(), now) >= retryAfterSeconds;
        });
        m_failedAt.insert(id, now);
        Q_EMIT fetched(id, false);
        return;
    }
    m_failedAt.remove(id);
    m_images.insert(id, *jpeg);
    m_order.removeAll(id);
    m_order.append(id);
    // The order is by storing, not by use: with 16 held, the 17th pushes out the one stored first,
    // even if it was just shown.
    while (m_order.size() > keep)
        m_images.remove(m_order.takeFirst());
    Q_EMIT fetched(id, true);
}

std::optional<QByteArray> ArtworkStore::cachedImage(const Track &track) const
{
    if (track.artworkKey.isEmpty())
        return std::nullopt;
    return imageById(artworkId(track.artworkKey));
}

std::optional<QByteArray> ArtworkStore::imageById(const QString &id) const
{
    const auto it = m_images.constFind(id);
    if (it == m_images.constEnd())
        return std::nullopt;
    // Returned as a value, so the bytes stay valid after the picture leaves the cache.
    return *it;
}

std::optional<QString> ArtworkStore::cachedArtworkId(const Track &track) const
{
    if (track.artworkKey.isEmpty())
        return std::nullopt;
    const QString id = artworkId(track.artworkKey);
    return m_images.contains(id) ? std::optional<QString>(id) : std::nullopt;
}
