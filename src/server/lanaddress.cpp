/*
 * Finds the IPv4 address at which other devices on the local network reach this machine. current()
 * gathers the interfaces' non-loopback addresses and the kernel's route table, and leaves the
 * decision to defaultRouteInterface() and choose(), which work on their arguments alone.
 * feedAddress() goes through the cached lanAddress(), so it does not read the interfaces on each
 * call.
 */
#include "lanaddress.h"

#include "lanaddresscache.h"

#include <QFile>
#include <QNetworkInterface>

namespace LanAddress {

QString choose(const QList<Interface> &interfaces, const QString &defaultRouteInterface)
{
    const QString preferred = defaultRouteInterface.isEmpty() ? QStringLiteral("en0") : defaultRouteInterface;
    QString answer = QStringLiteral("localhost");
    for (const Interface &iface : interfaces) {
        const bool lanName = iface.name.startsWith(QLatin1String("en")) || iface.name.startsWith(QLatin1String("eth"))
            || iface.name.startsWith(QLatin1String("wl"));
        if (!lanName || iface.ipv4.isEmpty() || iface.ipv4.startsWith(QLatin1String("169.254")))
            continue;
        // Only a name that passed the filter gets here: with the default route on tun0, no entry
        // is preferred and the last usable one is the answer.
        if (iface.name == preferred)
            return iface.ipv4;
        answer = iface.ipv4;
    }
    return answer;
}

QString defaultRouteInterface(const QByteArray &procNetRoute)
{
    const QList<QByteArray> lines = procNetRoute.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 4)
            continue;
        bool ok = false;
        const uint flags = fields.at(3).toUInt(&ok, 16);
        constexpr uint routeUp = 0x1;
        if (fields.at(1) == "00000000" && ok && (flags & routeUp))
            return QString::fromLatin1(fields.at(0));
    }
    return {};
}

QString current()
{
    QList<Interface> list;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                list.append({iface.name(), entry.ip().toString()});
        }
    }
    // Where this file does not exist the text stays empty, and choose() then prefers en0.
    QFile routes(QStringLiteral("/proc/net/route"));
    QByteArray routeText;
    if (routes.open(QIODevice::ReadOnly))
        routeText = routes.readAll();
    return choose(list, defaultRouteInterface(routeText));
}

QString feedAddress(quint16 port)
{
    return lanAddress() + QLatin1Char(':') + QString::number(port);
}

} // namespace LanAddress

QString lanAddress()
{
    static LanAddressCache cache(Clock::system(), LanAddress::current);
    return cache.value();
}
