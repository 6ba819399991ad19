#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// SOOD: the UDP query/reply protocol a Roon Core announces itself with.
// Everything here is stateless; discover() blocks its calling thread.
namespace Sood {

inline constexpr const char *multicastGroup = "239.255.90.90";
inline constexpr quint16 port = 9003;
inline constexpr const char *roonServiceId = "00720724-5143-4a9b-abac-0e50cba674bb";
inline constexpr double listenSeconds = 2.0;
inline constexpr double retrySeconds = 5.0;
inline constexpr int receiveBufferSize = 65536;
// Bounds on what one pass keeps: no real network has more cores than this, and
// no real core sends an id, address or name longer than this.
inline constexpr int maxCores = 32;
inline constexpr int maxFieldLength = 255;

// One discovered core.
struct Core {
    QString uniqueId;
    QString host;
    int port = 0;
    QString name;
    bool operator==(const Core &) const = default;
};

struct Interface {
    quint32 address = 0;                 // network byte order
    std::optional<quint32> broadcast;    // network byte order
};

// The query datagram, with a fresh transaction id each call.
QByteArray makeQuery();

// A reply datagram from sender (dotted IPv4) as a core, or none. A host that is
// one of localAddresses becomes "127.0.0.1". A reply whose id, address or name
// is longer than maxFieldLength characters is none.
std::optional<Core> parseReply(const QByteArray &datagram, const QString &sender, const QSet<QString> &localAddresses);
std::optional<Core> parseReply(const QByteArray &datagram, const QString &sender);

// Adds a reply's core to what a pass found: replaces the core with the same id,
// and adds a new one only while fewer than maxCores are known.
void merge(QHash<QString, Core> &found, const Core &core);

// Up, non-loopback IPv4 interface addresses of this machine (getifaddrs).
QList<Interface> localInterfaces();
QSet<QString> localAddresses();
QString dottedAddress(quint32 networkOrder);

// One blocking discovery pass on every local interface, listening for the given time.
QList<Core> discover(double seconds);

} // namespace Sood
