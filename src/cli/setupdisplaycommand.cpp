/*
 * Runs one display setup, or one listing, from the command line and turns its result into an exit
 * code. For a named display run() first reads the password, then hands the request to SetupRun,
 * which works on its own event loop. There the signals of DisplaySetup drive the run: a match in
 * the nearby list leads to a connection, the form phase sends the settings and later phases print
 * progress. Timeout, stop signals, problems and success all meet in finish(), which gives open
 * connections time to close before the loop ends.
 */
#include "setupdisplaycommand.h"

#include "displaysetup.h"
#include "echooff.h"
#include "lanaddress.h"
#include "qtblecentral.h"
#include "secretstore.h"
#include "secrettext.h"
#include "settings.h"
#include "signalwatcher.h"
#include "textrules.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr qint64 maxPasswordBytes = 1024;
// The longest wait, in milliseconds, for open connections to close once the run has finished.
constexpr int letGoMs = 3000;

struct Request {
    QString display; // name or address; empty to list
    QString ssid;
    QString password;
    QString feed;    // empty for the default
    double scanSeconds = 10.0;
};

// One line from standard input; on a terminal it asks for it without echo.
std::optional<QString> readPassword(const QString &ssid, QTextStream &err)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray line;
    if (isatty(STDIN_FILENO)) {
        err << QCoreApplication::translate("SetupDisplayCommand", "WiFi password for %1 (empty for an open network): ")
                   .arg(ssid)
            << Qt::flush;
        {
            const EchoOff quiet(STDIN_FILENO);
            // Two bytes above the limit leave room for the line end: 1024 bytes and "\r\n" make
            // 1026 and pass. A longer line is cut at 1026 bytes and still measures over 1024
            // below, so it is refused and not used in part.
            line = input.readLine(maxPasswordBytes + 2);
        }
        err << "\n" << Qt::flush;
    } else {
        line = input.readLine(maxPasswordBytes + 2);
    }
    // Only the line end goes, "\n" before "\r" so that both kinds of ending work. Blanks stay,
    // since they can belong to a password.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > maxPasswordBytes) {
        SecretText::wipe(line);
        return std::nullopt;
    }
    QString password = QString::fromUtf8(line);
    SecretText::wipe(line);
    return password;
}

class SetupRun {
public:
    SetupRun(Request request, const Settings &settings, SecretStore &secrets)
        : m_request(std::move(request))
        , m_out(stdout)
        , m_err(stderr)
        , m_setup(dependencies(settings, secrets))
        , m_stopSignals({SIGINT, SIGTERM})
    {
        m_window.setSingleShot(true);
        // SetupRun is no QObject, so m_loop serves as the context of these connections and of the
        // queued calls; they end when it is destroyed.
        QObject::connect(&m_window, &QTimer::timeout, &m_loop, [this] { onWindowOver(); });
        QObject::connect(&m_setup, &DisplaySetup::bluetoothProblemChanged, &m_loop, [this] {
            // The signal tells of a change, so the run ends only if there is a problem now.
            if (m_setup.bluetoothProblem())
                finish(1, *m_setup.bluetoothProblem());
        });
        QObject::connect(&m_setup, &DisplaySetup::nearbyChanged, &m_loop, [this] { onNearby(); });
        QObject::connect(&m_setup, &DisplaySetup::phaseChanged, &m_loop, [this] { onPhase(); });
        QObject::connect(&m_stopSignals, &SignalWatcher::signalled, &m_loop,
                         [this] { finish(1, QCoreApplication::translate("SetupDisplayCommand", "Stopped.")); });
    }

    // Covers the runs that end before sendSettings() has wiped the password.
    ~SetupRun() { SecretText::wipe(m_request.password); }

    int exec()
    {
        m_setup.start();
        // m_central is set when the setup calls makeCentral, so this connection has to come after
        // that. A scan time of 10.0 gives a window of 10000 ms. A repeated PoweredOn neither
        // restarts a running window nor opens a new one once a display is chosen.
        QObject::connect(m_central, &BleCentral::stateChanged, &m_loop, [this](BleCentral::State state) {
            // The listening time counts from when scanning can begin.
            if (state == BleCentral::State::PoweredOn && !m_window.isActive() && !m_connecting)
                m_window.start(int(m_request.scanSeconds * 1000.0));
        });
        return m_loop.exec();
    }

private:
    DisplaySetup::Dependencies dependencies(const Settings &settings, SecretStore &secrets)
    {
        DisplaySetup::Dependencies deps;
        // The setup gets ownership of the central; m_central is only a borrowed pointer, used to
        // watch its state and to close down.
        deps.makeCentral = [this] {
            auto central = std::make_unique<QtBleCentral>();
            m_central = central.get();
            return central;
        };
        // A one-off command: the keyring may keep it waiting.
        deps.savePassword = [&secrets](const QString &password, const QString &network) {
            secrets.saveWiFiPassword(password, network);
        };
        // Asked at each call, so the address and port are those of that moment.
        deps.feedAddress = [&settings] { return QStringLiteral("http://") + LanAddress::feedAddress(settings.feedPort()); };
        return deps;
    }

    QString describe(const NearbyDisplay &display) const
    {
        return display.name + QStringLiteral(" (") + display.id + QLatin1Char(')');
    }

    void onNearby()
    {
        // A listing waits for the whole window, and a run that has chosen its display or is ending
        // takes no other.
        if (m_request.display.isEmpty() || m_connecting || m_finishing)
            return;
        for (const NearbyDisplay &display : m_setup.visibleNearby()) {
            // The address or the name will do, in upper or lower case: "DESK" finds a display
            // named "Desk". When several share a name, the first in the list is taken.
            if (display.id.compare(m_request.display, Qt::CaseInsensitive) == 0
                || display.name.compare(m_request.display, Qt::CaseInsensitive) == 0) {
                // Set before the queued call, so another change of the list in between cannot
                // queue a second connection.
                m_connecting = true;
                m_window.stop();
                // The queued call runs after this loop and its list are gone, so it needs a copy
                // of its own.
                const NearbyDisplay chosen = display;
                // Not from inside the setup's own signal.
                QMetaObject::invokeMethod(&m_loop, [this, chosen] { m_setup.connect(chosen); }, Qt::QueuedConnection);
                return;
            }
        }
    }

    void onPhase()
    {
        // finish() sends the setup back to its pick phase, and that change must not be taken for a
        // new result.
        if (m_finishing)
            return;
        const QString who = m_setup.target() ? describe(*m_setup.target())
                                             : QCoreApplication::translate("SetupDisplayCommand", "the display");
        switch (m_setup.phase()) {
        case DisplaySetup::Phase::Connecting:
            say(QCoreApplication::translate("SetupDisplayCommand", "Connecting to %1…").arg(who));
            break;
        case DisplaySetup::Phase::Form:
            // The form phase has two meanings. The first time the display is ready for its
            // settings; once they have been sent, coming back to it means they were not accepted,
            // and the run ends instead of trying again.
            if (m_sent) {
                finish(1,
                       m_setup.problem().value_or(QCoreApplication::translate(
                           "SetupDisplayCommand", "The display did not take the settings.")));
                break;
            }
            m_sent = true;
            say(QCoreApplication::translate("SetupDisplayCommand", "Connected. Sending the settings for %1…")
                    .arg(m_request.ssid));
            // Queued, so the settings are not sent from inside the setup's own phaseChanged
            // signal.
            QMetaObject::invokeMethod(&m_loop, [this] { sendSettings(); }, Qt::QueuedConnection);
            break;
        case DisplaySetup::Phase::Joining:
            say(QCoreApplication::translate("SetupDisplayCommand", "The display is joining %1…")
                    .arg(m_setup.phaseText()));
            break;
        case DisplaySetup::Phase::Done:
            say(QCoreApplication::translate("SetupDisplayCommand", "%1 is on your network: %2")
                    .arg(who, m_setup.phaseText()));
            finish(0);
            break;
        case DisplaySetup::Phase::Pick:
            // Before a display is chosen this phase means nothing special. After that it means the
            // setup gave up, with its problem as the message if it has one.
            if (m_connecting)
                finish(1,
                       m_setup.problem().value_or(
                           QCoreApplication::translate("SetupDisplayCommand", "The setup stopped.")));
            break;
        }
    }

    void sendSettings()
    {
        const QString feed = m_request.feed.isEmpty() ? m_setup.defaultFeed() : m_request.feed;
        m_setup.send(m_request.ssid, m_request.password, feed);
        // The password is needed once only, since a return to the form ends the run, so it is
        // wiped as soon as it is handed over.
        SecretText::wipe(m_request.password);
    }

    void onWindowOver()
    {
        // With a display named, a window that runs out means it was not found, which is an error.
        // Without one the window is simply the time the listing took.
        if (!m_request.display.isEmpty()) {
            finish(1,
                   QCoreApplication::translate("SetupDisplayCommand",
                                               "No display in setup mode called %1 was found nearby.")
                       .arg(m_request.display));
            return;
        }
        const QList<NearbyDisplay> found = m_setup.visibleNearby();
        // The remark goes to standard error and the exit code stays 0, so standard output carries
        // nothing but rows.
        if (found.isEmpty())
            m_err << QCoreApplication::translate("SetupDisplayCommand", "No displays in setup mode nearby.") << '\n';
        for (const NearbyDisplay &display : found) {
            // Each row has three fields split by tabs: name, address and signal strength, such as
            // "-60 dBm", or "?" when the strength is not known.
            const std::optional<int> rssi = m_setup.rssi(display.id);
            m_out << TextRules::printable(display.name) << '\t' << TextRules::printable(display.id) << '\t'
                  << (rssi ? QString::number(*rssi) + QStringLiteral(" dBm") : QStringLiteral("?")) << '\n';
        }
        finish(0);
    }

    void say(const QString &line)
    {
        // A phase can be reported again with the same text; it is printed once until another line
        // comes between.
        if (line == m_lastLine)
            return;
        m_lastLine = line;
        // Names and status texts come from the display.
        m_out << TextRules::printable(line) << '\n' << Qt::flush;
    }

    // Prints the problem, lets the display go and ends the loop.
    void finish(int code, const QString &problem = {})
    {
        // The first call decides the exit code and message. Later ones, such as a stop signal
        // while connections are closing, change nothing.
        if (m_finishing)
            return;
        m_finishing = true;
        m_window.stop();
        if (!problem.isEmpty())
            m_err << TextRules::printable(problem) << '\n';
        m_out.flush();
        m_err.flush();
        // Queued for two reasons: finish() is often called from a signal of the setup, which
        // should return before it is torn down, and a problem during start() comes before exec(),
        // when an exit from the loop would be lost.
        QMetaObject::invokeMethod(
            &m_loop,
            [this, code] {
                m_setup.backToPick();
                // Without a central there is no scan to stop and no connection to wait for.
                if (!m_central) {
                    m_loop.exit(code);
                    return;
                }
                m_central->stopScan();
                if (m_central->openConnections() == 0) {
                    m_loop.exit(code);
                    return;
                }
                QObject::connect(m_central, &QtBleCentral::connectionsClosed, &m_loop, [this, code] { m_loop.exit(code); });
                // Whichever comes first ends the loop: the last connection closing or 3000 ms
                // passing. The command therefore cannot hang on a display that does not let go.
                QTimer::singleShot(letGoMs, &m_loop, [this, code] { m_loop.exit(code); });
            },
            Qt::QueuedConnection);
    }

    Request m_request;
    QTextStream m_out;
    QTextStream m_err;
    QEventLoop m_loop;
    QTimer m_window;
    // Stands before m_setup because members are initialised in this order: a pointer set while
    // m_setup is constructed would otherwise be reset to null.
    QtBleCentral *m_central = nullptr;
    DisplaySetup m_setup;
    SignalWatcher m_stopSignals;
    // These three flags only ever go from false to true, so an object serves for one run.
    bool m_connecting = false;
    bool m_sent = false;
    bool m_finishing = false;
    QString m_lastLine;
};
} // namespace

int SetupDisplayCommand::run(const CommandLine::Invocation &invocation, const Settings &settings, SecretStore &secrets)
{
    QTextStream err(stderr);
    Request request;
    request.display = invocation.display;
    request.ssid = invocation.ssid; // trimmed by the command line's checks
    request.feed = invocation.feed;
    request.scanSeconds = invocation.scanSeconds;

    // A listing connects to nothing, so it asks for no password.
    if (!request.display.isEmpty()) {
        std::optional<QString> password = readPassword(request.ssid, err);
        if (!password) {
            err << QCoreApplication::translate("SetupDisplayCommand",
                                               "Could not read the WiFi password from standard input.")
                << '\n';
            return 2;
        }
        // Empty stands for an open network and passes; "1234567", with 7 characters, is refused
        // before any Bluetooth work starts.
        if (!password->isEmpty() && password->size() < 8) {
            SecretText::wipe(*password);
            err << QCoreApplication::translate(
                "SetupDisplayCommand", "A WiFi password has at least 8 characters; give none for an open network.")
                << '\n';
            return 2;
        }
        request.password = *password;
        SecretText::wipe(*password);
    }

    // Qt Bluetooth's notes on BlueZ are not for the user of a command.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.bluetooth*=false"));
    SetupRun setup(std::move(request), settings, secrets);
    return setup.exec();
}
