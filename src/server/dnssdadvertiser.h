#pragma once

#include <QtGlobal>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

// Advertises the feed as "_lumasong._tcp" through the Avahi daemon. Without a
// daemon (or a system bus) nothing is advertised and nothing is reported.
class DnsSdAdvertiser {
public:
    explicit DnsSdAdvertiser(quint16 port);
    ~DnsSdAdvertiser();
    DnsSdAdvertiser(const DnsSdAdvertiser &) = delete;
    DnsSdAdvertiser &operator=(const DnsSdAdvertiser &) = delete;

    static constexpr const char *serviceType = "_lumasong._tcp";

private:
    static void onClientState(AvahiClient *client, int state, void *self);
    static void onGroupState(AvahiEntryGroup *group, int state, void *self);
    void connect();
    void publish(AvahiClient *client);

    quint16 m_port;
    char *m_name = nullptr;
    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
};
