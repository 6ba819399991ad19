/*
 * Builds the request for BlueZ's objects, unpacks the nested answer into plain maps and derives a
 * device's object path from its address.
 */
#include "bluezobjects.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>

QDBusMessage BluezObjects::managedObjectsCall()
{
    return QDBusMessage::createMethodCall(service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                          QStringLiteral("GetManagedObjects"));
}

BluezObjects::Tree BluezObjects::parse(const QDBusMessage &reply)
{
    Tree tree;
    // The reading below relies on exactly this nesting of maps, so any other signature is turned
    // away first.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{oa{sa{sv}}}"))
        return tree;
    // Held as const so that the reading overloads of endMapEntry() and endMap() are chosen, not
    // the writing ones.
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        Interfaces interfaces;
        argument.beginMapEntry();
        argument >> path >> interfaces;
        argument.endMapEntry();
        tree.insert(path.path(), interfaces);
    }
    argument.endMap();
    return tree;
}

QString BluezObjects::devicePath(const QString &adapterPath, const QString &address)
{
    QString name = address.toUpper();
    // aa:bb:cc:dd:ee:ff ends up as dev_AA_BB_CC_DD_EE_FF below the adapter.
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    return adapterPath + QStringLiteral("/dev_") + name;
}
