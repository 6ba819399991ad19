/*
 * Stands between the user interface and an Updater obtained from makeController. Starting creates
 * the updater once, takes over its automatic-checks flag and forwards its signal; before that, a
 * requested check only activates the application and the last-checked text is empty. The updater
 * calls back through the delegate methods, which supply the feed address and set or clear the
 * pending version on this object's thread.
 */
#include "updates.h"

#include "clock.h"
#include "relativedate.h"

#include <QMetaObject>

Updates::Updates(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // lastCheckedText uses the clock without testing it, so it must not stay null.
    if (!m_deps.clock)
        m_deps.clock = &Clock::system();
}

Updates::~Updates() = default;

void Updates::start()
{
    if (m_controller || !m_deps.makeController)
        return;
    m_controller = m_deps.makeController(*this);
    connect(m_controller.get(), &Updater::lastUpdateCheckDateChanged, this, &Updates::lastCheckedChanged);
    Q_EMIT controllerChanged();
    Q_EMIT lastCheckedChanged();
    // The updater's flag wins over a value set here before start.
    const bool flag = m_controller->automaticallyChecksForUpdates();
    if (flag != m_automaticChecks) {
        m_automaticChecks = flag;
        Q_EMIT automaticChecksChanged();
    }
    synchroniseFlag();
}

void Updates::setAutomaticChecks(bool on)
{
    if (on != m_automaticChecks) {
        m_automaticChecks = on;
        Q_EMIT automaticChecksChanged();
    }
    synchroniseFlag();
}

void Updates::synchroniseFlag()
{
    if (!m_controller)
        return;
    if (m_controller->automaticallyChecksForUpdates() == m_automaticChecks)
        return;
    m_controller->setAutomaticallyChecksForUpdates(m_automaticChecks);
}

QString Updates::menuNotice() const
{
    if (m_pendingVersion.isEmpty())
        return {};
    return QStringLiteral("Lumasong ") + m_pendingVersion + QStringLiteral(" is available.");
}

QString Updates::versionText() const
{
    // The text 1.4.0 with no build number gives "1.4.0 (?)"; a build number held as an int also
    // reads "?", since only a QString counts.
    const auto part = [](const QVariant &value) {
        // A build without the value passes it empty; that counts as missing.
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            return QStringLiteral("?");
        return value.toString();
    };
    return part(m_deps.shortVersion) + QStringLiteral(" (") + part(m_deps.buildNumber) + QStringLiteral(")");
}

QString Updates::lastCheckedText() const
{
    if (!m_controller)
        return {};
    const std::optional<QDateTime> last = m_controller->lastUpdateCheckDate();
    if (!last)
        return {};
    return QStringLiteral("Last checked ") + RelativeDate::text(*last, m_deps.clock->now());
}

void Updates::checkForUpdates()
{
    if (m_deps.activate)
        m_deps.activate();
    if (m_controller)
        m_controller->checkForUpdates();
}

QString Updates::feedURLString() const
{
    return m_deps.feedURLSetting ? m_deps.feedURLSetting() : QString();
}

void Updates::willHandleShowingUpdate(bool handleShowing, const QString &displayVersion)
{
    if (!handleShowing)
        setPendingVersion(displayVersion);
}

void Updates::didReceiveUserAttention()
{
    setPendingVersion(QString());
}

void Updates::willFinishUpdateSession()
{
    setPendingVersion(QString());
}

void Updates::setPendingVersion(const QString &version)
{
    // Direct on this object's thread, queued from any other.
    QMetaObject::invokeMethod(this, [this, version] {
        // Compared inside the call, so that this setter reads and writes m_pendingVersion only on
        // the object's thread; a queued call is dropped if the object is destroyed first.
        if (version == m_pendingVersion)
            return;
        m_pendingVersion = version;
        Q_EMIT pendingVersionChanged();
    }, Qt::AutoConnection);
}
