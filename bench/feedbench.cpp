// Runs the feed (AppState + HttpServer, no sources) on a port for a while and
// reports how evenly the 1.5 s poll tick fired, so a load script can check the
// tick's cadence while the server is under load.
//
//   lumasong_feed_bench PORT SECONDS

#include "appstate.h"
#include "feedrouter.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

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
    AppState::Dependencies deps;
    deps.settings = &settings;
    AppState state(deps);
    NullPlayer music(SourceID::music);
    NullPlayer spotify(SourceID::spotify);
    NullRoon roon;
    NullHistory history;
    NullArtwork artwork;
    NullFirmware firmware;
    const FeedRouter router({state, settings, music, spotify, roon, history, artwork, firmware, Clock::system()});
    // The plain server: a benchmark advertises nothing.
    state.setServerFactory([&router](quint16 p, FeedServer::StateCallback onState) {
        return std::make_unique<HttpServer>(
            p, [&router](const QString &path, const QMap<QString, QString> &query,
                         const QString &host) { return router.handle(path, query, host); },
            HttpServer::DisplayCallback(), std::move(onState));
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
