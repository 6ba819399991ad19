#include "dnssdadvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

// Avahi's callbacks run on its own poll thread; this object only touches its
// own Avahi handles there, and the destructor stops that thread first.

DnsSdAdvertiser::DnsSdAdvertiser(quint16 port)
    : m_port(port)
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        return;
    connect();
    if (!m_client) {
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        return;
    }
    avahi_threaded_poll_start(m_poll);
}

DnsSdAdvertiser::~DnsSdAdvertiser()
{
    if (m_poll)
        avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client); // frees the entry group too
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
    avahi_free(m_name);
}

void DnsSdAdvertiser::onClientState(AvahiClient *client, int state, void *self)
{
    auto *me = static_cast<DnsSdAdvertiser *>(self);
    switch (AvahiClientState(state)) {
    case AVAHI_CLIENT_S_RUNNING:
        me->publish(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        if (me->m_group)
            avahi_entry_group_reset(me->m_group);
        break;
    case AVAHI_CLIENT_FAILURE:
        // The daemon went away (restart, upgrade): a new client waits for it
        // and advertises again once it is back. Not while a client is being made.
        if (client == me->m_client && avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            avahi_client_free(client); // frees the entry group too
            me->m_client = nullptr;
            me->m_group = nullptr;
            avahi_free(me->m_name); // the host name may change with the daemon
            me->m_name = nullptr;
            me->connect();
        }
        break;
    default:
        break;
    }
}

void DnsSdAdvertiser::onGroupState(AvahiEntryGroup *group, int state, void *self)
{
    auto *me = static_cast<DnsSdAdvertiser *>(self);
    if (AvahiEntryGroupState(state) == AVAHI_ENTRY_GROUP_COLLISION) {
        char *next = avahi_alternative_service_name(me->m_name);
        avahi_free(me->m_name);
        me->m_name = next;
        avahi_entry_group_reset(group);
        me->publish(avahi_entry_group_get_client(group));
    }
}

// Waits for the daemon where the bus has none yet; fails only without a bus.
void DnsSdAdvertiser::connect()
{
    int error = 0;
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL,
                                [](AvahiClient *client, AvahiClientState state, void *self) {
                                    onClientState(client, int(state), self);
                                }, this, &error);
}

void DnsSdAdvertiser::publish(AvahiClient *client)
{
    if (!m_name)
        m_name = avahi_strdup(avahi_client_get_host_name(client));
    if (!m_name)
        return;
    if (!m_group) {
        m_group = avahi_entry_group_new(
            client, [](AvahiEntryGroup *group, AvahiEntryGroupState state, void *self) {
                onGroupState(group, int(state), self);
            }, this);
        if (!m_group)
            return;
    }
    if (!avahi_entry_group_is_empty(m_group))
        return;
    if (avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name,
                                      serviceType, nullptr, nullptr, m_port, nullptr)
        < 0)
        return;
    avahi_entry_group_commit(m_group);
}
