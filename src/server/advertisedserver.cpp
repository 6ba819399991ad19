/*
 * Pairs an HTTP server with a network advertisement of its port, and builds such pairs already
 * wired to the router, the registry and the push side.
 */
#include "advertisedserver.h"

#include "dnssdadvertiser.h"
#include "feedpush.h"
#include "feedrouter.h"
#include "firmwareregistry.h"
#include "settings.h"

#include <QHostAddress>

AdvertisedServer::AdvertisedServer(quint16 port, HttpServer::Handler handler, HttpServer::DisplayCallback onDisplay,
                                   StateCallback onState)
    : m_server(port, std::move(handler), std::move(onDisplay), std::move(onState))
{
}

AdvertisedServer::~AdvertisedServer() = default;

// An empty listen address does not count as loopback, so it is advertised. A repeated start()
// keeps the advertiser it has; after cancel() a new one is made.
void AdvertisedServer::start()
{
    // A feed that listens on loopback only is not offered to the network.
    if (!m_advertiser && !QHostAddress(m_listenAddress).isLoopback())
        m_advertiser = std::make_unique<DnsSdAdvertiser>(m_server.port());
    m_server.start();
}

void AdvertisedServer::cancel()
{
    // Withdrawn first, so the port is not still on offer while the server stops.
    m_advertiser.reset();
    m_server.cancel();
}

FeedServerFactory AdvertisedServer::factory(const FeedRouter &router, FirmwareRegistry &firmware, FeedPush &push,
                                            const Settings &settings)
{
    return [&router, &firmware, &push, &settings](quint16 port, StateCallback onState) -> std::unique_ptr<FeedServer> {
        auto server = std::make_unique<AdvertisedServer>(
            port,
            [&router](const QString &path, const QMap<QString, QString> &query, const QString &host) {
                return router.handle(path, query, host);
            },
            [&firmware](const QString &header, const QString &address) { firmware.noteDisplay(header, address); },
            std::move(onState));
        server->m_server.setGate([&router](const HttpRequest &request) { return router.refusal(request); });
        // Read at each call of the factory, so a changed setting reaches the next server built,
        // not those already made.
        server->m_listenAddress = settings.listenAddress();
        server->m_server.setListenAddress(server->m_listenAddress);
        push.attach(server->m_server);
        return server;
    };
}
