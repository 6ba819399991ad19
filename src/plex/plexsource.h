#pragma once

#include "clock.h"
#include "plexpoller.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Reads what a Plex player plays from a Plex Media Server's sessions list:
// one GET per poll, reduced to one music session, turned into a Track whose
// position a small clock advances between polls.
class PlexSource : public QObject, public PlexPoller {
    Q_OBJECT
public:
    // Every request ends within this, answered or not.
    static constexpr int timeoutMs = 3000;
    // A sessions list is a few kilobytes; a body past this is not one.
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;

    // The play-position clock of the session reported last.
    struct PositionClock {
        QString id;
        double raw = 0;  // the server's position at the last poll, seconds
        double base = 0; // the position reported at the last poll, seconds
        QDateTime at;    // when that answer was handled
    };

    // network: the HTTP client (the source makes its own when null). clock: the
    // time source (the system clock when null). Both must outlive the source.
    explicit PlexSource(QNetworkAccessManager *network = nullptr, Clock *clock = nullptr, QObject *parent = nullptr);
    ~PlexSource() override;

    void poll(const QString &server, const QString &token, const QString &player, Completion completion) override;

    bool inFlight() const { return m_inFlight; }
    const std::optional<PositionClock> &positionClock() const { return m_clock; }

    // The sessions address built from the server text, or nothing when it is invalid.
    static std::optional<QUrl> sessionsAddress(const QString &server);
    // The track of one sessions answer (status 200), before artwork and clock.
    static Track readSessions(const QByteArray &body, const QString &playerFilter);
    // Sets artworkURL and artworkHeaders from artworkKey, on the server of sessionsAddress.
    static void addArtwork(Track &track, const QUrl &sessionsAddress, const QString &token);
    // Advances the track's position with the clock and updates the clock (main thread).
    void applyClock(Track &track);

private:
    void deliver(Track track, const Completion &completion);

    QNetworkAccessManager *m_network;
    Clock *m_time;
    bool m_inFlight = false;
    std::optional<PositionClock> m_clock;
    QPointer<QNetworkReply> m_reply; // the request under way
};
