#pragma once

#include "httpserver.h"
#include "track.h"
#include "trackrender.h"

#include <QHash>
#include <optional>
#include <variant>

class AppState;
class ArtworkCache;
class Clock;
class FirmwareRegistry;
class HistoryLog;
class PlayerSource;
class RoonSource;
class Settings;

// Turns one feed request into one answer through a table of paths. Each
// route reads only what it answers from. Runs on the main thread.
class FeedRouter {
public:
    // What the feed reads and drives; everything must outlive the router.
    struct Parts {
        AppState &state; // the stored tracks and the selection
        const Settings &settings;
        PlayerSource &music;
        PlayerSource &spotify;
        RoonSource &roon;
        HistoryLog &history;
        ArtworkCache &artwork;
        FirmwareRegistry &firmware;
        const Clock &clock;
    };

    explicit FeedRouter(Parts parts) : m_parts(parts) {}
    HttpAnswer handle(const QString &path, const QMap<QString, QString> &query, const QString &host) const;

    // A track path's answer together with what it shows, so that a change can
    // be told from the clock merely moving on. Nothing for other paths, and
    // for requests refused before their path (an unknown source).
    struct TrackAnswer {
        HttpAnswer answer;
        Track track;
        std::optional<QString> artworkPath;
    };
    std::optional<TrackAnswer> trackAnswer(const QString &path, const QMap<QString, QString> &query,
                                           const QString &host) const;
    static bool isTrackPath(const QString &path);

    // The answer that refuses a request before its path is served: commands
    // from pages of other sites, or while control is turned off. For HttpServer::setGate.
    std::optional<HttpAnswer> refusal(const HttpRequest &request) const;

    static bool wantsAscii(const QString &value);

private:
    struct Request {
        const QMap<QString, QString> &query;
        const QString &host;
        bool ascii = false;
        std::optional<SourceID> source; // named by the query, checked for every path
    };
    using Route = HttpAnswer (FeedRouter::*)(const Request &) const;
    static const QHash<QString, Route> &routes();
    // The request as every path sees it, or the refusal of its source.
    std::variant<Request, HttpAnswer> readRequest(const QMap<QString, QString> &query, const QString &host) const;

    HttpAnswer now(const Request &request) const;
    HttpAnswer text(const Request &request) const;
    HttpAnswer sources(const Request &request) const;
    HttpAnswer zones(const Request &request) const;
    HttpAnswer control(const Request &request) const;
    HttpAnswer runControl(const Request &request) const;
    HttpAnswer artwork(const Request &request) const;
    HttpAnswer history(const Request &request) const;
    HttpAnswer displays(const Request &request) const;
    HttpAnswer health(const Request &request) const;
    HttpAnswer displayPage(const Request &request) const;

    // The track a request asks for: its zone's, else its source's, else the current one.
    Track requestedTrack(const Request &request) const;
    // "http://" and the address the client used, else the feed's own.
    QString base(const Request &request) const;
    QByteArray trackBody(const Track &track, bool ascii, const QString &base,
                         const std::optional<QString> &artworkPath) const;
    static HttpAnswer textAnswer(const Track &track, bool ascii);

    Parts m_parts;

    // The last track answer. Displays poll far more often than a track
    // changes, and several times within one millisecond of "updated" under
    // load, so most answers are this one again, or its shape with a new time.
    struct RenderedTrack {
        Track track;
        bool ascii = false;
        QString base;
        std::optional<QString> artworkPath;
        TrackRender::TrackShape shape;
        qint64 msecs = -1;
        QByteArray body;
    };
    mutable RenderedTrack m_lastTrack;
};
