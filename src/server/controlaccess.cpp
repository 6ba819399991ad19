/*
 * Decides whether a request may send commands by holding its Host and Origin headers against each
 * other and against the names this machine answers to. Both headers are reduced to one form, a
 * normalised host with a port, so that they can be compared field by field. refusal runs its
 * checks in order and returns the text of the first that fails. Nothing is kept between calls; the
 * settings come in with the policy.
 */
#include "controlaccess.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QUrl>

namespace ControlAccess {

namespace {

struct Authority {
    QString host; // lower-cased, without brackets or a final dot
    int port = 80;
    bool ip = false;
};

// Lets names be compared by plain equality: "Feed.Local." becomes "feed.local".
QString normalName(QString name)
{
    name = name.toLower();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// A Host header value: a name or address and an optional port.
std::optional<Authority> readHost(const QString &value)
{
    Authority authority;
    QString port;
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype close = value.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        authority.host = value.mid(1, close - 1);
        const QString rest = value.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            port = rest.mid(1);
        }
    } else if (value.count(QLatin1Char(':')) > 1) {
        authority.host = value; // a bare IPv6 address
    } else {
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        authority.host = colon < 0 ? value : value.left(colon);
        if (colon >= 0)
            port = value.mid(colon + 1);
    }
    // A missing or empty port keeps the default, so "feed", "feed:" and "feed:80" read alike,
    // while "feed:x" or "feed:70000" fails the whole header.
    if (!port.isEmpty()) {
        bool ok = false;
        authority.port = port.toInt(&ok);
        if (!ok || authority.port < 0 || authority.port > 65535)
            return std::nullopt;
    }
    authority.host = normalName(authority.host);
    authority.ip = !authority.host.isEmpty() && !QHostAddress(authority.host).isNull();
    // Gives an address one spelling, so that [0:0:0:0:0:0:0:1] and [::1] compare equal.
    if (authority.ip)
        authority.host = QHostAddress(authority.host).toString();
    return authority;
}

std::optional<Authority> readOrigin(const QString &value)
{
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt; // also "null", the origin of sandboxed and file pages
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    Authority authority;
    authority.host = normalName(url.host());
    // Browsers leave a default port out of the origin, so the scheme has to supply it before the
    // comparison with Host.
    authority.port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    authority.ip = !QHostAddress(authority.host).isNull();
    if (authority.ip)
        authority.host = QHostAddress(authority.host).toString();
    return authority;
}

bool isOwnName(const QString &host, const Policy &policy)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QString machine = normalName(policy.machineHostName);
    // Without the empty check, an unknown machine name would match an empty host and a bare
    // ".local".
    if (!machine.isEmpty() && (host == machine || host == machine + QLatin1String(".local")))
        return true;
    for (const QString &allowed : policy.allowedHostNames) {
        if (host == normalName(allowed.trimmed()))
            return true;
    }
    return false;
}

const QString fromOtherSites = QStringLiteral("Control from pages of other web sites is refused");

} // namespace

std::optional<QString> refusal(const HttpRequest &request, const Policy &policy)
{
    if (!policy.enabled)
        return QStringLiteral("Control is turned off in the settings");
    if (request.fetchSite == QLatin1String("cross-site") || request.fetchSite == QLatin1String("same-site"))
        return fromOtherSites;
    std::optional<Authority> host;
    // An address literal needs no name check, because rebinding works through a name. A request
    // without Host passes this step, but is refused below if it carries an Origin.
    if (!request.host.isEmpty()) {
        host = readHost(request.host);
        if (!host || (!host->ip && !isOwnName(host->host, policy)))
            return QStringLiteral("Control is refused under this host name; "
                                  "add it to allowedHostNames in the settings to allow it");
    }
    if (request.origin) {
        const std::optional<Authority> origin = readOrigin(*request.origin);
        // With Host localhost:8080, an http origin of localhost:8080 passes, while one of plain
        // localhost counts as port 80 and is refused.
        if (!origin || !host || origin->host != host->host || origin->port != host->port)
            return fromOtherSites;
    }
    return std::nullopt;
}

QString machineHostName()
{
    return QSysInfo::machineHostName();
}

} // namespace ControlAccess
