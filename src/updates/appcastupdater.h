#pragma once

#include "updatecheck.h"
#include "updater.h"
#include "updatesigningkey.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <functional>

class Clock;
class Settings;

struct UpdaterConfig {
    QUrl builtInFeed;
    UpdateSigningKey key;            // the only key packages are accepted with
    QString version;                 // the running version
    QString appImagePath;            // the running AppImage; empty when not run from one
    QString downloadDirectory;       // where packages are checked; empty for the temporary folder
    bool automaticChecksByDefault = true;
    qint64 maxPackageBytes = UpdateRequest::defaultMaxPackageBytes;
};

// Our self-update framework: reads the appcast on a daily schedule or when
// asked, verifies the offered package against the release key, installs an
// AppImage in place, and holds the state of the update session that the
// update window shows. Checks run on a worker thread; everything here runs on
// the thread that made it.
class AppcastUpdater : public Updater {
    Q_OBJECT
    Q_PROPERTY(SessionState state READ state NOTIFY sessionChanged)
    Q_PROPERTY(bool sessionShown READ sessionShown NOTIFY sessionChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY sessionChanged)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY sessionChanged)
    Q_PROPERTY(QUrl releaseNotesUrl READ releaseNotesUrl NOTIFY sessionChanged)
    Q_PROPERTY(QUrl downloadPageUrl READ downloadPageUrl NOTIFY sessionChanged)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY sessionChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY sessionChanged)

public:
    enum class SessionState { Idle, Checking, UpToDate, Available, Installing, Installed, Failed };
    Q_ENUM(SessionState)

    static constexpr int checkIntervalSeconds = 86400;
    // settings keeps whether checks run by themselves and when the last one ran.
    AppcastUpdater(UpdaterConfig config, UpdaterDelegate &delegate, Settings &settings, Clock &clock,
                   QObject *parent = nullptr);
    ~AppcastUpdater() override;

    // Begins the schedule; a check that is due runs at once.
    void start();

    bool automaticallyChecksForUpdates() const override { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    std::optional<QDateTime> lastUpdateCheckDate() const override { return m_lastCheck; }
    void checkForUpdates() override;

    // The session, for the update window.
    SessionState state() const { return m_state; }
    bool sessionShown() const { return m_shown; }
    QString statusText() const { return m_statusText; }
    QString availableVersion() const { return m_hasOffer ? m_offer.displayVersion : QString(); }
    QUrl releaseNotesUrl() const { return m_hasOffer ? m_offer.releaseNotes : QUrl(); }
    QUrl downloadPageUrl() const;
    bool canInstall() const { return m_state == SessionState::Available && isAppImage(); }
    QString actionText() const;
    bool isAppImage() const { return !m_config.appImagePath.isEmpty(); }

    // The window's button: installs the AppImage, or opens the download page
    // (a distribution's package manager owns the files of any other install).
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void openDownloadPage();
    // After an install: starts the new AppImage once this process has ended, and quits.
    Q_INVOKABLE void restartToUpdate();
    // The user closes the update window.
    Q_INVOKABLE void dismiss();

    // Milliseconds until the next scheduled check; -1 with automatic checks off.
    qint64 msecsUntilNextCheck() const;
    // Runs the scheduled check if it is due (the schedule's timer calls it).
    void checkIfDue();
    bool isChecking() const { return !m_job.isNull(); }

    void setFocusProbe(std::function<bool()> probe) { m_inFocus = std::move(probe); }
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    void setRelauncher(std::function<void(const QString &appImage)> relaunch) { m_relaunch = std::move(relaunch); }

Q_SIGNALS:
    void sessionChanged();
    // Every finished check, for observers and tests.
    void checkFinished(const UpdateResult &result);

private:
    enum class Kind { Scheduled, UserInitiated, Install };

    void runCheck(Kind kind);
    void onCheckFinished(const UpdateResult &result, Kind kind);
    void setSession(SessionState state, const QString &text, bool shown);
    void finishSession();
    void reschedule();
    QUrl feedUrl() const;

    UpdaterConfig m_config;
    UpdaterDelegate &m_delegate;
    Settings &m_settings;
    Clock &m_clock;
    bool m_automatic = true;
    std::optional<QDateTime> m_lastCheck;
    bool m_started = false;
    QTimer m_schedule;
    QThread m_worker;
    QPointer<UpdateCheck> m_job;
    Kind m_jobKind = Kind::Scheduled;

    SessionState m_state = SessionState::Idle;
    bool m_shown = false;
    QString m_statusText;
    UpdateOffer m_offer;
    bool m_hasOffer = false;
    QByteArray m_verifiedPackage;

    std::function<bool()> m_inFocus;
    std::function<void(const QUrl &)> m_openUrl;
    std::function<void(const QString &)> m_relaunch;
};
