#pragma once

#include "httpserver.h"
#include "track.h"

class AppState;

// Turns one feed request into one answer. Runs on the main thread and reads
// AppState and the stores directly.
class FeedRouter {
public:
    explicit FeedRouter(AppState &state) : m_state(state) {}
    HttpAnswer handle(const QString &path, const QMap<QString, QString> &query, const QString &host) const;

    static bool wantsAscii(const QString &value);

private:
    HttpAnswer control(const QMap<QString, QString> &query, const QString &trackSource) const;
    HttpAnswer zones(bool ascii) const;
    HttpAnswer sources(bool ascii, const QString &base) const;
    HttpAnswer history(const QMap<QString, QString> &query) const;
    HttpAnswer displays() const;
    static HttpAnswer displayPage();
    QByteArray trackBody(const Track &track, bool ascii, const QString &base) const;

    AppState &m_state;

    // The last track answer. Displays poll far more often than a track or the
    // millisecond of "updated" changes, so most answers are this one again.
    struct RenderedTrack {
        Track track;
        bool ascii = false;
        QString base;
        std::optional<QString> artworkPath;
        qint64 msecs = -1;
        QByteArray body;
    };
    mutable RenderedTrack m_lastTrack;
};

// Creates the feed server for the application state.
std::unique_ptr<FeedServer> makeFeedServer(quint16 port, AppState *state);
