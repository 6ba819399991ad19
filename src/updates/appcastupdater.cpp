/*
 * Runs update checks on a worker thread and turns their results into the session the update window
 * shows. The timer, the user and an install all go through runCheck(), which starts one
 * UpdateCheck; its result returns to this object's thread in onCheckFinished(), which records the
 * time, sets the session, informs the delegate and arms the timer again. m_job is set while a
 * check runs, and callers of runCheck() test it first so that two never overlap. Session state,
 * text and visibility change together in setSession().
 */
#include "appcastupdater.h"

#include "appimageinstaller.h"
#include "clock.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {

// The process id is the script's $1; kill -0 only tests that it exists. After shift, "$@" is the
// AppImage and its arguments. Passed this way, and not written into the script, a path with spaces
// or quotes needs no escaping.
void relaunchWhenGone(const QString &appImage)
{
    // The new copy starts only after this process has ended, so that it does
    // not meet this one as the instance already running.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; shift; exec \"$@\""),
                          QStringLiteral("lumasong-restart"),
                          QString::number(QCoreApplication::applicationPid()),
                          appImage};
    // Leaves out this program's own name, which appImage replaces.
    arguments += QCoreApplication::arguments().mid(1);
    QProcess::startDetached(QStringLiteral("/bin/sh"), arguments);
    // quit() only asks the event loop to end, so the process lives on for a while; the shell's
    // loop covers that time.
    QCoreApplication::quit();
}

} // namespace

// Loads the stored choices but starts nothing before start(). Until the setters replace them, the
// focus probe reports no focus and the URL opener does nothing, while relaunching already works.
AppcastUpdater::AppcastUpdater(UpdaterConfig config, UpdaterDelegate &delegate, Settings &settings, Clock &clock,
                               QObject *parent)
    : Updater(parent)
    , m_config(std::move(config))
    , m_delegate(delegate)
    , m_settings(settings)
    , m_clock(clock)
    , m_inFocus([] { return false; })
    , m_openUrl([](const QUrl &) {})
    , m_relaunch(&relaunchWhenGone)
{
    if (m_config.downloadDirectory.isEmpty())
        m_config.downloadDirectory = QDir::tempPath();
    // A stored choice wins, a stored "off" included; the default counts only when nothing is
    // stored.
    m_automatic = m_settings.updateAutomaticChecks().value_or(m_config.automaticChecksByDefault);
    m_lastCheck = m_settings.updateLastCheck();
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, &AppcastUpdater::checkIfDue);
}

AppcastUpdater::~AppcastUpdater()
{
    // A check under way is dropped with the thread: its download is removed
    // and nothing is installed.
    m_worker.quit();
    // Destroying a QThread that still runs aborts the program. quit() takes effect once the job
    // returns to the event loop, so this blocks until then.
    m_worker.wait();
}

void AppcastUpdater::start()
{
    m_started = true;
    checkIfDue();
}

void AppcastUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    m_automatic = on;
    m_settings.setUpdateAutomaticChecks(on);
    // Switching on with a check overdue arms the timer with 0, so it runs from the event loop soon
    // after. Switching off stops the timer but not a job under way.
    reschedule();
}

void AppcastUpdater::checkForUpdates()
{
    if (m_job) {
        // The check under way now answers the user.
        if (m_jobKind == Kind::Scheduled) {
            // The kind is read when the job finishes, not when it starts, so changing it here is
            // enough to have the result shown as the user's own.
            m_jobKind = Kind::UserInitiated;
            setSession(SessionState::Checking, QStringLiteral("Checking for updates…"), true);
        }
        return;
    }
    // The installed version only waits for a restart; showing that again keeps a new check from
    // replacing the state.
    if (m_state == SessionState::Installed) {
        setSession(m_state, m_statusText, true);
        return;
    }
    setSession(SessionState::Checking, QStringLiteral("Checking for updates…"), true);
    runCheck(Kind::UserInitiated);
}

QUrl AppcastUpdater::downloadPageUrl() const
{
    if (!m_hasOffer)
        return {};
    return m_offer.downloadPage.isEmpty() ? m_offer.packageUrl : m_offer.downloadPage;
}

QString AppcastUpdater::actionText() const
{
    switch (m_state) {
    case SessionState::Available:
        return isAppImage() ? QStringLiteral("Install Update") : QStringLiteral("Open Download Page");
    case SessionState::Installed:
        return QStringLiteral("Restart Now");
    default:
        return {};
    }
}

void AppcastUpdater::installUpdate()
{
    // A scheduled check can run while an earlier offer is on show; a press during it does nothing.
    if (m_state != SessionState::Available || m_job)
        return;
    if (!isAppImage()) {
        openDownloadPage();
        return;
    }
    setSession(SessionState::Installing, QStringLiteral("Installing Lumasong %1…").arg(m_offer.displayVersion), true);
    // Installing is another run of the check, given a target. The request carries the feed's
    // address and not the offer found before.
    runCheck(Kind::Install);
}

void AppcastUpdater::openDownloadPage()
{
    if (const QUrl page = downloadPageUrl(); !page.isEmpty())
        m_openUrl(page);
}

void AppcastUpdater::restartToUpdate()
{
    if (m_state == SessionState::Installed)
        m_relaunch(m_config.appImagePath);
}

void AppcastUpdater::dismiss()
{
    // Closing only hides the window here. The job runs on, and as the user asked for it, its
    // result shows the window again.
    if (m_state == SessionState::Installing || m_state == SessionState::Checking) {
        setSession(m_state, m_statusText, false);
        return;
    }
    if (m_state == SessionState::Installed) {
        // The new version is in place; it runs from the next start.
        setSession(m_state, m_statusText, false);
        return;
    }
    // Any other state ends with the window: the offer is forgotten, though m_verifiedPackage stays
    // for the next request.
    m_hasOffer = false;
    setSession(SessionState::Idle, QString(), false);
    finishSession();
}

qint64 AppcastUpdater::msecsUntilNextCheck() const
{
    if (!m_automatic)
        return -1;
    // With no check on record, one is due now.
    if (!m_lastCheck)
        return 0;
    const qint64 interval = qint64(checkIntervalSeconds) * 1000;
    // A last check in the future (the clock was set back) waits one interval at most.
    return qBound(qint64(0), m_clock.now().msecsTo(m_lastCheck->addSecs(checkIntervalSeconds)), interval);
}

void AppcastUpdater::checkIfDue()
{
    if (!m_started)
        return;
    const bool busy = m_job || m_state == SessionState::Installed || m_state == SessionState::Installing;
    if (!busy && msecsUntilNextCheck() == 0)
        runCheck(Kind::Scheduled);
    else
        reschedule();
}

void AppcastUpdater::reschedule()
{
    const qint64 wait = msecsUntilNextCheck();
    // No timer runs beside a job; onCheckFinished() arms it again.
    if (!m_started || wait < 0 || m_job) {
        m_schedule.stop();
        return;
    }
    m_schedule.start(std::chrono::milliseconds(wait));
}

QUrl AppcastUpdater::feedUrl() const
{
    const QString chosen = m_delegate.feedURLString().trimmed();
    // A feed chosen by the delegate wins. StrictMode leaves a malformed address invalid and does
    // not mend it, and the built-in feed does not step in for it.
    return chosen.isEmpty() ? m_config.builtInFeed : QUrl(chosen, QUrl::StrictMode);
}

void AppcastUpdater::runCheck(Kind kind)
{
    UpdateRequest request;
    request.feed = feedUrl();
    request.runningVersion = m_config.version;
    request.displayVersion = m_config.version;
    // A copy not run from an AppImage asks for the Debian package.
    request.packageType = QLatin1String(isAppImage() ? UpdateOffer::appImageType : UpdateOffer::debianPackageType);
    request.key = m_config.key;
    request.downloadDirectory = m_config.downloadDirectory;
    request.maxPackageBytes = m_config.maxPackageBytes;
    if (kind == Kind::Install) {
        QString problem;
        request.installTarget = AppImageInstaller::resolveTarget(m_config.appImagePath, &problem);
        // Gives up before a job exists or the timer is stopped, so the schedule stays as it was.
        if (request.installTarget.isEmpty()) {
            setSession(SessionState::Failed,
                       QStringLiteral("Lumasong %1 could not be installed: %2.").arg(m_offer.displayVersion, problem), true);
            return;
        }
    } else {
        // Names the package verified by an earlier check; an install goes without it.
        request.verifiedPackage = m_verifiedPackage;
    }

    m_schedule.stop();
    auto *job = new UpdateCheck(std::move(request));
    job->moveToThread(&m_worker);
    // Covers the thread ending before the job reports, as in the destructor. After a normal finish
    // the lambda below deletes the job, and a second deleteLater() adds nothing.
    connect(&m_worker, &QThread::finished, job, &QObject::deleteLater);
    connect(job, &UpdateCheck::finished, this, [this, job](const UpdateResult &result) {
        job->deleteLater();
        onCheckFinished(result, m_jobKind);
    });
    m_job = job;
    m_jobKind = kind;
    if (!m_worker.isRunning())
        m_worker.start();
    // Queued, so start() runs on the worker; a direct call would run it on this thread.
    QMetaObject::invokeMethod(job, &UpdateCheck::start, Qt::QueuedConnection);
}

void AppcastUpdater::onCheckFinished(const UpdateResult &result, Kind kind)
{
    // Cleared first, because reschedule() does not arm the timer while a job is set.
    m_job = nullptr;
    // Failures and installs count too, so a failed scheduled check is tried again only after a
    // full interval.
    m_lastCheck = m_clock.now();
    m_settings.setUpdateLastCheck(*m_lastCheck);
    Q_EMIT lastUpdateCheckDateChanged();

    // An install counts as the user's doing, so its outcome is always shown.
    const bool userInitiated = kind != Kind::Scheduled;
    switch (result.outcome) {
    case UpdateResult::Outcome::Available: {
        m_offer = result.offer;
        m_hasOffer = true;
        m_verifiedPackage = m_offer.packageId();
        const QString text = QStringLiteral("Lumasong %1 is available.").arg(m_offer.displayVersion);
        if (userInitiated) {
            m_delegate.willHandleShowingUpdate(true, m_offer.displayVersion);
            setSession(SessionState::Available, text, true);
            m_delegate.didReceiveUserAttention();
        } else {
            // A delegate without gentle reminders gets the window at once; one with them decides,
            // told whether the app is in focus. A window already open stays open either way.
            const bool show = !m_delegate.supportsGentleScheduledUpdateReminders()
                || m_delegate.shouldShowScheduledUpdate(m_inFocus());
            m_delegate.willHandleShowingUpdate(show, m_offer.displayVersion);
            setSession(SessionState::Available, text, show || m_shown);
        }
        break;
    }
    case UpdateResult::Outcome::Installed:
        setSession(SessionState::Installed,
                   QStringLiteral("Lumasong %1 is installed. Restart Lumasong to use it.").arg(m_offer.displayVersion), true);
        break;
    case UpdateResult::Outcome::UpToDate:
        // The feed no longer offers anything newer, so an offer from an earlier check is
        // withdrawn.
        m_hasOffer = false;
        if (userInitiated) {
            setSession(SessionState::UpToDate, result.message, true);
        } else {
            setSession(SessionState::Idle, QString(), m_shown);
            finishSession();
        }
        break;
    case UpdateResult::Outcome::Failed:
        // A scheduled check that fails (offline, say) stays quiet and leaves
        // an update found before as it was.
        if (userInitiated)
            setSession(SessionState::Failed, result.message, true);
        break;
    }
    reschedule();
    Q_EMIT checkFinished(result);
}

void AppcastUpdater::setSession(SessionState state, const QString &text, bool shown)
{
    // Setting the same values again sends no signal, so the window is not refreshed for nothing.
    if (state == m_state && text == m_statusText && shown == m_shown)
        return;
    m_state = state;
    m_statusText = text;
    m_shown = shown;
    Q_EMIT sessionChanged();
}

void AppcastUpdater::finishSession()
{
    m_delegate.willFinishUpdateSession();
}
