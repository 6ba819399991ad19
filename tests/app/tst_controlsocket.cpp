// The control socket: where it lives and who may use it, the line protocol,
// and the shell's side of it.

#include "controlclient.h"
#include "controlserver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <cstdio>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests the control server on its Unix socket and the client that talks to it. answerTo speaks the
// protocol by hand: one JSON line goes out, and the lines that come back before the server closes
// are parsed, or none if it cannot connect. runClient drives ControlClient::run instead, on a
// worker thread, because the server needs this thread's event loop to answer. Tests that send
// requests register greet's command on a server in a temporary folder, call listen, and then use
// one of these helpers or a forked child. The others look at permissions, links and socket files
// left behind.
QList<QJsonObject> answerTo(const QString &path, const QByteArray &request)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    // The server lives on this same thread and cannot close the connection until wait() runs the
    // event loop, so a spy made after the write misses nothing.
    QSignalSpy closed(&socket, &QLocalSocket::disconnected);
    closed.wait(20000);
    QList<QJsonObject> lines;
    // A newline at the end leaves an empty last piece, which is not a message.
    for (const QByteArray &line : socket.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

// Runs the client on another thread while this one serves; returns the exit code and what it printed.
std::pair<int, QByteArray> runClient(const QString &directory, const QJsonObject &request)
{
    // Temporary files take the place of the terminal's two streams; they are deleted when closed.
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    QFuture<int> code = QtConcurrent::run([=] { return ControlClient::run(directory, request, out, err); });
    // qWaitFor keeps handling events, so the server can answer. Blocking on the future here would
    // leave the client waiting for a server that never runs. A timeout gives -1.
    if (!QTest::qWaitFor([&] { return code.isFinished(); }, 20000))
        return {-1, {}};
    QByteArray printed(4096, '\0');
    // The client left the position at the end of its output, so reading has to start over from the
    // front.
    std::rewind(out);
    printed.resize(qsizetype(std::fread(printed.data(), 1, size_t(printed.size()), out)));
    std::fclose(out);
    std::fclose(err);
    return {code.result(), printed};
}

} // namespace

class ControlSocketTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void livesInAPrivateFolder();
    void refusesAFolderThatIsNotItsOwn();
    void oneInstanceAtATime();
    void answersInJsonLines();
    void dropsRequestsThatNeverEnd();
    void clientPrintsAndExits();
    void anotherUserIsRefused();

private:
    // Adds a command that prints two lines and finishes with the request's "code". A missing name
    // prints "hello " alone, and a missing code counts as 0.
    static void greet(ControlServer &server)
    {
        server.addCommand(QStringLiteral("greet"),
                          [](const QJsonObject &request, QObject *, ControlServer::Print print, ControlServer::Finish finish) {
                              print(QStringLiteral("hello ") + request.value(QStringLiteral("name")).toString());
                              print(QStringLiteral("bye"));
                              finish(request.value(QStringLiteral("code")).toInt());
                          });
    }
};

void ControlSocketTest::livesInAPrivateFolder()
{
    QTemporaryDir runtime;
    const QString folder = runtime.filePath(QStringLiteral("Lumasong"));
    QVERIFY(QDir().mkdir(folder));
    // The folder starts out open to others, so listen() has to tighten an existing folder, not
    // just create a private one.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                      | QFile::ExeOther);
    ControlServer server(folder);
    QCOMPARE(server.listen(), ControlServer::Start::Listening);
    // The mask takes in owner, user, group and other. Qt reports the current user's rights apart
    // from the owner's, so a private folder of one's own shows both sets.
    QCOMPARE(QFileInfo(folder).permissions() & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                 | QFile::ExeUser);
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(ControlServer::socketPath(folder)).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 0777, 0600u);
}

void ControlSocketTest::refusesAFolderThatIsNotItsOwn()
{
    QTemporaryDir runtime;
    const QString elsewhere = runtime.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    const QString folder = runtime.filePath(QStringLiteral("Lumasong"));
    // The link's target belongs to the same user, so a check of ownership that follows links would
    // let it pass.
    QVERIFY(QFile::link(elsewhere, folder));
    ControlServer server(folder);
    QCOMPARE(server.listen(), ControlServer::Start::Failed);
    QVERIFY(!server.errorString().isEmpty());
    // The refusal comes before anything is created through the link.
    QVERIFY(QDir(elsewhere).isEmpty());
}

void ControlSocketTest::oneInstanceAtATime()
{
    QTemporaryDir runtime;
    const QString folder = runtime.filePath(QStringLiteral("Lumasong"));
    {
        // The braces keep the first server alive while the second tries, and end both before the
        // next part.
        ControlServer first(folder);
        QCOMPARE(first.listen(), ControlServer::Start::Listening);
        ControlServer second(folder);
        QCOMPARE(second.listen(), ControlServer::Start::AlreadyRunning);
    }
    // A socket file left by an instance that died does not block the next one.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(ControlServer::socketPath(folder));
    // Copying one byte less than the array holds keeps the last zero of the cleared struct as
    // terminator.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // bind created the file, and closing does not remove it: the path remains with nobody
    // listening behind it.
    close(fd);
    QVERIFY(QFileInfo::exists(ControlServer::socketPath(folder)));
    ControlServer next(folder);
    QCOMPARE(next.listen(), ControlServer::Start::Listening);
}

void ControlSocketTest::answersInJsonLines()
{
    QTemporaryDir runtime;
    ControlServer server(runtime.path());
    greet(server);
    QCOMPARE(server.listen(), ControlServer::Start::Listening);
    const QString path = ControlServer::socketPath(runtime.path());

    const QList<QJsonObject> answer = answerTo(path, R"({"command":"greet","name":"shell","code":1})" "\n");
    // Two printed lines and the closing exit line.
    QCOMPARE(answer.size(), 3);
    QCOMPARE(answer.at(0).value(QStringLiteral("print")).toString(), QStringLiteral("hello shell"));
    QCOMPARE(answer.at(1).value(QStringLiteral("print")).toString(), QStringLiteral("bye"));
    // The default of -1 keeps a missing exit code apart from a real 0.
    QCOMPARE(answer.at(2).value(QStringLiteral("exit")).toInt(-1), 1);

    // A command nobody registered and a line that is not JSON get the same treatment: one line,
    // then exit code 2.
    for (const QByteArray &request : {QByteArray(R"({"command":"shutdown"})" "\n"), QByteArray("not json\n")}) {
        const QList<QJsonObject> unknown = answerTo(path, request);
        QCOMPARE(unknown.size(), 2);
        QCOMPARE(unknown.at(1).value(QStringLiteral("exit")).toInt(-1), 2);
    }
}

void ControlSocketTest::dropsRequestsThatNeverEnd()
{
    QTemporaryDir runtime;
    ControlServer server(runtime.path());
    greet(server);
    server.setRequestTimeout(300);
    QCOMPARE(server.listen(), ControlServer::Start::Listening);
    const QString path = ControlServer::socketPath(runtime.path());
    // Too long a line, and a line that never ends: both closed without an answer.
    QVERIFY(answerTo(path, QByteArray(ControlServer::maxRequestBytes + 10, 'x')).isEmpty());
    // What has arrived is a proper beginning, without closing brace or newline, so only the time
    // limit can end it.
    QVERIFY(answerTo(path, R"({"command":"greet")").isEmpty());
}

void ControlSocketTest::clientPrintsAndExits()
{
    QTemporaryDir runtime;
    // Nothing listens in this folder yet, so the client reports that instead of waiting.
    QCOMPARE(runClient(runtime.path(), {{QStringLiteral("command"), QStringLiteral("greet")}}).first,
             ControlClient::notRunning);

    ControlServer server(runtime.path());
    greet(server);
    QCOMPARE(server.listen(), ControlServer::Start::Listening);
    // The name holds an escape character and a line break. Each is printed as one replacement
    // character, so only the line ends after the two prints remain real.
    const auto [code, printed] = runClient(
        runtime.path(), {{QStringLiteral("command"), QStringLiteral("greet")},
                         {QStringLiteral("name"), QStringLiteral("a\u001b[2Jb\nc")},
                         {QStringLiteral("code"), 0}});
    QCOMPARE(code, 0);
    // Whatever came from the network cannot steer the terminal.
    QCOMPARE(QString::fromUtf8(printed), QStringLiteral("hello a\ufffd[2Jb\ufffdc\nbye\n"));
}

void ControlSocketTest::anotherUserIsRefused()
{
    if (geteuid() != 0)
        QSKIP("needs root to act as another user");
    QTemporaryDir runtime;
    const QString folder = runtime.filePath(QStringLiteral("Lumasong"));
    ControlServer server(folder);
    greet(server);
    QCOMPARE(server.listen(), ControlServer::Start::Listening);
    // Open the way on purpose: the peer's credentials alone must turn it away.
    const QByteArray path = QFile::encodeName(ControlServer::socketPath(folder));
    // Connecting takes search permission on both folders and write permission on the socket, so
    // all three are opened, and only after listen() has set its own modes.
    chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    chmod(QFile::encodeName(folder).constData(), 0755);
    chmod(path.constData(), 0666);

    const pid_t child = fork();
    // A fork copies only the calling thread, so a lock held by another one would stay locked; path
    // was therefore made beforehand. Groups are dropped first and the user last, since without
    // root the other two could no longer be changed.
    if (child == 0) {
        // Only plain system calls from here on.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            _exit(11);
        const char request[] = "{\"command\":\"greet\"}\n";
        if (write(fd, request, sizeof(request) - 1) < 0)
            _exit(12);
        char answer[64];
        const ssize_t got = read(fd, answer, sizeof(answer));
        // A single byte of answer is a failure. End of file and a reset connection both count as
        // turned away, while 10 to 12 name the step that went wrong earlier.
        _exit(got > 0 ? 1 : 0);
    }
    QVERIFY(child > 0);
    int status = 0;
    // The child blocks in read() until the server acts, so the wait must poll and keep the event
    // loop running.
    QVERIFY(QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 20000));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(ControlSocketTest)
#include "tst_controlsocket.moc"
