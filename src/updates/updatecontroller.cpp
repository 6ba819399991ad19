/*
 * Runs update checks and installs one at a time as jobs on a worker thread, and turns their
 * results into the state, message and offer shown to the user. The timer and the user's requests
 * lead to runCheck, which queues a job; its result comes back to onCheckFinished on the
 * controller's own thread, which stamps the check time, updates the offer and sets the timer
 * again. m_job marks a job in progress, and m_jobKind decides how its result is presented. Nothing
 * is scheduled until start has been called.
 */
#include "updatecontroller.h"

#include "appimageinstaller.h"
#include "clock.h"
#include "settings.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

// The script's name becomes $0 and the process id $1; after shift, "$@" holds the AppImage path
// and the original arguments, quoted so that spaces in them survive. kill -0 sends no signal and
// only tests whether the process exists, here every 0.2 seconds.
void relaunchWhenGone(const QString &appImage)
{
    // The new copy starts only after this process has ended, so that it does
    // not meet this one as the instance already running.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; shift; exec \"$@\""),
                          QStringLiteral("lumasong-restart"),
                          QString::number(QCoreApplication::applicationPid()),
                          appImage};
    arguments += QCoreApplication::arguments().mid(1);
    QProcess::startDetached(QStringLiteral("/bin/sh"), arguments);
    QCoreApplication::quit();
}

} // namespace

UpdateController::UpdateController(UpdateConfig config, Settings &settings, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_settings(settings)
    , m_clock(clock)
    , m_relaunch(&relaunchWhenGone)
{
    m_automatic = m_settings.updateAutomaticChecks().value_or(m_config.automaticChecksByDefault);
    m_lastCheck = m_settings.updateLastCheck().value_or(QDateTime());
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, &UpdateController::checkIfDue);
}

UpdateController::~UpdateController()
{
    // A check under way is dropped with the thread: its download is removed
    // and nothing is installed.
    m_worker.quit();
    m_worker.wait();
}

void UpdateController::start()
{
    m_started = true;
    checkIfDue();
}

void UpdateController::setAutomaticChecks(bool on)
{
    if (on == m_automatic)
        return;
    m_automatic = on;
    m_settings.setUpdateAutomaticChecks(on);
    Q_EMIT automaticChecksChanged();
    reschedule();
}

UpdateController::Action UpdateController::action() const
{
    switch (m_state) {
    case State::Available:
        return m_config.isAppImage() ? Action::Install : Action::OpenDownloadPage;
    case State::Installed:
        return Action::Restart;
    default:
        return Action::None;
    }
}

QUrl UpdateController::downloadPage() const
{
    if (!m_hasOffer)
        return {};
    return m_offer.downloadPage.isEmpty() ? m_offer.packageUrl : m_offer.downloadPage;
}

void UpdateController::checkForUpdates()
{
    // Cleared before the early returns, since asking counts as having seen the notice even when no
    // check can run.
    setPendingVersion(QString());
    if (m_state == State::Installing || m_state == State::Installed)
        return; // the installed version runs from the next start
    if (!m_config.key.isValid()) {
        setState(State::Failed, UpdateCheck::noReleaseKeyMessage());
        return;
    }
    setState(State::Checking, QCoreApplication::translate("UpdateController", "Checking for updates…"));
    if (m_job) {
        // The scheduled check under way now answers the user.
        m_jobKind = Kind::UserInitiated;
        return;
    }
    runCheck(Kind::UserInitiated);
}

void UpdateController::installUpdate()
{
    // m_job is tested too, because a scheduled check can be running while the state is still
    // Available.
    if (m_state != State::Available || m_job || !m_config.isAppImage())
        return;
    setState(State::Installing,
             QCoreApplication::translate("UpdateController", "Installing Lumasong %1…").arg(m_offer.displayVersion));
    runCheck(Kind::Install);
}

void UpdateController::restartToUpdate()
{
    if (m_state == State::Installed)
        m_relaunch(m_config.appImagePath);
}

qint64 UpdateController::msecsUntilNextCheck() const
{
    if (!m_automatic || !m_config.key.isValid())
        return -1;
    if (!m_lastCheck.isValid())
        return 0;
    // For example, 20 hours after the last check 14,400,000 ms remain; after 30 hours the
    // difference is negative and becomes 0, which means due now. If the clock reads 2 hours before
    // the last check, the 26 hours left are cut to 24.
    const qint64 interval = qint64(checkIntervalSeconds) * 1000;
    // A last check in the future (the clock was set back) waits one interval at most.
    return qBound(qint64(0), m_clock.now().msecsTo(m_lastCheck.addSecs(checkIntervalSeconds)), interval);
}

void UpdateController::checkIfDue()
{
    if (!m_started)
        return;
    const bool busy = m_job || m_state == State::Installed || m_state == State::Installing;
    if (!busy && msecsUntilNextCheck() == 0)
        runCheck(Kind::Scheduled);
    else
        reschedule();
}

void UpdateController::reschedule()
{
    const qint64 wait = msecsUntilNextCheck();
    // With a job running the timer stays off; onCheckFinished clears m_job and then calls this
    // again.
    if (!m_started || wait < 0 || m_job) {
        m_schedule.stop();
        return;
    }
    m_schedule.start(std::chrono::milliseconds(wait));
}

void UpdateController::runCheck(Kind kind)
{
    UpdateRequest request = m_config.request(m_settings.updateFeedURL());
    if (kind == Kind::Install) {
        QString problem;
        request.installTarget = AppImageInstaller::resolveTarget(m_config.appImagePath, &problem);
        if (request.installTarget.isEmpty()) {
            setState(State::Failed,
                     QCoreApplication::translate("UpdateController", "Lumasong %1 could not be installed: %2.")
                         .arg(m_offer.displayVersion, problem));
            return;
        }
    } else {
        // The id of the last offer found, empty until there has been one; an install request
        // leaves it unset and carries the target instead.
        request.verifiedPackage = m_verifiedPackage;
    }

    m_schedule.stop();
    auto *job = new UpdateCheck(std::move(request));
    job->moveToThread(&m_worker);
    // Covers a job that has not finished when the thread stops; Qt carries out these deferred
    // deletions as the thread ends.
    connect(&m_worker, &QThread::finished, job, &QObject::deleteLater);
    // With this as the context, the lambda runs on the controller's thread. It reads m_jobKind on
    // arrival, so a scheduled check taken over by the user is reported as the user's.
    connect(job, &UpdateCheck::finished, this, [this, job](const UpdateResult &result) {
        job->deleteLater();
        onCheckFinished(result, m_jobKind);
    });
    m_job = job;
    m_jobKind = kind;
    if (!m_worker.isRunning())
        m_worker.start();
    // Queued so that start runs in the worker's event loop instead of here.
    QMetaObject::invokeMethod(job, &UpdateCheck::start, Qt::QueuedConnection);
}

void UpdateController::onCheckFinished(const UpdateResult &result, Kind kind)
{
    m_job = nullptr;
    // Stamped for failures and installs as well, so a failed check waits a full interval before
    // the next scheduled one.
    m_lastCheck = m_clock.now();
    m_settings.setUpdateLastCheck(m_lastCheck);
    Q_EMIT lastCheckChanged();

    const bool scheduled = kind == Kind::Scheduled;
    switch (result.outcome) {
    case UpdateResult::Outcome::Available:
        // The offer is stored before setState, because stateChanged also announces
        // availableVersion, which is read from it.
        m_offer = result.offer;
        m_hasOffer = true;
        m_verifiedPackage = m_offer.packageId();
        setState(
            State::Available,
            QCoreApplication::translate("UpdateController", "Lumasong %1 is available.").arg(m_offer.displayVersion));
        setPendingVersion(scheduled ? m_offer.displayVersion : QString());
        break;
    case UpdateResult::Outcome::Installed:
        setState(
            State::Installed,
            QCoreApplication::translate("UpdateController", "Lumasong %1 is installed. Restart Lumasong to use it.")
                .arg(m_offer.displayVersion));
        break;
    case UpdateResult::Outcome::UpToDate:
        m_hasOffer = false;
        setState(State::UpToDate, result.message);
        setPendingVersion(QString());
        break;
    case UpdateResult::Outcome::Failed:
        // A scheduled check that fails (offline, say) stays quiet and leaves
        // what an earlier one found as it was.
        if (!scheduled)
            setState(State::Failed, result.message);
        break;
    }
    reschedule();
    Q_EMIT checkFinished(result);
}

void UpdateController::setState(State state, const QString &message)
{
    if (state == m_state && message == m_message)
        return;
    m_state = state;
    m_message = message;
    Q_EMIT stateChanged();
}

void UpdateController::setPendingVersion(const QString &version)
{
    if (version == m_pendingVersion)
        return;
    m_pendingVersion = version;
    Q_EMIT pendingVersionChanged();
}
