/*
 * Connects to the running instance's control socket, sends one request as a JSON line, then blocks
 * while relaying the answer to the shell. Lines carrying "print" go to out until one carrying
 * "exit" supplies the return value. A failed connection returns 3, and a connection that ends
 * without an exit code returns 1.
 */
#include "controlclient.h"

#include "controlserver.h"
#include "textrules.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLocalSocket>

namespace ControlClient {

int run(const QString &directory, const QJsonObject &request, std::FILE *out, std::FILE *err)
{
    QLocalSocket socket;
    socket.connectToServer(ControlServer::socketPath(directory));
    if (!socket.waitForConnected(5000)) {
        std::fprintf(err, "%s\n", qPrintable(QCoreApplication::translate("ControlClient", "Lumasong is not running.")));
        return notRunning;
    }
    // Compact JSON escapes line breaks inside strings, so the added newline is the only one and
    // marks the end of the request.
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.waitForBytesWritten(5000);
    // The instance bounds every action by its own time-outs, so this waits as long as it takes.
    while (socket.canReadLine() || socket.waitForReadyRead(-1)) {
        while (socket.canReadLine()) {
            const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
            if (answer.contains(QStringLiteral("print"))) {
                std::fputs(TextRules::printable(answer.value(QStringLiteral("print")).toString()).toUtf8().append('\n').constData(),
                           out);
                // Flushed per line, so progress shows at once even when out is a pipe.
                std::fflush(out);
            }
            if (answer.contains(QStringLiteral("exit")))
                return answer.value(QStringLiteral("exit")).toInt(1);
        }
    }
    std::fprintf(
        err, "%s\n",
        qPrintable(QCoreApplication::translate("ControlClient", "Lumasong ended the request without an answer.")));
    return 1;
}

} // namespace ControlClient
