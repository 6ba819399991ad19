#pragma once

#include "feedserver.h"
#include "httpserver.h"

#include <memory>

class DnsSdAdvertiser;
class FeedPush;
class FeedRouter;
class FirmwareRegistry;
class Settings;

// The feed as the app runs it: the HTTP server, and beside it the DNS-SD
// advertisement of its port for as long as it listens.
class AdvertisedServer : public FeedServer {
public:
    AdvertisedServer(quint16 port, HttpServer::Handler handler, HttpServer::DisplayCallback onDisplay,
                     StateCallback onState);
    ~AdvertisedServer() override;

    void start() override;
    void cancel() override;

    // Builds a server per port: requests go to the router, display headers to
    // the registry. Both must outlive every server built.
    // Long polls and event streams go to the push side; commands pass the
    // router's gate first. The server listens where the settings say.
    static FeedServerFactory factory(const FeedRouter &router, FirmwareRegistry &firmware, FeedPush &push,
                                     const Settings &settings);

private:
    HttpServer m_server;
    QString m_listenAddress; // empty: every address
    std::unique_ptr<DnsSdAdvertiser> m_advertiser;
};
