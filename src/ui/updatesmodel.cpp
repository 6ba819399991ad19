/*
 * Presents the update controller to the settings window as finished texts and flags. Getters ask
 * the controller on each read and keep no copy; its three signals are merged into changed(), which
 * makes bindings read again. Commands go back to the controller, while web pages are opened from
 * here. The static functions build their texts from plain values, and the getters of the same name
 * feed them.
 */
#include "updatesmodel.h"

#include "clock.h"
#include "relativedate.h"
#include "updatecontroller.h"

#include <QCoreApplication>
#include <QDesktopServices>

UpdatesModel::UpdatesModel(UpdateController &controller, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_clock(clock)
{
    connect(&controller, &UpdateController::automaticChecksChanged, this, &UpdatesModel::changed);
    connect(&controller, &UpdateController::lastCheckChanged, this, &UpdatesModel::changed);
    connect(&controller, &UpdateController::stateChanged, this, &UpdatesModel::changed);
}

QString UpdatesModel::versionText() const
{
    return versionText(m_controller.config().version, m_controller.config().buildNumber);
}

bool UpdatesModel::automaticChecks() const { return m_controller.automaticChecks(); }
void UpdatesModel::setAutomaticChecks(bool on) { m_controller.setAutomaticChecks(on); }

QString UpdatesModel::lastCheckedText() const
{
    // The clock is read on each call, so the relative wording is right as of the last read.
    return lastCheckedText(m_controller.lastCheck(), m_clock.now());
}

bool UpdatesModel::checking() const
{
    const UpdateController::State state = m_controller.state();
    // An install under way counts as well, so the flag stays up for both kinds of work.
    return state == UpdateController::State::Checking || state == UpdateController::State::Installing;
}

QString UpdatesModel::statusText() const
{
    // Idle hides the message whatever text the controller holds.
    return m_controller.state() == UpdateController::State::Idle ? QString() : m_controller.message();
}

bool UpdatesModel::statusFailed() const
{
    return m_controller.state() == UpdateController::State::Failed;
}

QString UpdatesModel::actionText() const
{
    // act() switches over the same values, so a new action needs a case in both places.
    switch (m_controller.action()) {
    case UpdateController::Action::Install:
        return QCoreApplication::translate("UpdatesModel", "Install Update");
    case UpdateController::Action::OpenDownloadPage:
        return QCoreApplication::translate("UpdatesModel", "Open Download Page");
    case UpdateController::Action::Restart:
        return QCoreApplication::translate("UpdatesModel", "Restart Now");
    case UpdateController::Action::None:
        break;
    }
    return {};
}

bool UpdatesModel::hasReleaseNotes() const
{
    // Once the state leaves Available this turns false, even if the controller still has the
    // address.
    return m_controller.state() == UpdateController::State::Available && !m_controller.releaseNotes().isEmpty();
}

void UpdatesModel::checkForUpdates()
{
    m_controller.checkForUpdates();
}

void UpdatesModel::act()
{
    // The action is asked for again at the press, so what runs follows the controller's present
    // state and not the label drawn earlier.
    switch (m_controller.action()) {
    case UpdateController::Action::Install:
        m_controller.installUpdate();
        break;
    case UpdateController::Action::OpenDownloadPage:
        // Without a page address the press does nothing.
        if (const QUrl page = m_controller.downloadPage(); !page.isEmpty())
            QDesktopServices::openUrl(page);
        break;
    case UpdateController::Action::Restart:
        m_controller.restartToUpdate();
        break;
    case UpdateController::Action::None:
        break;
    }
}

void UpdatesModel::openReleaseNotes() const
{
    // Tests the address and not the state, so it does not depend on hasReleaseNotes() having been
    // asked.
    if (const QUrl notes = m_controller.releaseNotes(); !notes.isEmpty())
        QDesktopServices::openUrl(notes);
}

QString UpdatesModel::versionText(const QVariant &shortVersion, const QVariant &buildNumber)
{
    // Only a non-empty QString passes, and no conversion is tried: "1.4.0" with the integer 27
    // gives "1.4.0 (?)".
    const auto part = [](const QVariant &value) {
        // A build without the value passes it empty; that counts as missing.
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            return QStringLiteral("?");
        return value.toString();
    };
    return part(shortVersion) + QStringLiteral(" (") + part(buildNumber) + QStringLiteral(")");
}

QString UpdatesModel::lastCheckedText(const QDateTime &lastCheck, const QDateTime &now)
{
    // An invalid date stands for no check so far.
    if (!lastCheck.isValid())
        return {};
    return QCoreApplication::translate("UpdatesModel", "Last checked %1").arg(RelativeDate::text(lastCheck, now));
}

QString UpdatesModel::menuNotice(const QString &pendingVersion)
{
    if (pendingVersion.isEmpty())
        return {};
    return QCoreApplication::translate("UpdatesModel", "Lumasong %1 is available.").arg(pendingVersion);
}
