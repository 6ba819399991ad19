/*
 * Runs python-dbusmock as a child process on a private bus and steers it from the test through
 * blocking D-Bus calls. Actions go through call() to the mock's own interface on the root object,
 * while the power switch and everything read back go through the standard Properties interface of
 * an adapter or device object. The constructor does all the starting and reports failure only
 * through isRunning() and whyNot(), so a test has to ask before using the rest. Device paths are
 * built from the fixed adapter name and the display's address.
 */
#include "bluezmock.h"

#include "privatebus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

namespace {
// Debian's python3 has python3-dbusmock; a python3 of the user's own may not.
const QString python = QStringLiteral("/usr/bin/python3");
const QString mockInterface = QStringLiteral("org.bluez.Mock");
const QString testInterface = QStringLiteral("org.lumasong.TestDisplay");
} // namespace

// Each early return leaves m_running false and a reason in m_why. A missing Python module is found
// by a separate probe first, so it gets a plain reason of its own instead of a failed start.
BluezMock::BluezMock(const PrivateBus &bus)
    // Qt shares connections by name: one name per bus.
    : m_bus(bus.connect(QStringLiteral("bluez-mock ") + bus.address()))
{
    const QString tmpl = QStringLiteral(LUMASONG_BLUEZ_TEMPLATE);
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        m_why = QStringLiteral("python3-dbusmock is not installed");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With --system the mock connects to the system bus, and this variable makes the private bus
    // take that place. It is set for the child alone; without it the mock would go to the
    // machine's real system bus.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("mock.log")));
    // Both streams share one log. Appending keeps this second opening from emptying what the first
    // has written.
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("mock.log")), QIODevice::Append);
    m_process.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                             QStringLiteral("--template"), tmpl});
    if (!m_process.waitForStarted(10000)) {
        m_why = QStringLiteral("the mock did not start");
        return;
    }
    const QDeadlineTimer deadline(30000);
    // A started process does not own its bus name yet, so the name is polled for up to 30 s. The
    // loop also ends as soon as the process dies, and qWait() runs the event loop that lets
    // QProcess notice this.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (bus.hasName(QStringLiteral("org.bluez"), m_bus.name())) {
            m_running = true;
            return;
        }
        QTest::qWait(20);
    }
    QFile log(m_dir.filePath(QStringLiteral("mock.log")));
    log.open(QIODevice::ReadOnly);
    m_why = QStringLiteral("the mock did not take org.bluez: ") + QString::fromUtf8(log.readAll());
}

// Asks the mock to end, kills it after 10 s, and waits so that no child is left behind. The
// members go in reverse order, so the folder with the log is removed after the process object.
BluezMock::~BluezMock()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

// Waits up to 10 s without running the event loop, so signals queued for the test are handled only
// afterwards. An error is printed and the reply still returned; callers that read a path from it
// then do not get one.
QDBusMessage BluezMock::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"), mockInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning("mock %s: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply;
}

QString BluezMock::addAdapter()
{
    return call(QStringLiteral("AddAdapter"), {QString::fromLatin1(adapterName), QStringLiteral("lumasong-test")})
        .arguments()
        .value(0)
        .toString();
}

void BluezMock::removeAdapter()
{
    call(QStringLiteral("RemoveAdapter"), {QString::fromLatin1(adapterName)});
}

void BluezMock::setPowered(bool on)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.bluez"), QStringLiteral("/org/bluez/") + QString::fromLatin1(adapterName),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant, so the bool has to be wrapped; a bare one
    // would give the call another signature.
    message.setArguments({QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered"),
                          QVariant::fromValue(QDBusVariant(on))});
    m_bus.call(message, QDBus::Block, 10000);
}

QString BluezMock::addDisplay(const QString &address, const QString &name, int rssi, const QString &behaviour, int mtu)
{
    // D-Bus calls are typed: the casts send the signal strength as a signed and the MTU as an
    // unsigned 16-bit number, where a plain int would go out as 32 bits.
    return call(QStringLiteral("AddSetupDisplay"), {QString::fromLatin1(adapterName), address, name,
                                                     QVariant::fromValue(qint16(rssi)), behaviour,
                                                     QVariant::fromValue(quint16(mtu))})
        .arguments()
        .value(0)
        .toString();
}

void BluezMock::advertise(const QString &address, int rssi)
{
    call(QStringLiteral("Advertise"), {address, QVariant::fromValue(qint16(rssi))});
}

void BluezMock::sendStatus(const QString &address, const QByteArray &json)
{
    call(QStringLiteral("SendStatus"), {address, QString::fromUtf8(json)});
}

void BluezMock::dropLink(const QString &address)
{
    call(QStringLiteral("DropLink"), {address});
}

QString BluezMock::devicePath(const QString &address)
{
    // For example, 0a:1b becomes dev_0A_1B under the adapter's path. The address is copied first
    // because replace() changes the string in place.
    return QStringLiteral("/org/bluez/") + QString::fromLatin1(adapterName) + QStringLiteral("/dev_")
        + QString(address).toUpper().replace(QLatin1Char(':'), QLatin1Char('_'));
}

QVariant BluezMock::property(const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({interface, name});
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, 10000);
    // A reply without a variant, such as an error, gives an invalid QVariant, which the callers
    // turn into an empty text, no pieces or false.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QString BluezMock::received(const QString &address)
{
    return property(devicePath(address), testInterface, QStringLiteral("Received")).toString();
}

QList<int> BluezMock::pieces(const QString &address)
{
    QList<int> sizes;
    const QVariant value = property(devicePath(address), testInterface, QStringLiteral("Pieces"));
    // QtDBus hands over an array of a type it does not convert itself still packed in a
    // QDBusArgument, which has to be streamed out. A list of variants arrives already unpacked and
    // takes the other branch.
    if (value.typeId() == qMetaTypeId<QDBusArgument>()) {
        value.value<QDBusArgument>() >> sizes;
    } else {
        const QVariantList list = value.toList();
        for (const QVariant &size : list)
            sizes << size.toInt();
    }
    return sizes;
}

bool BluezMock::isConnected(const QString &address)
{
    return property(devicePath(address), QStringLiteral("org.bluez.Device1"), QStringLiteral("Connected")).toBool();
}
