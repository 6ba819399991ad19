// The built lumasong binary, headless, reading a Plex test server with a token
// set through "lumasong --set-plex-token": the feed shows the session, the
// token shows up nowhere it should not, and every failure reaches the feed.

#include "lumasongprocess.h"
#include "peers/fakeplexserver.h"
#include "peers/secretservicedaemon.h"
#include "covers/testpictures.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

namespace {
// checkTokenIsNowhere searches answers and files for exactly these bytes, and files for their
// base64 form too, so the value must be one that cannot turn up there for any other reason.
const QByteArray token = "e2e-Plex-Token_8f3kq9";

// A sessions answer with a playing film listed before the playing track, so a reader that takes
// the first entry fails. The offset is in milliseconds: 100000 should reach the feed as about 100
// seconds. The empty originalTitle makes the artist come from grandparentTitle.
QByteArray sessions(qint64 viewOffsetMs)
{
    return R"({"MediaContainer":{"size":2,"Metadata":[
 {"type":"movie","title":"A Film","ratingKey":"1","Player":{"state":"playing","title":"TV","product":"Plex for LG"}},
 {"type":"track","title":"Night Drive","originalTitle":"","grandparentTitle":"The Synths","parentTitle":"Neon",
  "ratingKey":"4242","viewOffset":)"
        + QByteArray::number(viewOffsetMs) + R"(,"duration":300000,"index":3,"parentIndex":1,"year":2015,
  "Genre":[{"tag":"Synthwave"}],"thumb":"/library/metadata/4240/thumb/1699999999?t=1",
  "Player":{"state":"playing","title":"Studio","product":"Plexamp","device":"Mac","platform":"macOS"}}]}})";
}

// The test server on a thread of its own, so it answers while the test
// blocks on lumasong's answers.
class PlexPeer {
public:
    PlexPeer()
    {
        // The thread must be running before the first run(), because a blocking queued call waits
        // for the target thread's event loop to pick it up. listen() then goes through run(), so
        // the server starts listening on the thread it lives on, and m_listening is set before the
        // constructor returns.
        m_thread.start();
        m_server = new FakePlexServer;
        m_server->moveToThread(&m_thread);
        run([this] { m_listening = m_server->listen(); });
    }
    // Takes the server back before the thread ends. An object can only be moved away by the thread
    // it lives on, so the move runs there, and home is read beforehand because currentThread()
    // inside the lambda would be the peer's own. The thread is then stopped and waited for, since
    // destroying a running QThread aborts the program.
    ~PlexPeer()
    {
        QThread *home = QThread::currentThread();
        run([this, home] { m_server->moveToThread(home); });
        delete m_server;
        m_thread.quit();
        m_thread.wait();
    }
    bool listening() const { return m_listening; }
    QString address() const { return m_server->address(); }
    // Runs work on the server's thread and returns when it is done, which is why callers may
    // capture locals by reference. Calling it from work that already runs on that thread would
    // deadlock.
    void run(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(m_server, work, Qt::BlockingQueuedConnection);
    }
    // The copy is made on the server's thread, so the list cannot change while the test walks it.
    QList<FakePlexServer::Request> requests()
    {
        QList<FakePlexServer::Request> list;
        run([&] { list = m_server->requests(); });
        return list;
    }
    // The tests use this pointer inside run(), so that the server is changed on the thread that
    // answers with it.
    FakePlexServer *server() { return m_server; }

private:
    QThread m_thread;
    FakePlexServer *m_server = nullptr;
    bool m_listening = false;
};

// An answer that is not JSON gives an empty object, whose fields read as empty strings or zero.
// The polling checks can therefore call this before the feed is ready and simply try again.
QJsonObject plexNow(LumasongProcess &app)
{
    return QJsonDocument::fromJson(app.get(QStringLiteral("/now?source=plex")).body).object();
}

// The -1 stays when the command did not start or did not finish in time, and matches neither of
// the exit codes the tests expect, 0 and 2.
struct CommandResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the binary a second time as a command, with the app's own environment, so changes such as a
// bus address must be made to app before this call. The token goes in through standard input,
// which keeps it out of the argument list.
CommandResult setTokenThroughCommand(LumasongProcess &app, const QByteArray &input, const QStringList &more = {})
{
    QProcess command;
    command.setProcessEnvironment(app.environment());
    command.start(QStringLiteral(LUMASONG_BINARY), QStringList{QStringLiteral("--set-plex-token")} + more);
    if (!command.waitForStarted(5000))
        return {};
    command.write(input);
    // Ends the command's input. One caller sends the token without a newline, so the end of the
    // input is then all that marks the end of the token.
    command.closeWriteChannel();
    if (!command.waitForFinished(15000)) {
        // kill() only asks for the end; the wait lets the process be gone before the QProcess
        // object is destroyed.
        command.kill();
        command.waitForFinished();
        return {};
    }
    return {command.exitCode(), command.readAllStandardOutput(), command.readAllStandardError()};
}

// Leaves Plex as the only one of the three sources switched on. The tests call it before
// app.start().
void setPlexSettings(LumasongProcess &app, const QString &server)
{
    app.setSetting(QStringLiteral("musicEnabled"), false);
    app.setSetting(QStringLiteral("spotifyEnabled"), false);
    app.setSetting(QStringLiteral("plexEnabled"), true);
    app.setSetting(QStringLiteral("plexServer"), server);
}
} // namespace

// Each test builds its own server and app, so no state passes between them. The usual order is:
// prepare the server's answer, write the settings, store the token through the command, start the
// app, then poll the feed until it shows the expected result.
class PlexE2ETest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sessionReachesTheFeedAndTheTokenNothingElse();
    void keyringHoldsTheTokenWhenASecretServiceRuns();
    void failuresReachTheFeed_data();
    void failuresReachTheFeed();

private:
    void checkTokenIsNowhere(LumasongProcess &app, const QString &secretsFile);
};

void PlexE2ETest::sessionReachesTheFeedAndTheTokenNothingElse()
{
    // Declared before the app, so it is destroyed after it and the server is there for as long as
    // the app polls.
    PlexPeer plex;
    QVERIFY(plex.listening());
    plex.run([&] {
        plex.server()->setAnswer(200, sessions(100000));
        plex.server()->setPathAnswer("/library/metadata/4240/thumb/1699999999", 200,
                                     TestPictures::png(1200, 1200, Qt::blue), "image/png");
    });

    LumasongProcess app;
    // The address has spaces around it and a trailing slash, yet the first request must still be
    // for exactly /status/sessions.
    setPlexSettings(app, QStringLiteral("  ") + plex.address() + QStringLiteral("/ "));
    const QString secretsFile = app.dataDir() + QStringLiteral("/secrets.json");
    // The spaces and the line ending must be trimmed off: the header check further down expects
    // the bare token.
    const CommandResult set = setTokenThroughCommand(app, "  " + token + " \r\n");
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(set.out, (QStringLiteral("Plex token saved in %1.\n").arg(secretsFile)).toUtf8());
    QVERIFY(!set.out.contains(token) && !set.err.contains(token));
    QVERIFY(QFile::exists(secretsFile));
    // Owner, group and other bits only: 0600.
    QCOMPARE(int(QFile::permissions(secretsFile) & 0x7077), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QVERIFY(app.start());
    QTRY_COMPARE_WITH_TIMEOUT(plexNow(app).value(QStringLiteral("state")).toString(), QStringLiteral("playing"), 10000);

    // One answer is kept for all the field checks, so they describe the same moment. Times are
    // converted from milliseconds to seconds, 300000 to 300.0, the id is the ratingKey and the
    // zone is the player's title.
    const QJsonObject now = plexNow(app);
    QCOMPARE(now.value(QStringLiteral("source")).toString(), QStringLiteral("plex"));
    QCOMPARE(now.value(QStringLiteral("title")).toString(), QStringLiteral("Night Drive"));
    QCOMPARE(now.value(QStringLiteral("artist")).toString(), QStringLiteral("The Synths"));
    QCOMPARE(now.value(QStringLiteral("album")).toString(), QStringLiteral("Neon"));
    QCOMPARE(now.value(QStringLiteral("album_artist")).toString(), QStringLiteral("The Synths"));
    QCOMPARE(now.value(QStringLiteral("genre")).toString(), QStringLiteral("Synthwave"));
    QCOMPARE(now.value(QStringLiteral("year")).toInt(), 2015);
    QCOMPARE(now.value(QStringLiteral("duration")).toDouble(), 300.0);
    QCOMPARE(now.value(QStringLiteral("id")).toString(), QStringLiteral("4242"));
    QCOMPARE(now.value(QStringLiteral("zone")).toString(), QStringLiteral("Studio"));
    QCOMPARE(now.value(QStringLiteral("track_number")).toInt(), 3);
    QCOMPARE(now.value(QStringLiteral("disc_number")).toInt(), 1);
    // A missing key would read as undefined, for which isNull() is false, so this also checks that
    // the feed sends the error field at all.
    QVERIFY(now.value(QStringLiteral("error")).isNull());

    const QList<FakePlexServer::Request> requests = plex.requests();
    QVERIFY(!requests.isEmpty());
    // Comparing the whole target also rules out a token passed as a query parameter.
    QCOMPARE(requests.first().target, QByteArray("/status/sessions"));
    QCOMPARE(requests.first().headers.value("x-plex-token"), token);

    // The cover: the thumb fetched with the token in a header, served as a
    // thumbnail from the feed's own address.
    QTRY_VERIFY_WITH_TIMEOUT(plexNow(app).value(QStringLiteral("artwork_url")).isString(), 5000);
    const QUrl artwork(plexNow(app).value(QStringLiteral("artwork_url")).toString());
    // The port is the app's, not the Plex server's, so a reader of the feed gets the cover without
    // needing the token.
    QCOMPARE(artwork.port(), app.port());
    const HttpResult picture = app.get(artwork.path() + QLatin1Char('?') + artwork.query());
    QCOMPARE(picture.status, 200);
    // The server's picture is 1200 by 1200, so 640 by 640 shows that the app scaled it down rather
    // than passing it on.
    QCOMPARE(TestPictures::decode(picture.body).image.size(), QSize(640, 640));
    bool thumbAsked = false;
    // The requests are read again because the cover may have been fetched after the first copy was
    // taken.
    for (const FakePlexServer::Request &r : plex.requests()) {
        if (r.target.startsWith("/library/metadata/4240/thumb/1699999999")) {
            thumbAsked = true;
            QCOMPARE(r.headers.value("x-plex-token"), token);
            QVERIFY(!r.target.contains(token));
        }
    }
    // Without this the loop would pass even if no thumb request had been made.
    QVERIFY(thumbAsked);

    // The server keeps saying 100 s; the feed's position moves on between
    // polls, never backwards, and by no more than the time that went by.
    QElapsedTimer timer;
    timer.start();
    double last = 0;
    // Negative means no position has been read yet; the first reading replaces it.
    double first = -1;
    while (timer.elapsed() < 4000) {
        const double position = plexNow(app).value(QStringLiteral("position")).toDouble();
        if (first < 0)
            first = position;
        QVERIFY2(position >= last, qPrintable(QStringLiteral("%1 after %2").arg(position).arg(last)));
        // One second into the loop, for example, the limit is 100 + 1 + 2 = 103. The extra 2
        // seconds allow for the playing time before the timer was started.
        QVERIFY(position <= 100.0 + timer.elapsed() / 1000.0 + 2.0);
        last = position;
        QTest::qWait(200);
    }
    // A feed that only repeated the server's 100 seconds would gain nothing over the loop and fail
    // both conditions.
    QVERIFY2(last >= first + 1.5 && last > 101.4, qPrintable(QStringLiteral("%1 .. %2").arg(first).arg(last)));

    // A jump on the server (a seek) is followed at once.
    plex.run([&] { plex.server()->setAnswer(200, sessions(30000)); });
    // The position was above 101.4 before, so a value under 40 can only come from the new answer
    // of 30 seconds. The gap up to 40 leaves room for playing time before it is read.
    QTRY_VERIFY_WITH_TIMEOUT(plexNow(app).value(QStringLiteral("position")).toDouble() < 40.0, 10000);

    checkTokenIsNowhere(app, secretsFile);
}

// Needs a running app, since it asks it over HTTP and reads its entries under /proc. A failed
// check returns from this function only; the test is still marked as failed, but the caller goes
// on.
void PlexE2ETest::checkTokenIsNowhere(LumasongProcess &app, const QString &secretsFile)
{
    for (const char *target : {"/", "/now", "/now?source=plex", "/now.json?source=plex&ascii=1", "/text?source=plex",
                               "/sources", "/zones", "/health", "/displays", "/history", "/history?source=plex",
                               "/artwork?source=plex", "/display/", "/control?action=next&source=plex"}) {
        const HttpResult answer = app.get(QString::fromLatin1(target));
        // An answer that did not arrive would contain no token either, so it must not count as a
        // pass.
        QVERIFY2(answer.status != 0, target);
        QVERIFY2(!answer.raw.contains(token), target);
    }

    // In no file the app can write, except the secret store.
    const QString root = QFileInfo(app.configHome()).absolutePath();
    // The search starts one directory above the config home, so its sibling directories are
    // covered as well. Hidden files have to be asked for explicitly, or the iterator leaves them
    // out.
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Only this exact path is exempt. In the keyring test the file does not exist, so there
        // nothing is skipped by this line.
        if (path == secretsFile)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        QVERIFY2(!content.contains(token) && !content.contains(token.toBase64()), qPrintable(path));
    }

    // In no process argument (nor the environment) of the running app.
    const QString proc = QStringLiteral("/proc/%1/").arg(app.process().processId());
    for (const char *entry : {"cmdline", "environ"}) {
        QFile file(proc + QLatin1String(entry));
        // Unlike the files above, these must open: skipping one would leave the check without any
        // evidence.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(token), entry);
    }
}

void PlexE2ETest::keyringHoldsTheTokenWhenASecretServiceRuns()
{
    SecretServiceDaemon keyring;
    QString why;
    // The keyring is only started once the bus is up, and why holds the reason from whichever step
    // failed.
    if (!keyring.startBus(&why) || !keyring.startKeyring(true, &why))
        QSKIP(qPrintable(QStringLiteral("no private Secret Service: ") + why));

    PlexPeer plex;
    QVERIFY(plex.listening());
    plex.run([&] { plex.server()->setAnswer(200, sessions(5000)); });

    LumasongProcess app;
    // Must come before the token command, which copies the app's environment; command and app then
    // talk to the same keyring.
    app.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress());
    setPlexSettings(app, plex.address());
    const CommandResult set = setTokenThroughCommand(app, token + "\n");
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(set.out, QByteArray("Plex token saved in the keyring.\n"));
    const QString secretsFile = app.dataDir() + QStringLiteral("/secrets.json");
    // The token must be in the keyring alone, with no second copy in the file.
    QVERIFY(!QFile::exists(secretsFile));

    QVERIFY(app.start());
    QTRY_COMPARE_WITH_TIMEOUT(plexNow(app).value(QStringLiteral("title")).toString(), QStringLiteral("Night Drive"), 10000);
    QCOMPARE(plex.requests().first().headers.value("x-plex-token"), token);
    checkTokenIsNowhere(app, secretsFile);
    // The app is stopped so that its next start has to look the token up again.
    app.stop();

    // Empty input changes nothing (a stray Return must not delete the token);
    // --remove removes it, and the next start has none.
    const CommandResult empty = setTokenThroughCommand(app, "\n");
    QCOMPARE(empty.exitCode, 2);
    QVERIFY(empty.out.isEmpty());
    const CommandResult cleared = setTokenThroughCommand(app, {}, {QStringLiteral("--remove")});
    QCOMPARE(cleared.exitCode, 0);
    QCOMPARE(cleared.out, QByteArray("Plex token removed from the keyring.\n"));
    // With a new port the second start does not depend on the first one having been released.
    app.setSetting(QStringLiteral("port"), LumasongProcess::freePort());
    QVERIFY(app.start());
    // The server address is still set, so it is the removed token that brings up this message.
    QTRY_COMPARE_WITH_TIMEOUT(plexNow(app).value(QStringLiteral("error")).toString(),
                              QStringLiteral("Add your Plex server address and token in Settings"), 10000);
}

// A state of "stopped" belongs to the row where the server answers 200 with something unreadable;
// the rows without a usable connection, token or status give "not_running".
void PlexE2ETest::failuresReachTheFeed_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("error"); // a trailing "(" compares only the start

    QTest::addRow("no token") << "notoken" << "not_running" << "Add your Plex server address and token in Settings";
    QTest::addRow("invalid address") << "invalid" << "not_running" << "Invalid Plex server address";
    QTest::addRow("refused connection") << "refused" << "not_running" << "Plex server not reachable (";
    QTest::addRow("never answers") << "silent" << "not_running" << "Plex server not reachable (";
    QTest::addRow("401") << "401" << "not_running" << "Plex token was rejected";
    QTest::addRow("503") << "503" << "not_running" << "Plex server answered 503";
    QTest::addRow("not JSON") << "html" << "stopped" << "Unexpected answer from the Plex server";
}

void PlexE2ETest::failuresReachTheFeed()
{
    QFETCH(QString, failure);
    QFETCH(QString, state);
    QFETCH(QString, error);

    PlexPeer plex;
    QVERIFY(plex.listening());
    QString server = plex.address();
    // The last branch also serves the rows "notoken", "invalid" and "refused", which should not
    // get as far as this server. If one did, the HTML would produce the "Unexpected answer" error
    // and the row would fail.
    plex.run([&] {
        if (failure == QLatin1String("silent"))
            plex.server()->setMode(FakePlexServer::Mode::Silent);
        else if (failure == QLatin1String("401"))
            plex.server()->setAnswer(401, "Unauthorized", "text/plain");
        else if (failure == QLatin1String("503"))
            plex.server()->setAnswer(503, "Maintenance", "text/plain");
        else
            plex.server()->setAnswer(200, "<html></html>", "text/html");
    });
    // A scheme with no host after it.
    if (failure == QLatin1String("invalid"))
        server = QStringLiteral("http://");
    if (failure == QLatin1String("refused"))
        server = QStringLiteral("127.0.0.1:%1").arg(LumasongProcess::freePort());

    LumasongProcess app;
    setPlexSettings(app, server);
    // Sent without a line ending, so the command must accept a token that is ended only by the end
    // of input.
    if (failure != QLatin1String("notoken"))
        QCOMPARE(setTokenThroughCommand(app, token).exitCode, 0);
    QVERIFY(app.start());

    QJsonObject now;
    // The assignment inside the condition keeps the very answer that carried the error, so the
    // checks below look at that one and not at a later poll.
    QTRY_VERIFY_WITH_TIMEOUT((now = plexNow(app)).value(QStringLiteral("error")).isString(), 10000);
    const QString text = now.value(QStringLiteral("error")).toString();
    // The reason in the brackets is left open, but the closing bracket must be there, so a text
    // cut short fails.
    if (error.endsWith(QLatin1Char('(')))
        QVERIFY2(text.startsWith(error) && text.endsWith(QLatin1Char(')')), qPrintable(text));
    else
        QCOMPARE(text, error);
    QCOMPARE(now.value(QStringLiteral("state")).toString(), state);
    QCOMPARE(now.value(QStringLiteral("source")).toString(), QStringLiteral("plex"));
    QVERIFY(!app.get(QStringLiteral("/now?source=plex")).raw.contains(token));
}

QTEST_GUILESS_MAIN(PlexE2ETest)
#include "tst_plex_e2e.moc"
