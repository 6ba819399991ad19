#include "libsecretstore.h"

#include "boundedcall.h"

#include <libsecret/secret.h>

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

// The attribute table of one item, made on the thread that uses it.
class Attributes {
public:
    Attributes(const QByteArray &service, const QByteArray &account)
        : m_service(service)
        , m_account(account)
        , m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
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

// Every item of the attributes, in any collection; nothing when the search failed.
std::optional<GList *> search(SecretService *service, const Attributes &attributes, SecretSearchFlags flags,
                              GCancellable *cancellable)
{
    GError *error = nullptr;
    GList *items = secret_service_search_sync(service, &schema(), attributes.table(), flags, cancellable, &error);
    if (error) {
        g_error_free(error);
        g_list_free_full(items, g_object_unref);
        return std::nullopt;
    }
    return items;
}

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

std::shared_ptr<SecretService> adopt(SecretService *service)
{
    return std::shared_ptr<SecretService>(service, g_object_unref);
}
} // namespace

// The calls below run on BoundedCall's threads, which may outlive the call and
// the store: each shares the service and owns copies of its inputs, and leaves
// its result in shared state.

std::unique_ptr<LibsecretStore> LibsecretStore::open(int timeoutMs)
{
    struct Opened {
        std::shared_ptr<SecretService> service;
        bool usable = false;
    };
    const auto opened = std::make_shared<Opened>();
    const bool inTime = BoundedCall::run(timeoutMs, [opened, timeoutMs](GCancellable *cancellable) {
        // Activating a service that is not running yet would bring up a
        // locked keyring, so only a running one is used.
        if (!serviceIsRunning(cancellable, timeoutMs))
            return;
        GError *error = nullptr;
        SecretService *service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                          cancellable, &error);
        g_clear_error(&error);
        if (!service)
            return;
        opened->service = adopt(service);
        SecretCollection *collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, cancellable, &error);
        g_clear_error(&error);
        if (collection) {
            opened->usable = !secret_collection_get_locked(collection);
            g_object_unref(collection);
        }
    });
    if (!inTime || !opened->usable)
        return nullptr;
    return std::unique_ptr<LibsecretStore>(new LibsecretStore(opened->service, timeoutMs));
}

LibsecretStore::LibsecretStore(std::shared_ptr<_SecretService> service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
}

LibsecretStore::~LibsecretStore() = default;

SecretLookup LibsecretStore::readItem(const QString &service, const QString &account)
{
    const auto result = std::make_shared<SecretLookup>();
    const bool inTime = BoundedCall::run(m_timeoutMs, [result, keyring = m_service, service = service.toUtf8(),
                                                       account = account.toUtf8()](GCancellable *cancellable) {
        const Attributes attributes(service, account);
        // Locked items are listed but not unlocked: no prompt ever appears.
        const std::optional<GList *> items = search(
            keyring.get(), attributes, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancellable);
        if (!items)
            return;
        if (!*items) {
            *result = SecretLookup::absent();
            return;
        }
        // An item left over from a replacement that could not finish loses
        // to the newer one.
        guint64 newest = 0;
        for (GList *entry = *items; entry; entry = entry->next) {
            SecretItem *item = SECRET_ITEM(entry->data);
            if (secret_item_get_locked(item))
                continue;
            SecretValue *value = secret_item_get_secret(item);
            if (!value)
                continue;
            const guint64 modified = secret_item_get_modified(item);
            if (result->outcome != SecretLookup::Outcome::Found || modified > newest) {
                gsize length = 0;
                const gchar *bytes = secret_value_get(value, &length);
                *result = SecretLookup::found(QByteArray(bytes, qsizetype(length)));
                newest = modified;
            }
            secret_value_unref(value);
        }
        g_list_free_full(*items, g_object_unref);
    });
    return inTime ? *result : SecretLookup::unknown();
}

bool LibsecretStore::writeItem(const QString &service, const QString &account, const QString &label,
                               const QByteArray &value)
{
    const auto stored = std::make_shared<bool>(false);
    const bool inTime = BoundedCall::run(m_timeoutMs, [stored, keyring = m_service, service = service.toUtf8(),
                                                       account = account.toUtf8(), label = label.toUtf8(),
                                                       value](GCancellable *cancellable) {
        const Attributes attributes(service, account);
        GError *error = nullptr;
        SecretCollection *collection = secret_collection_for_alias_sync(keyring.get(), SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, cancellable, &error);
        g_clear_error(&error);
        if (!collection)
            return;
        // The new item first, replacing one with the same attributes in place:
        // a failure or time-out from here on never leaves the account without
        // its old or its new value.
        SecretValue *secret = secret_value_new(value.constData(), gssize(value.size()), "text/plain");
        SecretItem *created = secret_item_create_sync(collection, &schema(), attributes.table(), label.constData(),
                                                      secret, SECRET_ITEM_CREATE_REPLACE, cancellable, &error);
        secret_value_unref(secret);
        g_object_unref(collection);
        g_clear_error(&error);
        if (!created)
            return;
        *stored = true;
        // Then every other item of the account goes, wherever it is.
        const QByteArray keep = g_dbus_proxy_get_object_path(G_DBUS_PROXY(created));
        g_object_unref(created);
        const std::optional<GList *> items = search(keyring.get(), attributes, SECRET_SEARCH_ALL, cancellable);
        if (!items)
            return;
        for (GList *entry = *items; entry; entry = entry->next) {
            if (keep != g_dbus_proxy_get_object_path(G_DBUS_PROXY(entry->data))) {
                secret_item_delete_sync(SECRET_ITEM(entry->data), cancellable, &error);
                g_clear_error(&error);
            }
        }
        g_list_free_full(*items, g_object_unref);
    });
    return inTime && *stored;
}

bool LibsecretStore::removeItem(const QString &service, const QString &account)
{
    const auto removed = std::make_shared<bool>(false);
    const bool inTime = BoundedCall::run(m_timeoutMs, [removed, keyring = m_service, service = service.toUtf8(),
                                                       account = account.toUtf8()](GCancellable *cancellable) {
        const Attributes attributes(service, account);
        const std::optional<GList *> items = search(keyring.get(), attributes, SECRET_SEARCH_ALL, cancellable);
        if (!items)
            return;
        bool all = true;
        for (GList *entry = *items; entry; entry = entry->next) {
            GError *error = nullptr;
            all = secret_item_delete_sync(SECRET_ITEM(entry->data), cancellable, &error) && all;
            g_clear_error(&error);
        }
        g_list_free_full(*items, g_object_unref);
        *removed = all;
    });
    return inTime && *removed;
}
