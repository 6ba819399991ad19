#pragma once

#include "updatecheck.h"
#include "updateconfig.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <functional>

class Clock;
class Settings;

// The application's updater: checks the feed once a day (while automatic
// checks are on) or when the user asks, keeps what the last check found, and
// installs a verified AppImage in place. A release a scheduled check finds
// becomes the pending version (the panel's quiet notice) instead of a window;
// the user's own checks end in a state and message the settings window shows.
// Checks run on a worker thread; everything else on the thread that made it.
class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticChecks READ automaticChecks WRITE setAutomaticChecks NOTIFY automaticChecksChanged)
    Q_PROPERTY(QDateTime lastCheck READ lastCheck NOTIFY lastCheckChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY stateChanged)
    Q_PROPERTY(Action action READ action NOTIFY stateChanged)
    Q_PROPERTY(QString pendingVersion READ pendingVersion NOTIFY pendingVersionChanged)

public:
    enum class State { Idle, Checking, UpToDate, Available, Installing, Installed, Failed };
    Q_ENUM(State)
    // What the user can do next.
    enum class Action { None, Install, OpenDownloadPage, Restart };
    Q_ENUM(Action)

    static constexpr int checkIntervalSeconds = 86400;

    // settings keeps whether checks run by themselves, when the last one ran
    // and the feed address the user chose.
    UpdateController(UpdateConfig config, Settings &settings, Clock &clock, QObject *parent = nullptr);
    ~UpdateController() override;

    // Begins the schedule; a check that is due runs at once.
    void start();

    const UpdateConfig &config() const { return m_config; }
    bool automaticChecks() const { return m_automatic; }
    void setAutomaticChecks(bool on);
    // Invalid before the first check.
    QDateTime lastCheck() const { return m_lastCheck; }

    State state() const { return m_state; }
    // The outcome in words: "Checking for updates…", "Lumasong is up to date
    // (1.4.0)", "Lumasong 2.0 is available.", or why the check failed.
    QString message() const { return m_message; }
    QString availableVersion() const { return m_hasOffer ? m_offer.displayVersion : QString(); }
    Action action() const;
    QUrl releaseNotes() const { return m_hasOffer ? m_offer.releaseNotes : QUrl(); }
    QUrl downloadPage() const;
    // Found by a scheduled check and not yet looked at; empty otherwise.
    QString pendingVersion() const { return m_pendingVersion; }

    // "Check for Updates…" and "Update…": a check whose outcome is shown
    // whatever it is; the pending notice has been seen.
    void checkForUpdates();
    // Downloads, verifies and installs the available release over the running
    // AppImage. Only an AppImage installs itself.
    void installUpdate();
    // After an install: starts the new AppImage once this process has ended, and quits.
    void restartToUpdate();

    // Milliseconds until the next scheduled check; -1 when none is due (off, or no key).
    qint64 msecsUntilNextCheck() const;
    // Runs the scheduled check if it is due (the schedule's timer calls it).
    void checkIfDue();
    bool isChecking() const { return !m_job.isNull(); }

    void setRelauncher(std::function<void(const QString &appImage)> relaunch) { m_relaunch = std::move(relaunch); }

Q_SIGNALS:
    void automaticChecksChanged();
    void lastCheckChanged();
    void stateChanged();
    void pendingVersionChanged();
    // Every finished check, for observers and tests.
    void checkFinished(const UpdateResult &result);

private:
    enum class Kind { Scheduled, UserInitiated, Install };

    void runCheck(Kind kind);
    void onCheckFinished(const UpdateResult &result, Kind kind);
    void setState(State state, const QString &message);
    void setPendingVersion(const QString &version);
    void reschedule();

    UpdateConfig m_config;
    Settings &m_settings;
    Clock &m_clock;
    bool m_automatic = true;
    QDateTime m_lastCheck;
    bool m_started = false;
    QTimer m_schedule;
    QThread m_worker;
    QPointer<UpdateCheck> m_job;
    Kind m_jobKind = Kind::Scheduled;

    State m_state = State::Idle;
    QString m_message;
    UpdateOffer m_offer;
    bool m_hasOffer = false;
    QByteArray m_verifiedPackage;
    QString m_pendingVersion;

    std::function<void(const QString &)> m_relaunch;
};
