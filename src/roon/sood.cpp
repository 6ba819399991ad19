/*
 * Finds Roon Cores on the local network by sending a query datagram from each usable IPv4
 * interface and parsing what comes back until a deadline. discover() drives a pass: it builds one
 * query, opens a socket per interface, sends to the multicast group and the interface's broadcast
 * address, then feeds each received datagram to parseReply() and collects the results by core id
 * with merge(). Queries and replies share one layout, a six-byte header followed by
 * length-prefixed properties. IPv4 addresses stay in network byte order until dottedAddress()
 * turns them into text.
 */
#include "sood.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QUuid>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace Sood {

namespace {

// Writes one length byte, the key, a two-byte length with the high byte first, and the value; a
// 36-byte value gets the length bytes 0x00 0x24. The key must fit 255 bytes. A value must stay
// below 65535 bytes, since parseReply() reads the length 0xffff as "no value".
void appendProperty(QByteArray &out, const QByteArray &key, const QByteArray &value)
{
    out.append(char(quint8(key.size())));
    out.append(key);
    out.append(char((value.size() >> 8) & 0xff));
    out.append(char(value.size() & 0xff));
    out.append(value);
}

// Decimal integer with an optional sign and nothing else.
std::optional<int> strictInteger(const QString &text)
{
    // A sign alone leaves no digits and gives none. The digits are checked by hand because toInt()
    // would also accept surrounding white space; toInt() then still catches overflow.
    qsizetype i = 0;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text.at(j) < QLatin1Char('0') || text.at(j) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QByteArray makeQuery()
{
    QByteArray out("SOOD\x02Q", 6);
    appendProperty(out, "query_service_id", roonServiceId);
    appendProperty(out, "_tid", QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toLatin1());
    return out;
}

std::optional<Core> parseReply(const QByteArray &datagram, const QString &sender, const QSet<QString> &localAddresses)
{
    const qsizetype size = datagram.size();
    // Six header bytes and at least one byte of properties; 'R' marks a reply where makeQuery()
    // writes 'Q'.
    if (size < 7 || !datagram.startsWith("SOOD") || quint8(datagram.at(4)) != 2 || datagram.at(5) != 'R')
        return std::nullopt;
    // Unsigned, so a length byte above 127 does not turn negative.
    const auto byte = [&](qsizetype i) { return quint8(datagram.at(i)); };

    QHash<QString, QString> props;
    qsizetype offset = 6;
    // Each length is checked against the remaining bytes before anything is read, and one bad
    // length rejects the whole datagram, as the start of the next property would be unknown. A
    // repeated key keeps its last value.
    while (offset < size) {
        const qsizetype keyLength = byte(offset);
        ++offset;
        if (keyLength == 0 || offset + keyLength > size)
            return std::nullopt;
        const QString key = QString::fromUtf8(datagram.constData() + offset, keyLength);
        offset += keyLength;
        if (size - offset < 2)
            return std::nullopt;
        // High byte first: 0x01 0x2c is 300.
        const qsizetype valueLength = (qsizetype(byte(offset)) << 8) | byte(offset + 1);
        offset += 2;
        // This length means the property has no value; no bytes follow, and the key is left out as
        // if it had not been sent.
        if (valueLength == 0xffff)
            continue;
        if (offset + valueLength > size)
            return std::nullopt;
        props.insert(key, QString::fromUtf8(datagram.constData() + offset, valueLength));
        offset += valueLength;
    }

    if (props.value(QStringLiteral("service_id")) != QLatin1String(roonServiceId))
        return std::nullopt;
    const auto uniqueId = props.constFind(QStringLiteral("unique_id"));
    if (uniqueId == props.cend())
        return std::nullopt;
    const auto httpPort = strictInteger(props.value(QStringLiteral("http_port")));
    // A port no socket can reach would leave the client with an address it can never open.
    if (!httpPort || *httpPort < 1 || *httpPort > 65535)
        return std::nullopt;

    Core core;
    core.uniqueId = *uniqueId;
    core.port = *httpPort;
    // An address named in the reply takes precedence over the one the datagram came from.
    core.host = props.value(QStringLiteral("_replyaddr"), sender);
    if (localAddresses.contains(core.host))
        core.host = QStringLiteral("127.0.0.1");
    core.name = props.value(QStringLiteral("name"), QStringLiteral("Roon Core"));
    // A datagram may carry values of up to 64 KiB each; nothing that long is a real core's.
    for (const QString *field : {&core.uniqueId, &core.host, &core.name}) {
        if (field->size() > maxFieldLength)
            return std::nullopt;
    }
    return core;
}

void merge(QHash<QString, Core> &found, const Core &core)
{
    if (found.size() >= maxCores && !found.contains(core.uniqueId))
        return;
    found.insert(core.uniqueId, core);
}

// Lists the interfaces anew on each call; discover() passes its own set instead, so that it does
// so once per pass.
std::optional<Core> parseReply(const QByteArray &datagram, const QString &sender)
{
    return parseReply(datagram, sender, localAddresses());
}

QList<Interface> localInterfaces()
{
    QList<Interface> result;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs() may list an interface without an address, so the pointer is tested before
        // the family.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        Interface iface;
        iface.address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr;
        // The flag has to be tested first: on Linux the same field holds the peer's address for a
        // point-to-point link.
        if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr
            && entry->ifa_broadaddr->sa_family == AF_INET)
            iface.broadcast = reinterpret_cast<const sockaddr_in *>(entry->ifa_broadaddr)->sin_addr.s_addr;
        result.append(iface);
    }
    freeifaddrs(list);
    return result;
}

QString dottedAddress(quint32 networkOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr addr{};
    addr.s_addr = networkOrder;
    if (!inet_ntop(AF_INET, &addr, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

QSet<QString> localAddresses()
{
    QSet<QString> result;
    for (const Interface &iface : localInterfaces())
        result.insert(dottedAddress(iface.address));
    return result;
}

// Blocks for up to the given time, or returns at once with an empty list when no socket could be
// set up. An interface whose socket or bind fails is skipped and the others go on. The cores come
// in no particular order.
QList<Core> discover(double seconds)
{
    const QByteArray query = makeQuery();
    const QList<Interface> interfaces = localInterfaces();
    QSet<QString> locals;
    for (const Interface &iface : interfaces)
        locals.insert(dottedAddress(iface.address));

    const auto target = [](quint32 address) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = address;
        return to;
    };
    in_addr group{};
    inet_pton(AF_INET, multicastGroup, &group);

    std::vector<pollfd> sockets;
    for (const Interface &iface : interfaces) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            continue;
        const int on = 1;
        const unsigned char ttl = 1;
        in_addr ifaceAddr{};
        ifaceAddr.s_addr = iface.address;
        // Sending to a broadcast address is refused without this option. A TTL of 1 keeps the
        // multicast query on the local network, and IP_MULTICAST_IF sends it out through this
        // interface rather than the default one.
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifaceAddr, sizeof ifaceAddr);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Port 0 lets the system pick a free port, which is where replies to this socket's query
        // arrive.
        local.sin_port = 0;
        local.sin_addr.s_addr = iface.address;
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
            ::close(fd);
            continue;
        }
        const sockaddr_in toGroup = target(group.s_addr);
        ::sendto(fd, query.constData(), size_t(query.size()), 0, reinterpret_cast<const sockaddr *>(&toGroup),
                 sizeof toGroup);
        if (iface.broadcast) {
            const sockaddr_in toBroadcast = target(*iface.broadcast);
            ::sendto(fd, query.constData(), size_t(query.size()), 0,
                     reinterpret_cast<const sockaddr *>(&toBroadcast), sizeof toBroadcast);
        }
        sockets.push_back(pollfd{fd, POLLIN, 0});
    }

    QHash<QString, Core> found;
    if (!sockets.empty()) {
        // One deadline for the whole pass, so a steady flow of replies cannot prolong it; 2.0
        // seconds become 2000 ms.
        QDeadlineTimer deadline(qint64(seconds * 1000.0));
        std::vector<char> buffer(receiveBufferSize);
        while (!deadline.hasExpired()) {
            // The time may run out after the loop's check; at least 1 ms keeps the argument
            // positive, as poll() takes a negative one as no limit.
            const int wait = int(std::max<qint64>(1, deadline.remainingTime()));
            for (pollfd &p : sockets)
                p.revents = 0;
            const int ready = ::poll(sockets.data(), nfds_t(sockets.size()), wait);
            if (ready <= 0)
                break;
            for (const pollfd &p : sockets) {
                // An error flag is read off too, so a pending socket error cannot make poll spin.
                if (!p.revents)
                    continue;
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                // An error flag can be set with no datagram waiting, and a blocking read would
                // then hang past the deadline. One datagram is read per socket and round; others
                // queued are picked up by the next poll().
                const ssize_t got = ::recvfrom(p.fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                               reinterpret_cast<sockaddr *>(&from), &fromLength);
                if (got < 1)
                    continue;
                const auto core = parseReply(QByteArray(buffer.data(), qsizetype(got)),
                                             dottedAddress(from.sin_addr.s_addr), locals);
                if (core)
                    merge(found, *core);
            }
        }
    }
    // Reached after a timeout or a failed poll() as well, so no socket outlives the pass.
    for (const pollfd &p : sockets)
        ::close(p.fd);
    return found.values();
}

} // namespace Sood
