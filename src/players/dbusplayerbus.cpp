/*
 * Talks to MPRIS media players over the session bus with asynchronous calls. Requests pass through
 * send(), which gets a connection from withConnection(), makes the call and turns the answer into
 * a Reply holding a plain Qt value or an error class. Connecting happens on a pool thread and ends
 * in connected(), which subscribes to the bus signals and then answers the callers that queued up
 * meanwhile. A lost connection is replaced when the next request comes, not by itself.
 */
#include "dbusplayerbus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QThreadPool>

namespace {

// MPRIS gives every player this same path, so the bus name alone selects the player.
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

// A bus that is missing is looked for again at most this often.
constexpr qint64 reconnectIntervalMs = 5000;

// Reads the element at the argument's current position and moves on, calling itself for nested
// containers. Arrays and structures become lists, and maps become a QVariantMap with text keys. A
// metadata map holding "mpris:length" as a variant of 180000000 thus ends as a map with the plain
// number under that key.
QVariant plainArgument(const QDBusArgument &arg)
{
    switch (arg.currentType()) {
    case QDBusArgument::BasicType:
        return DBusPlayerBus::plain(arg.asVariant());
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        arg >> inner;
        return DBusPlayerBus::plain(inner.variant());
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        arg.beginArray();
        // atEnd() speaks of the innermost open container, so each begin needs its matching end
        // before the outer one can be read on.
        while (!arg.atEnd())
            list.append(plainArgument(arg));
        arg.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList list;
        arg.beginStructure();
        while (!arg.atEnd())
            list.append(plainArgument(arg));
        arg.endStructure();
        return list;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            // Each call consumes one element, so the key has to be read before the value.
            const QVariant key = plainArgument(arg);
            const QVariant value = plainArgument(arg);
            arg.endMapEntry();
            map.insert(key.toString(), value);
        }
        arg.endMap();
        return map;
    }
    default:
        return {};
    }
}

PlayerBus::Error errorOf(const QDBusError &error)
{
    // A player on its way out drops its object before its bus name; Qt has
    // no error type for a name without an owner.
    if (error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return PlayerBus::Error::gone;
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return PlayerBus::Error::noReply;
    // A missing object, method or interface is classed like a missing service.
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
        return PlayerBus::Error::gone;
    case QDBusError::Disconnected:
        return PlayerBus::Error::disconnected;
    case QDBusError::AccessDenied:
        return PlayerBus::Error::denied;
    default:
        return PlayerBus::Error::other;
    }
}

} // namespace

DBusPlayerBus::DBusPlayerBus(QObject *parent)
    : PlayerBus(parent)
{
    // When a bus accepts the connection but then fails the greeting, QtDBus
    // drops the connection in a way that libdbus treats as a fatal misuse and
    // aborts the process. A broken session bus must not end the app.
    if (!qEnvironmentVariableIsSet("DBUS_FATAL_WARNINGS"))
        qputenv("DBUS_FATAL_WARNINGS", "0");
}

DBusPlayerBus::~DBusPlayerBus()
{
    if (m_bus) {
        // QtDBus closes a connection once its name is dropped and no QDBusConnection refers to it,
        // so our own handle has to go as well.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

// Unwraps QtDBus types, going down into maps and lists: a variant holding the object path "/a/b"
// becomes the string "/a/b". Values of other types are returned unchanged.
QVariant DBusPlayerBus::plain(const QVariant &value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusArgument>())
        return plainArgument(value.value<QDBusArgument>());
    if (type == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (type == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    if (type == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = plain(*it);
        return map;
    }
    if (type == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &v : list)
            v = plain(v);
        return list;
    }
    return value;
}

// ready may run before this returns, when the bus is connected or was tried too recently, or later
// from connected(). Callers must cope with both.
void DBusPlayerBus::withConnection(QObject *context, std::function<void(bool)> ready)
{
    if (m_bus && m_bus->isConnected()) {
        ready(true);
        return;
    }
    // The time counts from the start of an attempt. If one starts at 0 s and fails at 1 s, a
    // request at 4 s gets false at once and one at 5 s tries again. During an attempt callers
    // queue up instead.
    if (!m_connecting && m_lastAttempt.isValid() && m_lastAttempt.elapsed() < reconnectIntervalMs) {
        ready(false);
        return;
    }
    // Queued before the check for a running attempt, so callers that come during it share its
    // result.
    m_waiting.append({context, std::move(ready)});
    if (m_connecting)
        return;
    m_connecting = true;
    m_lastAttempt.start();
    // A live connection has returned above, so a bus found here has been lost.
    if (m_bus) {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    // Each attempt under a name of its own: one that outlives the bus object
    // is dropped without touching a later one.
    const QString name = QStringLiteral("lumasong-players-%1-%2").arg(quintptr(this), 0, 16).arg(++m_attempts);
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Connecting can block, so it is done on a pool thread.
    QThreadPool::globalInstance()->start([self = QPointer<DBusPlayerBus>(this), name, address] {
        // Without an address in the environment, QtDBus finds the session bus itself.
        const QDBusConnection bus = address.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
            : QDBusConnection::connectToBus(address, name);
        const bool ok = bus.isConnected();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, name, ok] {
                if (self)
                    self->connected(name, ok);
                else
                    QDBusConnection::disconnectFromBus(name);
            },
            Qt::QueuedConnection);
    });
}

void DBusPlayerBus::connected(const QString &name, bool ok)
{
    m_connecting = false;
    m_connectionName = name;
    // QtDBus keeps connections by name for the whole process, so this picks up the one opened on
    // the pool thread.
    m_bus = QDBusConnection(name);
    if (!ok) {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(name);
    } else {
        // The empty service name matches any sender, which covers players that start later.
        // Subscriptions belong to the connection, so they are made again after each reconnect, and
        // before the waiting requests are sent, so that changes following a reply are not missed.
        m_bus->connect(QString(), objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                       SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        m_bus->connect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), this,
                       SLOT(onNameOwnerChanged(QString, QString, QString)));
        m_bus->connect(QString(), objectPath, playerInterface, QStringLiteral("Seeked"), this,
                       SLOT(onSeeked(qlonglong)));
    }
    // The list is emptied first because a callback may call withConnection() and add to it again.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &w : waiting) {
        if (w.context)
            w.ready(ok);
    }
}

void DBusPlayerBus::send(const QDBusMessage &message, int timeoutMs, QObject *context, Done done)
{
    withConnection(context, [this, message, timeoutMs, context, done = std::move(done)](bool ok) {
        if (!ok) {
            done(Reply{Error::disconnected, {}, {}});
            return;
        }
        // The watcher is a child of context: when context is deleted first, the watcher goes with
        // it and done is not called.
        auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message, timeoutMs), context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            Reply out;
            // The bus fills in the sender's unique name, such as ":1.42", even when the call was
            // addressed to a well-known name.
            out.sender = reply.service();
            // Only the first argument is passed on. A reply without arguments, as Set gives,
            // counts as success with no value.
            if (reply.type() != QDBusMessage::ReplyMessage)
                out.error = errorOf(QDBusError(reply));
            else if (!reply.arguments().isEmpty())
                out.value = plain(reply.arguments().constFirst());
            done(out);
        });
    });
}

void DBusPlayerBus::listNames(QObject *context, std::function<void(std::optional<QStringList>)> done)
{
    // Asking for the connection here as well as in send() lets the caller tell a missing bus,
    // which gives nothing, from a bus that fails to answer, which gives an empty list.
    withConnection(context, [this, context, done = std::move(done)](bool ok) {
        if (!ok) {
            done(std::nullopt);
            return;
        }
        // A bus that does not answer lists nobody.
        send(QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListNames")),
             callTimeoutMs, context,
             [done](const Reply &reply) { done(reply.error ? QStringList() : reply.value.toStringList()); });
    });
}

void DBusPlayerBus::nameHasOwner(const QString &name, QObject *context, std::function<void(std::optional<bool>)> done)
{
    // Here a missing bus and a failed call look the same: both give nothing, which is distinct
    // from false.
    send(QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("NameHasOwner")) << name,
         callTimeoutMs, context, [done = std::move(done)](const Reply &reply) {
             done(reply.error ? std::nullopt : std::optional<bool>(reply.value.toBool()));
         });
}

void DBusPlayerBus::getAll(const QString &busName, QObject *context, Done done)
{
    send(QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface, QStringLiteral("GetAll"))
             << playerInterface,
         callTimeoutMs, context, std::move(done));
}

void DBusPlayerBus::get(const QString &busName, const QString &interface, const QString &property, int timeoutMs,
                        QObject *context, Done done)
{
    // Interface and time-out are the caller's choice here, whereas getAll() and set() fix both.
    send(QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface, QStringLiteral("Get")) << interface
             << property,
         timeoutMs, context, std::move(done));
}

void DBusPlayerBus::set(const QString &busName, const QString &property, const QVariant &value, QObject *context,
                        Done done)
{
    // Set expects a variant as its third argument. Without the QDBusVariant wrapper a double would
    // go out as a bare "d" and the signature would not match.
    send(QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface, QStringLiteral("Set"))
             << playerInterface << property << QVariant::fromValue(QDBusVariant(value)),
         callTimeoutMs, context, std::move(done));
}

void DBusPlayerBus::call(const QString &busName, const QString &method, const QVariantList &arguments,
                         QObject *context, Done done)
{
    // Arguments travel with the D-Bus type of their QVariant, so a position in microseconds must
    // arrive here as a 64-bit integer.
    QDBusMessage message = QDBusMessage::createMethodCall(busName, objectPath, playerInterface, method);
    QVariantList args = arguments;
    // MPRIS names the track of SetPosition by an object path.
    if (method == QLatin1String("SetPosition") && !args.isEmpty())
        args[0] = QVariant::fromValue(QDBusObjectPath(args.at(0).toString()));
    message.setArguments(args);
    send(message, callTimeoutMs, context, std::move(done));
}

void DBusPlayerBus::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                        const QStringList &invalidated)
{
    // Other interfaces on the same object send this signal too, hence the check. Invalidated
    // properties come without a value, so just the names are passed on and listeners have to fetch
    // what they need.
    if (interface == playerInterface)
        Q_EMIT propertiesChanged(changed.keys() + invalidated);
}

void DBusPlayerBus::onSeeked(qlonglong)
{
    // The position carried by the signal is not handed on, nor is the player that sent it.
    Q_EMIT seeked();
}

void DBusPlayerBus::onNameOwnerChanged(const QString &name, const QString &, const QString &)
{
    // The bus reports every name, including the unique name of each connection, so the prefix
    // picks out the players. One signal covers a player that appears, leaves or changes owner, and
    // a listener must ask which it was.
    if (name.startsWith(busPrefix))
        Q_EMIT nameOwnerChanged(name);
}
