// The fake Roon Core as its own process, for tests that run it in another
// network namespace. Prints "LISTENING <port>" once it answers SOOD and
// WebSocket connections, then "REGISTERED" when an extension registers.

#include "fakerooncore.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("unique id"), QStringLiteral("id"), QStringLiteral("fake-core-1"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("display name"), QStringLiteral("name"), QStringLiteral("Fake Core"));
    const QCommandLineOption replyAddr(QStringLiteral("replyaddr"), QStringLiteral("_replyaddr to announce"), QStringLiteral("address"));
    parser.addOptions({id, name, replyAddr});
    parser.process(app);

    FakeRoonCore core;
    core.coreId = parser.value(id);
    core.displayName = parser.value(name);
    if (!core.listen(QHostAddress::AnyIPv4, 0) || !core.answerSood(parser.value(replyAddr))) {
        std::fprintf(stdout, "FAILED\n");
        return 1;
    }
    QObject::connect(&core, &FakeRoonCore::registered, [] {
        std::fprintf(stdout, "REGISTERED\n");
        std::fflush(stdout);
    });
    std::fprintf(stdout, "LISTENING %u\n", unsigned(core.port()));
    std::fflush(stdout);
    return app.exec();
}
