#pragma once

// Reads a registered StatusNotifierItem over D-Bus, as a tray does.

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

namespace StatusNotifierItemReader {

// One property of the item named "service/path" (or just "service"), or
// nothing when it does not answer within 5 s.
QVariant property(QDBusConnection &bus, const QString &item, const QString &name,
                  QDBus::CallMode mode = QDBus::BlockWithGui);

// One picture of an icon: width, height, ARGB32 in network byte order.
struct Picture {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
// An array of pictures, read from the argument where it stands.
QList<Picture> pictures(const QDBusArgument &argument);

} // namespace StatusNotifierItemReader
