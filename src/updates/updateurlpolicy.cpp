/*
 * Sorts addresses by scheme and host: refusal() gives translated text for an address that may not
 * be fetched and an empty string for one that may, while isWebLink() is the looser test and lets
 * plain http through to any host.
 */
#include "updateurlpolicy.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace UpdateUrlPolicy {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // setAddress() parses literal addresses and looks nothing up, so a name other than localhost
    // is not loopback here even if it resolves to 127.0.0.1.
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QString refusal(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return QCoreApplication::translate("UpdateUrlPolicy", "it is not a complete web address");
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return QCoreApplication::translate("UpdateUrlPolicy", "only https addresses are allowed");
    if (url.host().isEmpty())
        return QCoreApplication::translate("UpdateUrlPolicy", "it is not a complete web address");
    if (scheme == QLatin1String("https") || isLoopbackHost(url.host()))
        return {};
    return QCoreApplication::translate("UpdateUrlPolicy",
                                       "plain http is only allowed on this computer (loopback); use https");
}

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace UpdateUrlPolicy
