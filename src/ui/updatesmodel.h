#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class Clock;
class QDateTime;
class UpdateController;

// The settings window's "Updates" section: the version, the automatic-checks
// switch, "Check for Updates…" with when it last ran, and the outcome of the
// last check (checking, up to date, a release with what can be done about it,
// or why the check failed).
class UpdatesModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool automaticChecks READ automaticChecks WRITE setAutomaticChecks NOTIFY changed)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusFailed READ statusFailed NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(bool hasReleaseNotes READ hasReleaseNotes NOTIFY changed)

public:
    UpdatesModel(UpdateController &controller, Clock &clock, QObject *parent = nullptr);

    QString versionText() const;
    bool automaticChecks() const;
    void setAutomaticChecks(bool on);
    QString lastCheckedText() const;
    bool checking() const;
    QString statusText() const;
    bool statusFailed() const;
    // "Install Update", "Open Download Page", "Restart Now", or empty.
    QString actionText() const;
    bool hasReleaseNotes() const;

    Q_INVOKABLE void checkForUpdates();
    // The button under the outcome: installs, opens the download page, or restarts.
    Q_INVOKABLE void act();
    Q_INVOKABLE void openReleaseNotes() const;

    // "1.4.0 (27)": the version and build number; parts missing or not text read "?".
    static QString versionText(const QVariant &shortVersion, const QVariant &buildNumber);
    // "Last checked 3 hours ago", or empty before any check.
    static QString lastCheckedText(const QDateTime &lastCheck, const QDateTime &now);
    // The panel's notice: "Lumasong 2.1 is available.", or empty without a pending version.
    static QString menuNotice(const QString &pendingVersion);

Q_SIGNALS:
    void changed();

private:
    UpdateController &m_controller;
    Clock &m_clock;
};
