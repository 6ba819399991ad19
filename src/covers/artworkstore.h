#pragma once

#include "artworkcache.h"
#include "clock.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

class PlayerSource;
class QNetworkAccessManager;

// The covers of the tracks that play or are paused, as JPEG thumbnails of at
// most 640 pixels a side; the last `keep` stored are held in memory.
//
// Bookkeeping lives on the main thread. A cover with an address is fetched
// over HTTP with the track's header fields; the local player's other covers
// come from the player. Decoding and encoding run on the store's
// own worker threads, and every result comes back to the main thread.
class ArtworkStore : public QObject, public ArtworkCache {
    Q_OBJECT
public:
    static constexpr int keep = 16;
    static constexpr double retryAfterSeconds = 30;
    static constexpr int fetchDeadlineMs = 8000;

    // network: for covers with an address. music: the local player, asked for
    // covers without an address; may be null. Both must outlive the store.
    ArtworkStore(Clock &clock, QNetworkAccessManager *network, PlayerSource *music = nullptr,
                 QObject *parent = nullptr);
    // Waits for decodes under way; their results are dropped.
    ~ArtworkStore() override;

    // 64-bit FNV-1a of the key's UTF-8 bytes, lower-case hexadecimal.
    static QString artworkId(const QString &artworkKey);

    void prefetch(const Track &track) override;
    std::optional<QByteArray> cachedImage(const Track &track) const override;
    std::optional<QByteArray> imageById(const QString &id) const override;
    std::optional<QString> cachedArtworkId(const Track &track) const override;

    // Ids in the order they were stored, oldest first.
    QStringList order() const { return m_order; }
    bool isLoading(const QString &id) const { return m_loading.contains(id); }
    // The overall limit of one HTTP fetch (tests shorten it).
    void setFetchDeadline(int ms) { m_fetchDeadlineMs = ms; }

Q_SIGNALS:
    // A fetch ended: its picture stored, or counted as failed.
    void fetched(const QString &id, bool stored);

private:
    void received(const QString &id, const std::optional<QByteArray> &encoded);
    void store(const QString &id, const std::optional<QByteArray> &jpeg);

    Clock &m_clock;
    QNetworkAccessManager *m_network;
    PlayerSource *m_music;
    int m_fetchDeadlineMs = fetchDeadlineMs;
    QThreadPool m_decoders;

    QHash<QString, QByteArray> m_images;
    QStringList m_order;
    QSet<QString> m_loading;
    QHash<QString, QDateTime> m_failedAt;
};
