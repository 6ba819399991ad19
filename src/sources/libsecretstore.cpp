/*
 * Keeps secrets in the desktop keyring through libsecret without ever prompting or starting the
 * service. open() returns a store only if the service already runs and its default collection is
 * unlocked, so a caller must be ready for a null result. Every exchange with the keyring is
 * blocking work that runBounded() moves to a helper thread, with a time limit and a cancellable.
 * The search, store and delete calls share one schema and an Attributes table of service and
 * account.
 */
#include "libsecretstore.h"

#include <libsecret/secret.h>

#include <chrono>
#include <future>
#include <thread>

namespace {
SecretSchema makeSchema()
{
    // Items are matched on service and account only, whoever made them.
    SecretSchema s{};
    s.name = "com.veldra.lumasong.Secret";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

const SecretSchema &schema()
{
    static const SecretSchema s = makeSchema();
    return s;
}

// Runs blocking libsecret work on a helper thread and waits at most timeoutMs
// for it; past that the work is cancelled, and false says its result is not
// to be used.
template <typename Work>
bool runBounded(int timeoutMs, Work work)
{
    // The caller's wait can exceed timeoutMs by as long as the work needs to notice the
    // cancellation, so the work must pass the cancellable to each blocking call.
    GCancellable *cancellable = g_cancellable_new();
    std::packaged_task<void()> task([&work, cancellable] { work(cancellable); });
    // The future has to be taken before the task is moved into the thread.
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    const bool inTime = done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    if (!inTime)
        g_cancellable_cancel(cancellable);
    // Joined even after a timeout, because the work refers to locals of the caller, which must not
    // go away while the thread runs. Afterwards the caller can read what the work wrote without a
    // race.
    worker.join();
    g_object_unref(cancellable);
    return inTime;
}

// The attribute table of one item; the byte arrays must outlive it.
class Attributes {
public:
    Attributes(const QString &service, const QString &account)
        : m_service(service.toUtf8())
        , m_account(account.toUtf8())
        , m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        // The table has no destroy functions and stores bare pointers: the keys are literals, the
        // values point into the two byte arrays of this object. A copy would release the same
        // table twice, hence the deleted copy operations.
        g_hash_table_insert(m_table, gpointer("service"), m_service.data());
        g_hash_table_insert(m_table, gpointer("account"), m_account.data());
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    GHashTable *table() const { return m_table; }

private:
    QByteArray m_service;
    QByteArray m_account;
    GHashTable *m_table;
};

// Asks the bus itself whether the secrets name has an owner, a question that does not start the
// service. Any failure, including a missing session bus, counts as not running.
bool serviceIsRunning(GCancellable *cancellable, int timeoutMs)
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The shared connection would otherwise end the whole process when the
    // session bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // The call takes over the floating reference of the argument tuple, so only the reply has to
    // be released.
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
        cancellable, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}
} // namespace

std::unique_ptr<LibsecretStore> LibsecretStore::open(int timeoutMs)
{
    SecretService *service = nullptr;
    bool usable = false;
    const bool inTime = runBounded(timeoutMs, [&](GCancellable *cancellable) {
        // Activating a service that is not running yet would bring up a
        // locked keyring, so only a running one is used.
        if (!serviceIsRunning(cancellable, timeoutMs))
            return;
        GError *error = nullptr;
        // Opening the session now places the negotiation needed for transferring secrets under
        // this time limit.
        service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable,
                                           &error);
        if (!service) {
            g_clear_error(&error);
            return;
        }
        SecretCollection *collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, cancellable, &error);
        // A missing default collection may come without an error, so the pointer is what decides;
        // `usable` then stays false.
        g_clear_error(&error);
        if (collection) {
            usable = !secret_collection_get_locked(collection);
            g_object_unref(collection);
        }
    });
    if (!inTime || !usable) {
        // The service can be set even after a timeout, when the work finished late, and has to be
        // released in that case too. On success its reference passes to the store, whose
        // destructor drops it.
        if (service)
            g_object_unref(service);
        return nullptr;
    }
    return std::unique_ptr<LibsecretStore>(new LibsecretStore(service, timeoutMs));
}

LibsecretStore::LibsecretStore(SecretService *service, int timeoutMs)
    : m_service(service)
    , m_timeoutMs(timeoutMs)
{
}

LibsecretStore::~LibsecretStore()
{
    g_object_unref(m_service);
}

std::optional<QByteArray> LibsecretStore::readItem(const QString &service, const QString &account)
{
    const Attributes attributes(service, account);
    std::optional<QByteArray> result;
    const bool inTime = runBounded(m_timeoutMs, [&](GCancellable *cancellable) {
        GError *error = nullptr;
        // Locked items are listed but not unlocked: no prompt ever appears.
        GList *items = secret_service_search_sync(m_service, &schema(), attributes.table(),
                                                  SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                                  cancellable, &error);
        // After a failed search the list is null: the loop is skipped and the result stays empty.
        g_clear_error(&error);
        for (GList *entry = items; entry; entry = entry->next) {
            SecretItem *item = SECRET_ITEM(entry->data);
            if (secret_item_get_locked(item))
                continue;
            SecretValue *value = secret_item_get_secret(item);
            if (!value)
                continue;
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            // Copied before the unref, which may free the buffer. The explicit length keeps zero
            // bytes inside a secret.
            result = QByteArray(bytes, qsizetype(length));
            secret_value_unref(value);
            break;
        }
        g_list_free_full(items, g_object_unref);
    });
    // A value found after the deadline is dropped, so a late read looks like an absent item.
    return inTime ? result : std::nullopt;
}

void LibsecretStore::deleteItem(const QString &service, const QString &account)
{
    const Attributes attributes(service, account);
    runBounded(m_timeoutMs, [&](GCancellable *cancellable) {
        GError *error = nullptr;
        GList *items = secret_service_search_sync(m_service, &schema(), attributes.table(), SECRET_SEARCH_ALL,
                                                  cancellable, &error);
        g_clear_error(&error);
        for (GList *entry = items; entry; entry = entry->next) {
            secret_item_delete_sync(SECRET_ITEM(entry->data), cancellable, &error);
            // A GError pointer must be null before it is handed to the next call. Clearing it each
            // time also lets the loop go on to the other matches after a failed deletion.
            g_clear_error(&error);
        }
        g_list_free_full(items, g_object_unref);
    });
}

void LibsecretStore::addItem(const QString &service, const QString &account, const QString &label,
                             const QByteArray &value)
{
    const Attributes attributes(service, account);
    const QByteArray labelText = label.toUtf8();
    runBounded(m_timeoutMs, [&](GCancellable *cancellable) {
        GError *error = nullptr;
        SecretValue *secret = secret_value_new(value.constData(), gssize(value.size()), "text/plain");
        // Stores into the default collection, the one open() found unlocked. The call does not
        // take over `secret`, so the reference is released right after it.
        secret_service_store_sync(m_service, &schema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                  labelText.constData(), secret, cancellable, &error);
        secret_value_unref(secret);
        g_clear_error(&error);
    });
}
