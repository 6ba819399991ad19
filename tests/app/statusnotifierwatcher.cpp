/*
 * Plays the tray's watcher on the bus: it records each item that registers and announces it with a
 * signal.
 */
#include "statusnotifierwatcher.h"

#include <QDBusMessage>

bool StatusNotifierWatcher::registerOn(QDBusConnection connection)
{
    // The object is exported before the name is claimed, so whoever sees the name appear can
    // already call it.
    return connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                         | QDBusConnection::ExportAllProperties)
        && connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // An item names either its bus name or its object path on the caller's connection.
    const QString item = service.startsWith(QLatin1Char('/')) ? message().service() + service : service;
    // Caller ":1.42" with path "/Icon" is kept as ":1.42/Icon".
    m_items.append(item);
    Q_EMIT StatusNotifierItemRegistered(item);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &) {}
