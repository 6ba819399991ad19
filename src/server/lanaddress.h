#pragma once

#include <QList>
#include <QString>

namespace LanAddress {
struct Interface {
    QString name;
    QString ipv4; // dotted text
};

// The machine's IPv4 address on the local network, or "localhost".
QString current();

// The choice itself: wired or wireless interfaces (en*, eth*, wl*), no
// link-local; the preferred interface (the default route's, else "en0") wins
// at once, otherwise the last match.
QString choose(const QList<Interface> &interfaces, const QString &defaultRouteInterface);

// The interface of the default route in a /proc/net/route text, or "".
QString defaultRouteInterface(const QByteArray &procNetRoute);

// The feed's own "host:port" as displays and the Roon Core reach it.
QString feedAddress(quint16 port);
}

// The feed's own address as displays reach it: current(), looked up again at
// most every few seconds. Main thread only.
QString lanAddress();
