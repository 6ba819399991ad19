#pragma once

#include <QObject>
#include <QString>

class AppState;

// Says at start where the feed is, in one line on standard error (the
// journal under systemd), and says why when it cannot listen. Headless, a
// feed that cannot listen ends the run with exit code 1: a service that
// serves nothing should not look as if it ran.
class StartupReport : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool headless = false;
        QString listenAddress; // set when the feed listens on one address only
    };

    // feedAddress gives the feed's "host:port" as displays reach it.
    StartupReport(AppState &state, std::function<QString()> feedAddress, Options options, QObject *parent = nullptr);

    // The start-up line for a feed at "host:port".
    static QString line(const QString &feedAddress, const QString &listenAddress);

private:
    void onServerState();

    AppState &m_state;
    std::function<QString()> m_feedAddress;
    Options m_options;
    bool m_said = false;
};
