// Runs the feed (AppState, the HTTP server and its push side) on a port for a
// while, with two stand-in sources a load script can drive, and reports how
// evenly the 1.5 s poll tick fired under the load.
//
//   lumasong_feed_bench PORT SECONDS
//
// Each line on standard input, "music TITLE" or "roon TITLE", makes that
// source report a new playing track the way it does in the app (a player's
// change signal and then its poll; a Roon zone event). Before the source
// reports, the line "changed SOURCE NANOSECONDS" (CLOCK_MONOTONIC) is printed,
// so a client can tell how long the change took to reach it. The end of
// standard input ends the run early.

#include "appstate.h"
#include "fakesources.h"
#include "feedpush.h"
#include "feedrouter.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

Track playing(SourceID source, const QString &title)
{
    Track t = Track::empty(source);
    t.state = PlayState::playing;
    t.title = title;
    t.artist = QStringLiteral("Bench Artist");
    t.album = QStringLiteral("Bench Album");
    t.duration = 240;
    if (source == SourceID::roon)
        t.zone = QStringLiteral("Bench Zone");
    return t;
}

// A local player: reports a change, then answers the poll that follows.
class BenchPlayer : public NullPlayer {
public:
    using NullPlayer::NullPlayer;
    void poll(Completion completion) override
    {
        if (m_track)
            completion(*m_track);
    }
    void setOnChange(std::function<void()> onChange) override { m_onChange = std::move(onChange); }
    void play(const Track &track)
    {
        m_track = track;
        if (m_onChange)
            m_onChange();
    }

private:
    std::optional<Track> m_track;
    std::function<void()> m_onChange;
};

// A Roon Core's zone events.
class BenchRoon : public NullRoon {
public:
    void setOnChange(std::function<void()> onChange) override { m_onChange = std::move(onChange); }
    Track track(const std::optional<QString> &) const override { return m_track; }
    void play(const Track &track)
    {
        m_track = track;
        if (m_onChange)
            m_onChange();
    }

private:
    Track m_track = Track::empty(SourceID::roon);
    std::function<void()> m_onChange;
};

} // namespace

int main(int argc, char *argv[])
{
    // Qt's own event loop wakes up for the feed's many short connections more
    // cheaply than the GLib one; nothing here needs GLib's default context.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT SECONDS\n", argv[0]);
        return 2;
    }
    const int port = QString::fromLocal8Bit(argv[1]).toInt();
    const int seconds = QString::fromLocal8Bit(argv[2]).toInt();

    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("Lumasong.conf")), QSettings::IniFormat);
    Settings settings(&store);
    settings.setPort(port);
    settings.setRoonEnabled(true);
    BenchPlayer music(SourceID::music);
    NullPlayer spotify(SourceID::spotify);
    BenchRoon roon;
    NullHistory history;
    NullArtwork artwork;
    NullFirmware firmware;
    NullPlex plex;
    AppState state({.settings = settings,
                    .clock = Clock::system(),
                    .music = music,
                    .spotify = spotify,
                    .roon = roon,
                    .plex = plex,
                    .history = history,
                    .artwork = artwork,
                    .firmware = firmware});
    const FeedRouter router({state, settings, music, spotify, roon, history, artwork, firmware, Clock::system()});
    FeedPush push(router, Clock::system());
    QObject::connect(&state, &AppState::published, &push, &FeedPush::refresh);
    // The plain server: a benchmark advertises nothing.
    state.setServerFactory([&router, &push](quint16 p, FeedServer::StateCallback onState) {
        auto server = std::make_unique<HttpServer>(
            p, [&router](const QString &path, const QMap<QString, QString> &query,
                         const QString &host) { return router.handle(path, query, host); },
            HttpServer::DisplayCallback(), std::move(onState));
        // Every stream and idle connection of the bench comes from 127.0.0.1:
        // one peer's share and the cap are raised so that they all stay.
        HttpServer::Limits limits;
        limits.maxConnections = 8192;
        limits.maxHeldPerPeer = 4096;
        server->setLimits(limits);
        push.attach(*server);
        return server;
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) { // the script is done with it
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
            if (words.size() < 2)
                continue;
            const QString title = QString::fromUtf8(words.mid(1).join(' '));
            const bool toRoon = words.first() == "roon";
            std::printf("changed %s %lld\n", toRoon ? "roon" : "music", static_cast<long long>(monotonicNs()));
            std::fflush(stdout);
            toRoon ? roon.play(playing(SourceID::roon, title)) : music.play(playing(SourceID::music, title));
        }
    });

    QElapsedTimer clock;
    QList<qint64> ticks;
    QObject::connect(&state, &AppState::polled, [&] { ticks.append(clock.elapsed()); });
    QObject::connect(&state, &AppState::serverStateChanged, [&] {
        if (state.serverOK()) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    clock.start();
    state.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    state.stop();

    qint64 worst = 0;
    double sum = 0;
    int count = 0;
    for (qsizetype i = 2; i < ticks.size(); ++i) { // the first tick is the start's own poll
        const qint64 deviation = std::llabs(ticks[i] - ticks[i - 1] - AppState::pollIntervalMs);
        worst = std::max(worst, deviation);
        sum += double(deviation);
        ++count;
    }
    std::printf("ticks %d, mean deviation %.1f ms, worst deviation %lld ms, cadence %s\n", count,
                count ? sum / count : 0.0, static_cast<long long>(worst), worst <= 100 ? "kept (within 100 ms)" : "NOT kept");
    return 0;
}
