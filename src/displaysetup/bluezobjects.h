#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// BlueZ's object tree as one GetManagedObjects answer gives it:
// object path -> interface name -> properties.
namespace BluezObjects {
using Interfaces = QMap<QString, QVariantMap>;
using Tree = QMap<QString, Interfaces>;

inline const QString service = QStringLiteral("org.bluez");
inline const QString adapterInterface = QStringLiteral("org.bluez.Adapter1");
inline const QString characteristicInterface = QStringLiteral("org.bluez.GattCharacteristic1");

// The call that asks for the whole tree.
QDBusMessage managedObjectsCall();
// The tree in a reply; empty for an error or a malformed answer.
Tree parse(const QDBusMessage &reply);
// BlueZ's object path of a device on an adapter.
QString devicePath(const QString &adapterPath, const QString &address);
}
