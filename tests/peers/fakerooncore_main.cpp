// The fake Roon Core as its own process, for tests that run it in another
// network namespace and for benchmarks against the real binary. Prints
// "LISTENING <port>" once it answers SOOD and WebSocket connections, then
// "REGISTERED" when an extension registers.
//
// --loopback-only listens on 127.0.0.1 and leaves SOOD out (the client is
// given the Core's address). --commands reads lines on stdin:
//   play <title>   zone "Bench" plays <title>, sent to a subscribed extension
// and the end of stdin ends the process.

#include "fakerooncore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

QJsonObject benchZone(const QString &title)
{
    return QJsonObject{
        {QStringLiteral("zone_id"), QStringLiteral("bench-zone")},
        {QStringLiteral("display_name"), QStringLiteral("Bench")},
        {QStringLiteral("state"), QStringLiteral("playing")},
        {QStringLiteral("now_playing"),
         QJsonObject{{QStringLiteral("three_line"), QJsonObject{{QStringLiteral("line1"), title},
                                                                {QStringLiteral("line2"), QStringLiteral("Bench")},
                                                                {QStringLiteral("line3"), QStringLiteral("Tones")}}},
                     {QStringLiteral("length"), 600},
                     {QStringLiteral("seek_position"), 0}}},
    };
}

// Applies one command line; the zone list is what a later subscriber gets.
void runCommand(FakeRoonCore &core, const QByteArray &line)
{
    if (!line.startsWith("play "))
        return;
    const QJsonObject zone = benchZone(QString::fromUtf8(line.mid(5)));
    const bool known = !core.zones.isEmpty();
    core.zones = QJsonArray{zone};
    core.pushChanged(QJsonObject{{known ? QStringLiteral("zones_changed") : QStringLiteral("zones_added"), QJsonArray{zone}}});
}

// Reads command lines from stdin as they come, without blocking the event loop.
void readCommands(FakeRoonCore &core)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &core);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &core, [&core, pending] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, got);
        for (qsizetype end; (end = pending->indexOf('\n')) >= 0;) {
            runCommand(core, pending->left(end));
            pending->remove(0, end + 1);
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("unique id"), QStringLiteral("id"), QStringLiteral("fake-core-1"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("display name"), QStringLiteral("name"), QStringLiteral("Fake Core"));
    const QCommandLineOption replyAddr(QStringLiteral("replyaddr"), QStringLiteral("_replyaddr to announce"), QStringLiteral("address"));
    const QCommandLineOption loopbackOnly(QStringLiteral("loopback-only"), QStringLiteral("listen on 127.0.0.1, no SOOD"));
    const QCommandLineOption commands(QStringLiteral("commands"), QStringLiteral("read play commands on stdin"));
    parser.addOptions({id, name, replyAddr, loopbackOnly, commands});
    parser.process(app);

    FakeRoonCore core;
    core.coreId = parser.value(id);
    core.displayName = parser.value(name);
    const bool listening = parser.isSet(loopbackOnly)
        ? core.listen(QHostAddress::LocalHost, 0)
        : core.listen(QHostAddress::AnyIPv4, 0) && core.answerSood(parser.value(replyAddr));
    if (!listening) {
        std::fprintf(stdout, "FAILED\n");
        return 1;
    }
    QObject::connect(&core, &FakeRoonCore::registered, [] {
        std::fprintf(stdout, "REGISTERED\n");
        std::fflush(stdout);
    });
    if (parser.isSet(commands))
        readCommands(core);
    std::fprintf(stdout, "LISTENING %u\n", unsigned(core.port()));
    std::fflush(stdout);
    return app.exec();
}
