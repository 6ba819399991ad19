/*
 * Runs Bluetooth Low Energy links through Qt's discovery agent, controllers and service objects,
 * and turns their callbacks into signals that carry a display's address as id. A scan stores
 * device records that a later connect needs; then services, characteristics, and reads,
 * notifications or writes follow in that order. The state of each connection sits in a Link in
 * m_links, and Qt callbacks look it up again, so late ones for a removed link fall away. Results
 * are queued through post(), while the adapter state is emitted directly. Losing or changing the
 * adapter tears down the agent and the links.
 */
#include "qtblecentral.h"

#include "bluezobjects.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothUuid>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QLowEnergyController>
#include <QLowEnergyService>

namespace {
// Limits the D-Bus call in onServiceDetails(). The characteristics are reported only after that
// call finishes, so a silent BlueZ can delay them by up to this long.
constexpr int answerTimeoutMs = 5000;

// QBluetoothUuid derives from QUuid, so building the list from the iterators keeps the plain
// 128-bit value of each entry.
QList<QUuid> uuids(const QList<QBluetoothUuid> &list)
{
    return QList<QUuid>(list.begin(), list.end());
}

QString writeErrorText()
{
    return QStringLiteral("the display did not accept the data");
}
} // namespace

QtBleCentral::QtBleCentral(QObject *parent)
    : BleCentral(parent)
{
    QObject::connect(&m_watch, &BluezAdapterWatch::changed, this, &QtBleCentral::onWatchChanged);
    m_scanRestart.setInterval(scanRestartMs);
    QObject::connect(&m_scanRestart, &QTimer::timeout, this, [this] {
        // A tick without an active scan changes nothing, so the timer alone can't bring back a
        // scan that has ended.
        if (!isScanning())
            return;
        m_agent->stop();
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    });
    m_watch.start();
}

QtBleCentral::~QtBleCentral()
{
    // The controllers go with this object; ask BlueZ to let the displays go.
    for (Link &link : m_links) {
        // Disconnected first, because disconnectFromDevice() may change the state at once, and
        // onControllerClosed() would then remove entries from m_links while this loop walks over
        // it.
        QObject::disconnect(link.controller, nullptr, this, nullptr);
        link.controller->disconnectFromDevice();
    }
    dropAgent();
}

// Runs the emitter from the event loop, after the current call has returned. Receivers may
// therefore call back into this object, even to cancel a link, without changing m_links under a
// method still using it. Emitters capture copies, since a Link may be gone by then, and Qt drops
// those still queued when this object is destroyed.
void QtBleCentral::post(std::function<void()> emitter)
{
    QMetaObject::invokeMethod(this, std::move(emitter), Qt::QueuedConnection);
}

void QtBleCentral::onWatchChanged()
{
    const State now = m_watch.state();
    // Compares with the path from the previous change, so m_adapterPath may only be updated after
    // this block. Moving from one powered adapter to another also drops the agent and links,
    // although no stateChanged follows.
    if (now != State::PoweredOn || m_watch.adapterPath() != m_adapterPath) {
        // A new adapter needs a new agent; no adapter needs none. Without
        // BlueZ or the adapter no connection lasts, whether or not Qt is told.
        dropAgent();
        dropLinks();
    }
    m_adapterPath = m_watch.adapterPath();
    // Emitted after the cleanup, so a receiver can start a scan at once and get an agent for the
    // current adapter. The endings queued by dropLinks() arrive later than this signal.
    if (now != m_reportedState) {
        m_reportedState = now;
        Q_EMIT stateChanged(now);
    }
}

bool QtBleCentral::isScanning() const
{
    return m_agent && m_agent->isActive();
}

void QtBleCentral::scanForPeripherals(const QUuid &service)
{
    // During an active scan the call is ignored, including its service: the filter stays the one
    // the running scan was started with.
    if (state() != State::PoweredOn || isScanning())
        return;
    m_scanService = service;
    if (!m_agent) {
        // Bound to the adapter in use at this moment and kept across stopScan(), which is why an
        // adapter change has to go through dropAgent().
        m_agent = new QBluetoothDeviceDiscoveryAgent(QBluetoothAddress(m_watch.adapterAddress()), this);
        // Runs until stopped; a device heard again (a new signal strength)
        // is reported again.
        m_agent->setLowEnergyDiscoveryTimeout(0);
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleCentral::onDevice);
        // After an error the agent object stays; the next scanForPeripherals() starts it again and
        // rearms the timer.
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] {
            m_scanRestart.stop();
        });
    }
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    m_scanRestart.start();
}

void QtBleCentral::stopScan()
{
    m_scanRestart.stop();
    if (isScanning())
        m_agent->stop();
}

void QtBleCentral::dropAgent()
{
    m_scanRestart.stop();
    delete m_agent;
    // isScanning() and scanForPeripherals() test this pointer, so it must not outlive the object.
    m_agent = nullptr;
}

void QtBleCentral::onDevice(const QBluetoothDeviceInfo &info)
{
    // The setup service filter is ours: BlueZ's filter would also hide the
    // devices other programs asked for.
    if (!info.serviceUuids().contains(QBluetoothUuid(m_scanService)))
        return;
    // The upper-case address is the key for m_devices and m_links and the id in the signals.
    const QString id = info.address().toString().toUpper();
    // Replaces the record from an earlier advertisement. connectPeripheral() can only reach
    // displays that have an entry here.
    m_devices.insert(id, info);
    // For the id "AA:BB:CC:DD:EE:FF", a name of "aa-bb-cc-dd-ee-ff" counts as none and is reported
    // as empty.
    QString name = info.name();
    // Without a name BlueZ shows the address, with dashes.
    if (name.isEmpty() || name.compare(QString(id).replace(QLatin1Char(':'), QLatin1Char('-')), Qt::CaseInsensitive) == 0)
        name.clear();
    const int rssi = info.rssi();
    post([this, id, name, rssi] { Q_EMIT discovered(id, name, rssi); });
}

// The record of a display with a link is kept; forgetting it then has no effect, and the call has
// to be repeated after the link has ended.
void QtBleCentral::forget(const QString &id)
{
    if (!m_links.contains(id))
        m_devices.remove(id);
}

void QtBleCentral::connectPeripheral(const QString &id)
{
    // A second connect to the same id replaces the first link, whose controller closes on its own
    // without a disconnected signal.
    if (m_links.contains(id))
        closeLink(m_links[id]);
    m_links.remove(id);
    // An unknown id yields a default record, which is invalid, so it takes the same failure path
    // as an adapter that is off.
    const QBluetoothDeviceInfo info = m_devices.value(id);
    if (!info.isValid() || state() != State::PoweredOn) {
        post([this, id] { Q_EMIT connectFailed(id, QStringLiteral("the display is not in reach")); });
        return;
    }

    auto *controller = QLowEnergyController::createCentral(info, QBluetoothAddress(m_watch.adapterAddress()), this);
    Link link;
    link.controller = controller;
    // Stored before connectToDevice(), as the handlers below find their link by searching m_links
    // for the controller.
    m_links.insert(id, link);

    QObject::connect(controller, &QLowEnergyController::connected, this, [this, controller] {
        QString id;
        if (Link *link = linkOf(controller, &id)) {
            // Decides later whether the end of this link is reported as disconnected or as
            // connectFailed.
            link->wasConnected = true;
            post([this, id] { Q_EMIT connected(id); });
        }
    });
    QObject::connect(controller, &QLowEnergyController::errorOccurred, this,
                     [this, controller] { onControllerError(controller); });
    QObject::connect(controller, &QLowEnergyController::stateChanged, this,
                     [this, controller](QLowEnergyController::ControllerState state) {
                         if (state == QLowEnergyController::UnconnectedState)
                             onControllerClosed(controller);
                     });
    QObject::connect(controller, &QLowEnergyController::discoveryFinished, this, [this, controller] {
        QString id;
        Link *link = linkOf(controller, &id);
        // The flag lets one request give one answer: whichever of finish and error comes first
        // clears it, and the other is ignored.
        if (!link || !link->discoveringServices)
            return;
        link->discoveringServices = false;
        const QList<QUuid> services = uuids(controller->services());
        post([this, id, services] { Q_EMIT servicesDiscovered(id, services, {}); });
    });
    controller->connectToDevice();
}

// Returns null once the link has been removed, which is how handlers recognise a late signal. The
// pointer leads into m_links and must not be used after an entry is added or removed; id receives
// a copy of the key.
QtBleCentral::Link *QtBleCentral::linkOf(QLowEnergyController *controller, QString *id)
{
    for (auto it = m_links.begin(); it != m_links.end(); ++it) {
        if (it->controller == controller) {
            if (id)
                *id = it.key();
            return &it.value();
        }
    }
    return nullptr;
}

// An error can arrive with the controller already unconnected, which ends the link, or during
// service discovery, which answers that request with the error. Otherwise nothing is reported
// here, and a link that then breaks is handled by the state change.
void QtBleCentral::onControllerError(QLowEnergyController *controller)
{
    QString id;
    Link *link = linkOf(controller, &id);
    if (!link)
        return;
    if (controller->state() == QLowEnergyController::UnconnectedState) {
        // A connection that failed before it changed state at all.
        onControllerClosed(controller);
        return;
    }
    if (link->discoveringServices) {
        link->discoveringServices = false;
        const QString error = controller->errorString();
        post([this, id, error] { Q_EMIT servicesDiscovered(id, {}, error); });
    }
}

void QtBleCentral::onControllerClosed(QLowEnergyController *controller)
{
    QString id;
    Link *link = linkOf(controller, &id);
    if (!link)
        return;
    // Copied out before the removal below, which leaves link dangling. If both the error and the
    // state change lead here, the second call finds no link and returns, so the end is reported
    // once.
    const bool wasConnected = link->wasConnected;
    const QString error = controller->error() == QLowEnergyController::NoError ? QString() : controller->errorString();
    m_links.remove(id);
    // Deleted later because this runs inside one of the controller's own signals.
    controller->deleteLater();
    noteClosed();
    if (wasConnected)
        post([this, id, error] { Q_EMIT disconnected(id, error); });
    else
        post([this, id, error] { Q_EMIT connectFailed(id, error); });
}

// Leaves the entry in m_links; the caller has to remove it. The controller lives on until its
// disconnection has completed.
void QtBleCentral::closeLink(Link &link)
{
    // Nothing more is reported for a connection that was cancelled.
    QLowEnergyController *controller = link.controller;
    QObject::disconnect(controller, nullptr, this, nullptr);
    if (link.service)
        QObject::disconnect(link.service, nullptr, this, nullptr);
    // An unconnected controller would send no further state change, so waiting for one would keep
    // it in m_closing forever.
    if (controller->state() == QLowEnergyController::UnconnectedState) {
        controller->deleteLater();
        return;
    }
    // Inserted before disconnectFromDevice(), which may reach the unconnected state immediately.
    // The handler acts only if remove() still finds the controller, so cleanup happens once.
    m_closing.insert(controller);
    QObject::connect(controller, &QLowEnergyController::stateChanged, this,
                     [this, controller](QLowEnergyController::ControllerState state) {
                         if (state != QLowEnergyController::UnconnectedState || !m_closing.remove(controller))
                             return;
                         controller->deleteLater();
                         noteClosed();
                     });
    controller->disconnectFromDevice();
}

// Unlike closeLink(), this reports the end of each link and doesn't wait for a disconnection,
// since the adapter may no longer answer.
void QtBleCentral::dropLinks()
{
    // A copy of the keys, because take() changes m_links during the loop.
    const QList<QString> ids = m_links.keys();
    for (const QString &id : ids) {
        const Link link = m_links.take(id);
        QObject::disconnect(link.controller, nullptr, this, nullptr);
        if (link.service)
            QObject::disconnect(link.service, nullptr, this, nullptr);
        link.controller->deleteLater();
        const QString why = QCoreApplication::translate("QtBleCentral", "Bluetooth is not available");
        if (link.wasConnected)
            post([this, id, why] { Q_EMIT disconnected(id, why); });
        else
            post([this, id, why] { Q_EMIT connectFailed(id, why); });
    }
    if (!ids.isEmpty())
        noteClosed();
}

// Looks at the count when called, not when the signal is delivered, so callers update m_links or
// m_closing first.
void QtBleCentral::noteClosed()
{
    if (openConnections() == 0)
        post([this] { Q_EMIT connectionsClosed(); });
}

void QtBleCentral::cancelConnection(const QString &id)
{
    const auto found = m_links.find(id);
    if (found == m_links.end())
        return;
    closeLink(*found);
    m_links.erase(found);
    noteClosed();
}

void QtBleCentral::discoverServices(const QString &id, const QList<QUuid> &)
{
    const auto found = m_links.find(id);
    if (found == m_links.end())
        return;
    // Set before the request, so that its finish or error is recognised as the answer to it.
    found->discoveringServices = true;
    // Qt asks BlueZ for every service; the caller picks the ones it wants.
    found->controller->discoverServices();
}

void QtBleCentral::discoverCharacteristics(const QString &id, const QUuid &service, const QList<QUuid> &characteristics)
{
    const auto found = m_links.find(id);
    if (found == m_links.end())
        return;
    Link &link = *found;
    // Kept until reportCharacteristics() filters the service's characteristics by it.
    link.wanted = characteristics;
    if (link.service)
        link.service->deleteLater();
    // Owned by the controller, so it goes when the controller is deleted. The result is null if
    // the service wasn't among those discovered.
    link.service = link.controller->createServiceObject(QBluetoothUuid(service), link.controller);
    if (!link.service) {
        post([this, id, service] {
            Q_EMIT characteristicsDiscovered(id, service, {}, QStringLiteral("the display does not offer the service"));
        });
        return;
    }
    QLowEnergyService *object = link.service;
    QObject::connect(object, &QLowEnergyService::stateChanged, this, [this, id](QLowEnergyService::ServiceState state) {
        if (state == QLowEnergyService::RemoteServiceDiscovered)
            onServiceDetails(id);
    });
    QObject::connect(object, &QLowEnergyService::characteristicRead, this,
                     [this, id](const QLowEnergyCharacteristic &characteristic, const QByteArray &value) {
                         const QUuid uuid = characteristic.uuid();
                         post([this, id, uuid, value] { Q_EMIT valueUpdated(id, uuid, value, {}); });
                     });
    QObject::connect(object, &QLowEnergyService::characteristicChanged, this,
                     [this, id](const QLowEnergyCharacteristic &characteristic, const QByteArray &value) {
                         const QUuid uuid = characteristic.uuid();
                         post([this, id, uuid, value] { Q_EMIT valueUpdated(id, uuid, value, {}); });
                     });
    // Qt's answers are matched to writes by order: each takes the oldest entry of writes. The link
    // is looked up by id again, as it may have been removed since.
    QObject::connect(object, &QLowEnergyService::characteristicWritten, this, [this, id] {
        const auto link = m_links.find(id);
        if (link == m_links.end() || link->writes.isEmpty())
            return;
        const QUuid uuid = link->writes.takeFirst();
        post([this, id, uuid] { Q_EMIT valueWritten(id, uuid, {}); });
    });
    QObject::connect(object, &QLowEnergyService::errorOccurred, this, [this, id](QLowEnergyService::ServiceError error) {
        const auto link = m_links.find(id);
        // Only a failed write uses up an entry; taking one for another kind of error would shift
        // the later answers to the wrong writes.
        if (link == m_links.end() || error != QLowEnergyService::CharacteristicWriteError || link->writes.isEmpty())
            return;
        const QUuid uuid = link->writes.takeFirst();
        post([this, id, uuid] { Q_EMIT valueWritten(id, uuid, writeErrorText()); });
    });
    // The values are read on request only.
    object->discoverDetails(QLowEnergyService::SkipValueDiscovery);
}

void QtBleCentral::onServiceDetails(const QString &id)
{
    // Qt does not tell the link's MTU on BlueZ; BlueZ shows it as a property
    // of the characteristics. Ask for it before reporting, so the first write
    // already knows its size.
    const QString device = BluezObjects::devicePath(m_adapterPath, id);
    auto *call = new QDBusPendingCallWatcher(
        QDBusConnection::systemBus().asyncCall(BluezObjects::managedObjectsCall(), answerTimeoutMs), this);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, this, [this, id, device](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        int mtu = 0;
        const BluezObjects::Tree tree = BluezObjects::parse(call->reply());
        for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
            // The trailing slash limits the match to objects below this device, leaving out the
            // device object itself.
            if (!it.key().startsWith(device + QLatin1Char('/')))
                continue;
            const auto characteristic = it->constFind(BluezObjects::characteristicInterface);
            if (characteristic != it->constEnd())
                mtu = qMax(mtu, characteristic->value(QStringLiteral("MTU")).toInt());
        }
        // The link may have closed while the call was running, so it is looked up afresh there.
        // With no MTU property found, 0 is passed on.
        reportCharacteristics(id, mtu);
    });
}

void QtBleCentral::reportCharacteristics(const QString &id, int mtu)
{
    const auto found = m_links.find(id);
    if (found == m_links.end() || !found->service)
        return;
    found->mtu = mtu;
    // Follows the order of the service, not of the request. Wanted characteristics that are absent
    // are left out without an error, so the receiver has to check the list.
    QList<QUuid> present;
    const QList<QLowEnergyCharacteristic> all = found->service->characteristics();
    for (const QLowEnergyCharacteristic &characteristic : all) {
        const QUuid uuid = characteristic.uuid();
        if (found->wanted.contains(uuid))
            present.append(uuid);
    }
    const QUuid service = found->service->serviceUuid();
    post([this, id, service, present] { Q_EMIT characteristicsDiscovered(id, service, present, {}); });
}

void QtBleCentral::setNotify(const QString &id, const QUuid &characteristic, bool enabled)
{
    const auto found = m_links.find(id);
    if (found == m_links.end() || !found->service)
        return;
    const QLowEnergyCharacteristic target = found->service->characteristic(QBluetoothUuid(characteristic));
    // A missing characteristic also gives an invalid descriptor, so the one check below covers
    // both cases.
    const QLowEnergyDescriptor config = target.clientCharacteristicConfiguration();
    if (!config.isValid())
        return;
    // The client characteristic configuration: 0x0001 turns notifications on.
    found->service->writeDescriptor(config, QByteArray::fromHex(enabled ? "0100" : "0000"));
}

void QtBleCentral::readValue(const QString &id, const QUuid &characteristic)
{
    const auto found = m_links.find(id);
    if (found == m_links.end() || !found->service)
        return;
    const QLowEnergyCharacteristic target = found->service->characteristic(QBluetoothUuid(characteristic));
    if (target.isValid())
        found->service->readCharacteristic(target);
}

void QtBleCentral::writeValue(const QString &id, const QUuid &characteristic, const QByteArray &value)
{
    const auto found = m_links.find(id);
    // Stays invalid if the link, the service or the characteristic is missing. Past the check
    // below, found is therefore known to point to a link with a service.
    const QLowEnergyCharacteristic target = found != m_links.end() && found->service
        ? found->service->characteristic(QBluetoothUuid(characteristic))
        : QLowEnergyCharacteristic();
    if (!target.isValid()) {
        post([this, id, characteristic] { Q_EMIT valueWritten(id, characteristic, writeErrorText()); });
        return;
    }
    // Queued before the write starts, so the entry is there when its answer comes. A write refused
    // above never enters the queue and is answered directly.
    found->writes.append(characteristic);
    found->service->writeCharacteristic(target, value, QLowEnergyService::WriteWithResponse);
}

int QtBleCentral::maximumWriteLength(const QString &id) const
{
    const auto found = m_links.constFind(id);
    // A write without response carries the MTU less the three bytes of its header.
    if (found == m_links.constEnd() || found->mtu <= 3)
        return 0;
    // An MTU of 247 leaves 244 bytes for the value; 0 means the size isn't known.
    return found->mtu - 3;
}
