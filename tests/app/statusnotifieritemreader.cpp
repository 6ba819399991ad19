/*
 * Fetches one property of a tray item with a blocking D-Bus call, and unpacks the icon pictures
 * such a property can hold.
 */
#include "statusnotifieritemreader.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace StatusNotifierItemReader {

QVariant property(QDBusConnection &bus, const QString &item, const QString &name, QDBus::CallMode mode)
{
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    // ":1.42/Icon" splits into service ":1.42" and path "/Icon"; a name without a slash gets the
    // default path.
    const QString service = slash < 0 ? item : item.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage answer = bus.call(call, mode, 5000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    // Get returns its value wrapped in a D-Bus variant, which is taken off here.
    return answer.arguments().first().value<QDBusVariant>().variant();
}

QList<Picture> pictures(const QDBusArgument &argument)
{
    QList<Picture> found;
    argument.beginArray();
    while (!argument.atEnd()) {
        Picture picture;
        argument.beginStructure();
        // The reads must follow the order of the structure's fields on the wire.
        argument >> picture.width >> picture.height >> picture.argb;
        argument.endStructure();
        found.append(picture);
    }
    argument.endArray();
    return found;
}

} // namespace StatusNotifierItemReader
