/*
 * Keeps one current answer about the Bluetooth adapter by asking BlueZ for its whole object tree
 * again after each relevant change, instead of patching state from signal contents. start()
 * subscribes on the system bus, the two slots let through only what concerns an adapter, and
 * probe() has at most one asynchronous call out. onAnswer() chooses the adapter from the reply,
 * and settle() stores the result and emits changed() if it differs.
 */
#include "bluezadapterwatch.h"

#include "bluezobjects.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

namespace {
// A call without an answer in this time finishes as an error, which onAnswer() reports as
// NoService.
constexpr int answerTimeoutMs = 5000;
}

BluezAdapterWatch::BluezAdapterWatch(QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::systemBus())
{
}

void BluezAdapterWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_bus.isConnected()) {
        // Reported later, like every other answer.
        QMetaObject::invokeMethod(this, [this] { settle(BleCentral::State::NoService); }, Qt::QueuedConnection);
        return;
    }
    m_serviceWatcher = new QDBusServiceWatcher(BluezObjects::service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { probe(); });
    const QString objectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
    m_bus.connect(BluezObjects::service, QStringLiteral("/"), objectManager, QStringLiteral("InterfacesAdded"), this,
                  SLOT(onObjectsChanged(QDBusMessage)));
    m_bus.connect(BluezObjects::service, QStringLiteral("/"), objectManager, QStringLiteral("InterfacesRemoved"), this,
                  SLOT(onObjectsChanged(QDBusMessage)));
    // The empty path matches every object, as the adapter's path is not known here;
    // onPropertiesChanged() filters by interface.
    m_bus.connect(BluezObjects::service, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QDBusMessage)));
    // Comes after the subscriptions, so that a change between the two is not lost.
    probe();
}

void BluezAdapterWatch::onObjectsChanged(const QDBusMessage &message)
{
    // Devices come and go all the time while scanning; only adapters matter.
    // InterfacesAdded carries a map of interfaces, InterfacesRemoved a list.
    const QVariant interfaces = message.arguments().value(1);
    bool adapter = false;
    if (interfaces.typeId() == QMetaType::QStringList) {
        adapter = interfaces.toStringList().contains(BluezObjects::adapterInterface);
    } else if (interfaces.typeId() == qMetaTypeId<QDBusArgument>()) {
        QMap<QString, QVariantMap> added;
        interfaces.value<QDBusArgument>() >> added;
        adapter = added.contains(BluezObjects::adapterInterface);
    }
    if (adapter)
        probe();
}

void BluezAdapterWatch::onPropertiesChanged(const QDBusMessage &message)
{
    if (message.arguments().value(0).toString() == BluezObjects::adapterInterface)
        probe();
}

void BluezAdapterWatch::probe()
{
    if (m_probing) {
        // The answer on its way may predate this change. However many signals arrive meanwhile,
        // they lead to one repeat.
        m_probeAgain = true;
        return;
    }
    m_probing = true;
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(BluezObjects::managedObjectsCall(), answerTimeoutMs), this);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, this, &BluezAdapterWatch::onAnswer);
}

void BluezAdapterWatch::onAnswer(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    // Cleared before the repeat below, or probe() would only set the flag again and no call would
    // go out.
    m_probing = false;
    if (m_probeAgain) {
        m_probeAgain = false;
        probe();
        return;
    }

    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // For an error type, errorString() gives its D-Bus name, which is what errorName() holds.
        const bool denied = reply.errorName() == QDBusError::errorString(QDBusError::AccessDenied);
        settle(denied ? BleCentral::State::Unauthorized : BleCentral::State::NoService);
        return;
    }
    // The first powered adapter, else the first one (in path order: hci0 first).
    QString path;
    QString address;
    bool powered = false;
    const BluezObjects::Tree tree = BluezObjects::parse(reply);
    for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
        const auto adapter = it->constFind(BluezObjects::adapterInterface);
        if (adapter == it->constEnd())
            continue;
        const bool on = adapter->value(QStringLiteral("Powered")).toBool();
        // The first adapter is taken whatever its power; a later one replaces it only when it is
        // on and the chosen one is off. With hci0 off and hci1 and hci2 on, hci1 is the result.
        if (path.isEmpty() || (on && !powered)) {
            path = it.key();
            address = adapter->value(QStringLiteral("Address")).toString();
            powered = on;
        }
    }
    if (path.isEmpty())
        settle(BleCentral::State::Unsupported);
    else
        settle(powered ? BleCentral::State::PoweredOn : BleCentral::State::PoweredOff, path, address);
}

void BluezAdapterWatch::settle(BleCentral::State state, const QString &path, const QString &address)
{
    // Path and address count too, so a switch to another adapter with the same power state is
    // still reported. States without an adapter pass neither, which clears the old ones.
    if (state == m_state && path == m_adapterPath && address == m_adapterAddress)
        return;
    m_state = state;
    m_adapterPath = path;
    m_adapterAddress = address;
    Q_EMIT changed();
}
