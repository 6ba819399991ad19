// The secret store's rules over both backends (keyring through a private
// Secret Service, and the file), the choice between them, and the token
// command.

#include "boundedcall.h"
#include "filesecretstore.h"
#include "libsecretstore.h"
#include "peers/secretservicedaemon.h"
#include "plextokencommand.h"
#include "secretstorechooser.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <future>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// One write that rules() applies to a store before checking it. SavePlex and SaveWiFi go through
// the store's save methods, while AddRaw hands bytes straight to writeItem and so can plant
// content a QString could not carry, such as invalid UTF-8. The default initialisers let a row
// leave off the members its kind does not use.
struct Step {
    enum Kind { SavePlex, SaveWiFi, AddRaw } kind;
    QString text;    // token or password
    QString network = {}; // network name, or account for AddRaw
    QString service = {};
    QByteArray raw = {};
};
using Steps = QList<Step>;

const QString plexService = ItemSecretStore::plexService;
const QString wifiService = ItemSecretStore::wifiService;
// Name of a QtDBus connection used just for the checks. makeStore opens it under this name, the
// helpers look it up by the same name, and cleanupTestCase drops it.
const QString keyringBus = QStringLiteral("tst-secretstore-keyring");

int fileMode(const QString &path)
{
    struct stat info {};
    // A path that cannot be examined gives -1, which equals no real mode, so a comparison against
    // 0600 or 0700 fails instead of passing by chance.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type bits: a regular file with st_mode 0100600 comes out as 0600.
    // The setuid, setgid and sticky bits are kept, so a stray one would show up too.
    return int(info.st_mode & 07777);
}
} // namespace

// Lets a list of steps travel as a test data column. The macro specialises a global template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Steps)

class SecretStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs slots in the order they are declared. These rows must stay ahead of every test
    // that opens the keyring, because they need a process in which libsecret has not yet reached a
    // session bus.
    void fallsBackWithoutUsableKeyring_data();
    void fallsBackWithoutUsableKeyring();
    void rules_data();
    void rules();
    void fileKeepsItsModes();
    void damagedFileIsKeptAsideAndReplaced();
    void fullDiskKeepsTheOldToken();
    void unansweringKeyringKeepsItsToken_data();
    void unansweringKeyringKeepsItsToken();
    void boundedCallNeverWaitsPastItsBound();
    void tokenInTheFileMovesToAKeyringThatAppears();
    void tokenCommand_data();
    void tokenCommand();
    void tokenCommandRemoves();

private:
    // Gives an emptied store for "file" or "keyring". The result is null when the keyring cannot
    // be used, and callers then skip with m_keyringUnavailable as the reason.
    std::unique_ptr<ItemSecretStore> makeStore(const QString &backend);
    // Counted and read outside the store under test.
    QList<QJsonObject> fileItems(const QString &service, const QString &account) const;
    QStringList keyringItems(const QString &service, const QString &account) const;
    void clearKeyring();

    SecretServiceDaemon m_daemon;
    // Empty as long as the keyring may still work. Once set, by initTestCase or by makeStore, it
    // also stops makeStore from trying to start the daemon again.
    QString m_keyringUnavailable; // why, when the keyring rows cannot run
    QTemporaryDir m_dir;
    // Opened once by makeStore and held until cleanupTestCase. Being set marks the keyring as
    // running; the tests themselves get separate stores.
    std::unique_ptr<LibsecretStore> m_keyring;
};

void SecretStoreTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString why;
    // A bus that does not start is noted, not failed, so the file rows and the tests that need no
    // bus still run.
    if (!m_daemon.startBus(&why))
        m_keyringUnavailable = why;
}

void SecretStoreTest::cleanupTestCase()
{
    // Clients let go before what they talk to: first the libsecret store and the checking
    // connection, then the keyring daemon, and last the bus that carried both.
    m_keyring.reset();
    QDBusConnection::disconnectFromBus(keyringBus);
    m_daemon.stopKeyring();
    m_daemon.stopBus();
}

void SecretStoreTest::fallsBackWithoutUsableKeyring_data()
{
    // Rows run in this order: libsecret keeps the first session bus it reaches.
    QTest::addColumn<QString>("situation");
    QTest::addRow("no session bus") << QStringLiteral("nobus");
    QTest::addRow("bus without a Secret Service") << QStringLiteral("bus");
    QTest::addRow("keyring without an unlocked default collection") << QStringLiteral("locked");
}

// Each row points the session bus address at a different kind of unusable keyring, then expects
// the direct open to give nothing and the chooser to hand back a file store that really saves.
void SecretStoreTest::fallsBackWithoutUsableKeyring()
{
    QFETCH(QString, situation);
    if (situation == QLatin1String("nobus")) {
        // No socket exists at this path, so connecting fails whatever session bus the machine
        // running the test has.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumasong-no-bus");
    } else {
        if (!m_keyringUnavailable.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private session bus: ") + m_keyringUnavailable));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_daemon.busAddress().toUtf8());
    }
    if (situation == QLatin1String("locked")) {
        QString why;
        if (!m_daemon.startKeyring(false, &why))
            QSKIP(qPrintable(QStringLiteral("cannot start a locked keyring: ") + why));
    }

    // Checked apart from the chooser, so that a failure tells whether the keyring opened
    // unexpectedly or the chooser picked wrongly.
    QVERIFY(!LibsecretStore::open(1500));
    const QString path = m_dir.path() + QStringLiteral("/fallback/secrets.json");
    std::unique_ptr<ItemSecretStore> chosen = SecretStoreChooser::choose(path, 1500);
    QVERIFY(chosen);
    // The location tells the two backends apart: a file store reports its path.
    QCOMPARE(chosen->location(), path);
    chosen->savePlexToken(QStringLiteral("fallback-token"));
    // Reading through a second store on the same path shows that the token reached the disk and is
    // not just remembered by the chosen store.
    QCOMPARE(FileSecretStore(path).loadPlexToken(), QStringLiteral("fallback-token"));
    // The next row uses the same path and must not find this row's token.
    QFile::remove(path);

    // This daemon was started with a locked collection. It has to be gone before makeStore starts
    // one that is unlocked.
    if (situation == QLatin1String("locked"))
        m_daemon.stopKeyring();
}

void SecretStoreTest::tokenInTheFileMovesToAKeyringThatAppears()
{
    // Called for its effects as much as its result: it starts the keyring if needed, points the
    // session bus address at it and deletes old items. The chooser below must find a keyring that
    // works but holds no token.
    const std::unique_ptr<ItemSecretStore> keyring = makeStore(QStringLiteral("keyring"));
    if (!keyring)
        QSKIP(qPrintable(QStringLiteral("no keyring: ") + m_keyringUnavailable));
    const QString path = m_dir.path() + QStringLiteral("/earlier/secrets.json");
    FileSecretStore(path).savePlexToken(QStringLiteral("saved-while-no-keyring"));

    const std::unique_ptr<ItemSecretStore> chosen = SecretStoreChooser::choose(path, 1500);
    // A location other than the file's path means the keyring was chosen.
    QVERIFY(chosen->location() != path);
    QCOMPARE(chosen->loadPlexToken(), QStringLiteral("saved-while-no-keyring"));
    // The token was moved, not copied: once the keyring holds it, the file no longer gives one.
    QCOMPARE(FileSecretStore(path).loadPlexToken(), QString());

    // A token already in the keyring wins over an older one left in the file.
    FileSecretStore(path).savePlexToken(QStringLiteral("older"));
    QCOMPARE(SecretStoreChooser::choose(path, 1500)->loadPlexToken(), QStringLiteral("saved-while-no-keyring"));
    // Nothing was moved this time, so the file keeps its own token instead of losing it unread.
    QCOMPARE(FileSecretStore(path).loadPlexToken(), QStringLiteral("older"));
    clearKeyring();
}

std::unique_ptr<ItemSecretStore> SecretStoreTest::makeStore(const QString &backend)
{
    if (backend == QLatin1String("file")) {
        // The path is the same for every file row, so what the row before left behind is deleted
        // first.
        QFile::remove(m_dir.path() + QStringLiteral("/store/Lumasong/secrets.json"));
        return std::make_unique<FileSecretStore>(m_dir.path() + QStringLiteral("/store/Lumasong/secrets.json"));
    }
    // The keyring starts on first use, and the outcome is remembered either way: m_keyring on
    // success, the reason on failure. Later rows therefore neither start a second daemon nor
    // repeat a failed start.
    if (!m_keyring && m_keyringUnavailable.isEmpty()) {
        QString why;
        if (m_daemon.startKeyring(true, &why)) {
            // The address must be in the environment before the open below, since that is where
            // libsecret learns which session bus to use.
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_daemon.busAddress().toUtf8());
            m_keyring = LibsecretStore::open();
            if (!m_keyring)
                m_keyringUnavailable = QStringLiteral("the keyring did not open through libsecret");
            // A connection of the checks' own, so that counting and deleting items does not depend
            // on the store under test.
            QDBusConnection::connectToBus(m_daemon.busAddress(), keyringBus);
        } else {
            m_keyringUnavailable = why;
        }
    }
    if (!m_keyring)
        return nullptr;
    // All rows share one daemon, so items from earlier rows would otherwise spoil the counts.
    clearKeyring();
    // A second store on the same keyring: the one under test and the checks
    // both go through the Secret Service, not through a cache.
    return LibsecretStore::open();
}

// Returns each matching item, duplicates included, so that a save which added a second item
// instead of replacing the first shows up as a count of 2.
QList<QJsonObject> SecretStoreTest::fileItems(const QString &service, const QString &account) const
{
    QFile file(m_dir.path() + QStringLiteral("/store/Lumasong/secrets.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> found;
    // Each step of this chain turns a wrong or missing value into an empty one, so damaged JSON or
    // a document without items ends as an empty array.
    const QJsonArray items = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject o = item.toObject();
        if (o.value(QStringLiteral("service")).toString() == service
            && o.value(QStringLiteral("account")).toString() == account)
            found.append(o);
    }
    return found;
}

// Asks the Secret Service directly for items with these attributes and returns their object paths.
// A null account leaves that attribute out and so matches every item of the service.
QStringList SecretStoreTest::keyringItems(const QString &service, const QString &account) const
{
    QDBusConnection bus(keyringBus);
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    QMap<QString, QString> attributes{{QStringLiteral("service"), service}};
    // Tests for null, not for empty. The row with an empty network name passes a null account, so
    // its expected count of 1 covers the whole WiFi service and would also expose a new item
    // stored under another name.
    if (!account.isNull())
        attributes.insert(QStringLiteral("account"), account);
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = bus.call(search, QDBus::Block, 5000);
    QStringList paths;
    // SearchItems answers with two lists, the unlocked items and then the locked ones; both count.
    // An argument missing from the reply reads as an empty list.
    for (int i = 0; i < 2; ++i) {
        const auto list = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(i));
        for (const QDBusObjectPath &p : list)
            paths << p.path();
    }
    return paths;
}

void SecretStoreTest::clearKeyring()
{
    QDBusConnection bus(keyringBus);
    for (const QString &service : {plexService, wifiService}) {
        // The null account finds the items of a service whatever they are called, including those
        // planted with AddRaw.
        for (const QString &path : keyringItems(service, QString())) {
            QDBusMessage remove = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path,
                                                                 QStringLiteral("org.freedesktop.Secret.Item"),
                                                                 QStringLiteral("Delete"));
            bus.call(remove, QDBus::Block, 5000);
        }
    }
}

// Builds one table of steps and expected results and runs it over both backends, so that they are
// held to the same rules. The item columns name what to count: in the row with a network called
// "token", both items have that account, but only one belongs to plexService, hence a count of 1.
void SecretStoreTest::rules_data()
{
    // Makes the attribute map known to QtDBus, so that keyringItems can send it as a call
    // argument. It has to happen before the first search.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QTest::addColumn<QString>("backend");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("token");         // loadPlexToken afterwards
    QTest::addColumn<QString>("network");       // loadWiFiPassword(network) afterwards ...
    QTest::addColumn<QVariant>("password");     // ... invalid: absent
    QTest::addColumn<QString>("itemService");   // items counted for this service ...
    QTest::addColumn<QString>("itemAccount");   // ... and account
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<QString>("itemLabel");     // checked when one item is left

    const QString home = QStringLiteral("Home");
    // The literal is split because c and d are hex digits: written as one string, they would be
    // taken into the \xfe escape.
    const QByteArray badBytes("ab\xff\xfe" "cd");
    // Each of the two invalid bytes becomes one U+FFFD, so the six stored bytes read back as six
    // characters.
    const QString repaired = QStringLiteral("ab") + QChar(0xFFFD) + QChar(0xFFFD) + QStringLiteral("cd");
    const QString homeLabel = QStringLiteral("Lumasong: WiFi Home");

    for (const QString &backend : {QStringLiteral("file"), QStringLiteral("keyring")}) {
        // Puts the backend in front of the row name, as in "file: token saved". It returns a
        // pointer because a plain auto return type would drop the reference, and QTestData cannot
        // be copied.
        const auto row = [&](const char *name) { return &QTest::addRow("%s: %s", qPrintable(backend), name); };
        *row("nothing stored") << backend << Steps{} << QString() << home << QVariant() << plexService
                               << QStringLiteral("token") << 0 << QString();
        *row("token saved") << backend << Steps{{Step::SavePlex, QStringLiteral("abc123")}} << QStringLiteral("abc123")
                            << home << QVariant() << plexService << QStringLiteral("token") << 1 << QString();
        *row("token saved twice keeps one item")
            << backend << Steps{{Step::SavePlex, QStringLiteral("first")}, {Step::SavePlex, QStringLiteral("second")}}
            << QStringLiteral("second") << home << QVariant() << plexService << QStringLiteral("token") << 1 << QString();
        *row("empty token removes the item")
            << backend << Steps{{Step::SavePlex, QStringLiteral("abc")}, {Step::SavePlex, QString()}} << QString()
            << home << QVariant() << plexService << QStringLiteral("token") << 0 << QString();
        *row("token with non-ASCII text")
            << backend << Steps{{Step::SavePlex, QStringLiteral("tök€n-😀")}} << QStringLiteral("tök€n-😀") << home
            << QVariant() << plexService << QStringLiteral("token") << 1 << QString();
        *row("invalid UTF-8 reads with U+FFFD")
            << backend
            << Steps{{Step::AddRaw, QString(), QStringLiteral("token"), plexService, badBytes}} << repaired << home
            << QVariant() << plexService << QStringLiteral("token") << 1 << QString();
        *row("WiFi password with its label")
            << backend << Steps{{Step::SaveWiFi, QStringLiteral("pw1"), home}} << QString() << home
            << QVariant(QStringLiteral("pw1")) << wifiService << home << 1 << homeLabel;
        *row("WiFi password replaced")
            << backend << Steps{{Step::SaveWiFi, QStringLiteral("one"), home}, {Step::SaveWiFi, QStringLiteral("two"), home}}
            << QString() << home << QVariant(QStringLiteral("two")) << wifiService << home << 1 << homeLabel;
        *row("WiFi network names compare exactly")
            << backend << Steps{{Step::SaveWiFi, QStringLiteral("pw1"), home}} << QString() << QStringLiteral("home")
            << QVariant() << wifiService << QStringLiteral("home") << 0 << QString();
        *row("empty WiFi password is stored")
            << backend << Steps{{Step::SaveWiFi, QString(), QStringLiteral("Cafe")}} << QString()
            << QStringLiteral("Cafe") << QVariant(QString()) << wifiService << QStringLiteral("Cafe") << 1
            << QStringLiteral("Lumasong: WiFi Cafe");
        *row("empty network name changes nothing")
            << backend
            << Steps{{Step::AddRaw, QString(), QString(), wifiService, QByteArray("old")},
                     {Step::SaveWiFi, QStringLiteral("new"), QString()}}
            << QString() << QString() << QVariant(QStringLiteral("old")) << wifiService << QString() << 1 << QString();
        *row("token and a network named token stay apart")
            << backend
            << Steps{{Step::SavePlex, QStringLiteral("plex-tok-42")}, {Step::SaveWiFi, QStringLiteral("pw"), QStringLiteral("token")}}
            << QStringLiteral("plex-tok-42") << QStringLiteral("token") << QVariant(QStringLiteral("pw")) << plexService
            << QStringLiteral("token") << 1 << QString();
    }
}

// Applies a row's steps to an empty store, then checks twice: through the store's own load
// methods, and by looking at the stored items from outside. The second look catches duplicates and
// wrong labels that loading would hide.
void SecretStoreTest::rules()
{
    QFETCH(QString, backend);
    QFETCH(Steps, steps);
    QFETCH(QString, token);
    QFETCH(QString, network);
    QFETCH(QVariant, password);
    QFETCH(QString, itemService);
    QFETCH(QString, itemAccount);
    QFETCH(int, itemCount);
    QFETCH(QString, itemLabel);

    std::unique_ptr<ItemSecretStore> store = makeStore(backend);
    if (!store)
        QSKIP(qPrintable(QStringLiteral("no Secret Service for the keyring rows: ") + m_keyringUnavailable));

    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::SavePlex:
            store->savePlexToken(step.text);
            break;
        case Step::SaveWiFi:
            store->saveWiFiPassword(step.text, step.network);
            break;
        case Step::AddRaw:
            // The planted item gets an empty label, which is why those rows expect an empty
            // itemLabel. The write is verified because the row would prove nothing without its
            // item.
            QVERIFY(store->writeItem(step.service, step.network, QString(), step.raw));
            break;
        }
    }

    QCOMPARE(store->loadPlexToken(), token);
    const std::optional<QString> loaded = store->loadWiFiPassword(network);
    // Separates a stored empty password from an absent one: QVariant(QString()) is valid and
    // expects a value, while QVariant() is invalid and expects none.
    QCOMPARE(loaded.has_value(), password.isValid());
    if (loaded)
        QCOMPARE(*loaded, password.toString());

    if (backend == QLatin1String("file")) {
        const QList<QJsonObject> items = fileItems(itemService, itemAccount);
        QCOMPARE(items.size(), itemCount);
        // An item without a label also reads as an empty string here, so the token rows accept
        // either form.
        if (itemCount == 1)
            QCOMPARE(items.first().value(QStringLiteral("label")).toString(), itemLabel);
        const QString path = store->location();
        // The row that stores nothing may leave no file at all, and then there are no modes to
        // check.
        if (QFile::exists(path)) {
            QCOMPARE(fileMode(path), 0600);
            QCOMPARE(fileMode(QFileInfo(path).absolutePath()), 0700);
            // Secrets are not written out as plain text.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Every byte array contains the empty one, so without this condition the rows that
            // expect no token would fail.
            if (!token.isEmpty())
                QVERIFY(!file.readAll().contains(token.toUtf8()));
        }
    } else {
        const QStringList items = keyringItems(itemService, itemAccount);
        QCOMPARE(items.size(), itemCount);
        if (itemCount == 1) {
            QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), items.first(),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            get << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label");
            const QDBusMessage reply = QDBusConnection(keyringBus).call(get, QDBus::Block, 5000);
            // Properties.Get wraps its answer in a D-Bus variant, so the label is unwrapped from a
            // QDBusVariant before it is read as text.
            QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), itemLabel);
        }
    }
}

void SecretStoreTest::fileKeepsItsModes()
{
    const QString folder = m_dir.path() + QStringLiteral("/modes/Lumasong");
    QVERIFY(QDir().mkpath(folder));
    // Sets 0755 explicitly, so that the folder starts out open to others whatever the umask is.
    // The save then has to tighten an existing folder, not just create a new one properly.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
    const QString path = folder + QStringLiteral("/secrets.json");
    FileSecretStore store(path);
    store.savePlexToken(QStringLiteral("abc"));
    QCOMPARE(fileMode(folder), 0700);
    QCOMPARE(fileMode(path), 0600);
}

namespace {
// Runs the token command on input against store; returns the exit code and
// fills out and err.
int runTokenCommand(ItemSecretStore &store, QByteArray input, QString *out, QString *err)
{
    // QBuffer works on a byte array it does not own. The by-value parameter supplies one that
    // lives as long as the call and can be changed without touching the caller's data.
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    QTextStream outStream(out);
    QTextStream errStream(err);
    const int code = PlexTokenCommand::run(in, store, outStream, errStream);
    outStream.flush();
    errStream.flush();
    return code;
}

// Checks the outer shape only: a JSON object whose "items" is an array. That is enough to tell a
// whole file from one cut off in the middle of a write.
bool parsesAsItems(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() && doc.object().value(QStringLiteral("items")).isArray();
}
} // namespace

void SecretStoreTest::damagedFileIsKeptAsideAndReplaced()
{
    const QString path = m_dir.path() + QStringLiteral("/damaged/secrets.json");
    FileSecretStore store(path);
    // This save creates the folder, so that the loop can then write its damaged bytes straight to
    // the path.
    store.saveWiFiPassword(QStringLiteral("pw"), QStringLiteral("Home"));

    // Each damaged file reads as holding nothing and is left alone until the
    // next save, which keeps it under a name of its own and starts afresh.
    const QList<QByteArray> damage{"{ \"items\": [ {\"service\": \"com.veld", "[]", "", "{\"items\": {}}"};
    // Takes one store through four kinds of damage: JSON cut short, an array at the top, an empty
    // file, and "items" that is not an array. Counting starts at 1 because n is also the number in
    // the kept file's name, so the rounds leave .damaged-1 to .damaged-4 side by side.
    for (qsizetype n = 1; n <= damage.size(); ++n) {
        const QByteArray &bytes = damage.at(n - 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // Said once, where the app's messages go.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("The secrets file %1 is damaged and cannot be read. Saving a "
                                                       "secret again (the Plex token: lumasong --set-plex-token) keeps "
                                                       "it aside and starts a new one.")
                                            .arg(path)));
        // One warning is expected although three reads follow, and the test fails if it never
        // comes.
        QCOMPARE(store.loadPlexToken(), QString());
        QVERIFY(!store.readPlexToken());
        QVERIFY(!store.loadWiFiPassword(QStringLiteral("Home")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reading must not repair or move the file; its bytes are still exactly the damaged ones.
        QCOMPARE(file.readAll(), bytes);
        file.close();

        const QString token = QStringLiteral("new-%1").arg(n);
        QString out;
        QString err;
        QCOMPARE(runTokenCommand(store, token.toUtf8(), &out, &err), 0);
        const QString aside = path + QStringLiteral(".damaged-%1").arg(n);
        // The notice about the kept file goes to the error stream even though the command succeeds
        // with exit code 0; the normal confirmation stays on the output stream.
        QCOMPARE(err, QStringLiteral("The secrets file %1 was damaged and could not be read; it is kept as %2.\n")
                          .arg(path, aside));
        QCOMPARE(out, QStringLiteral("Plex token saved in %1.\n").arg(path));
        QCOMPARE(store.loadPlexToken(), token);
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        // The file kept aside may still hold secrets, so it needs the same private mode as the
        // live one.
        QCOMPARE(fileMode(aside), 0600);
    }
    // Each run of the command has already taken and printed its notice, so none is left over.
    QVERIFY(store.takeNotices().isEmpty());
}

void SecretStoreTest::fullDiskKeepsTheOldToken()
{
    // A file system of a few pages, mounted in a mount namespace of this
    // thread only, so the host never sees it.
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    // The order matters. The thread first gets a mount namespace of its own, and only then are its
    // mounts made private, all the way down from the root. Without the second step, a mount made
    // here could still spread to the host.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("no mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno))));
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QByteArray where = QFile::encodeName(mountPoint.path());
    // With pages of 4096 bytes, 64k comes to 16 pages, so a few writes fill it.
    if (mount("lumasong-test", where.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno))));
    // Declared after mountPoint and therefore run before it, so the file system is detached before
    // the temporary directory is removed. MNT_DETACH works even if something in it is still open.
    const auto unmount = qScopeGuard([&] { umount2(where.constData(), MNT_DETACH); });

    const QString path = mountPoint.path() + QStringLiteral("/Lumasong/secrets.json");
    FileSecretStore store(path);
    store.savePlexToken(QStringLiteral("old-token"));
    QCOMPARE(store.loadPlexToken(), QStringLiteral("old-token"));

    // Fill the disk, then give back two pages: room for a small file but not
    // for a long token.
    QFile filler(mountPoint.path() + QStringLiteral("/filler"));
    // Unbuffered, so that each write meets the file system directly and a full disk shows at once
    // as a short or failed write.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size()) {
    }
    // Gives back 2 x 4096 = 8192 bytes, below the 16384 that the check further down allows as the
    // most free room.
    QVERIFY(filler.resize(filler.size() - 2 * page.size()));
    filler.close();
    struct statvfs space {};
    QCOMPARE(statvfs(where.constData(), &space), 0);
    QVERIFY2(space.f_bavail * space.f_frsize < 16 * 1024, "the small file system has too much room left");

    // The longest token the command accepts, so the failure comes from the full disk and not from
    // the length check.
    const QByteArray longToken(PlexTokenCommand::maxTokenBytes, 'n');
    QString out;
    QString err;
    QCOMPARE(runTokenCommand(store, longToken, &out, &err), 1);
    QCOMPARE(err, QStringLiteral("Could not save the Plex token in %1.\n").arg(path));
    QCOMPARE(store.loadPlexToken(), QStringLiteral("old-token"));
    QVERIFY(parsesAsItems(path));
    // The failed save must not leave a partly written file beside the old one.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("secrets.json")});

    // With room again, the next save works.
    QVERIFY(QFile::remove(filler.fileName()));
    // The helper's streams append to these strings, so the earlier error text would still be
    // there.
    out.clear();
    err.clear();
    QCOMPARE(runTokenCommand(store, longToken, &out, &err), 0);
    QCOMPARE(err, QString());
    QCOMPARE(store.loadPlexToken(), QString::fromLatin1(longToken));
    QVERIFY(parsesAsItems(path));
}

namespace {
// A keyring backend whose reads all give the same outcome; it counts writes.
class ScriptedKeyring : public ItemSecretStore {
public:
    explicit ScriptedKeyring(SecretLookup read)
        : m_read(std::move(read))
    {
    }
    QString location() const override { return QStringLiteral("the keyring"); }
    SecretLookup readItem(const QString &, const QString &) override { return m_read; }
    bool writeItem(const QString &, const QString &, const QString &, const QByteArray &value) override
    {
        ++writes;
        // From here on reads return what was written, so the scripted outcome holds only until the
        // first write.
        m_read = SecretLookup::found(value);
        return true;
    }
    bool removeItem(const QString &, const QString &) override { return false; }

    int writes = 0;

private:
    SecretLookup m_read;
};
} // namespace

void SecretStoreTest::unansweringKeyringKeepsItsToken_data()
{
    // The enum travels as an int and is cast back in the test, which spares registering it as a
    // column type.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QString>("leftInFile");
    QTest::addRow("keyring holds no token") << int(SecretLookup::Outcome::Absent) << 1 << QString();
    QTest::addRow("keyring holds a token") << int(SecretLookup::Outcome::Found) << 0 << QStringLiteral("from-file");
    // No answer is not the same as no token. The keyring may hold one that a write would replace,
    // so nothing is written and the file keeps its copy.
    QTest::addRow("keyring did not answer") << int(SecretLookup::Outcome::Unknown) << 0 << QStringLiteral("from-file");
}

void SecretStoreTest::unansweringKeyringKeepsItsToken()
{
    QFETCH(int, outcome);
    QFETCH(int, writes);
    QFETCH(QString, leftInFile);

    const QString path = m_dir.path() + QStringLiteral("/moving/secrets.json");
    FileSecretStore(path).savePlexToken(QStringLiteral("from-file"));
    SecretLookup read{SecretLookup::Outcome(outcome), {}};
    // Only a lookup that found something carries a value. It differs from the file's token, as two
    // separately saved tokens would.
    if (read.outcome == SecretLookup::Outcome::Found)
        read.value = "in-keyring";
    ScriptedKeyring keyring(read);
    // Calls the moving step directly with the scripted backend, so these rows need neither a bus
    // nor a daemon.
    SecretStoreChooser::moveFileTokenToKeyring(keyring, path);
    QCOMPARE(keyring.writes, writes);
    QCOMPARE(FileSecretStore(path).loadPlexToken(), leftInFile);
    QFile::remove(path);
}

void SecretStoreTest::boundedCallNeverWaitsPastItsBound()
{
    // Work that ignores its cancellable, as a stuck library call can: the
    // caller goes on at once, and the work still finishes safely later.
    std::promise<void> release;
    // The work is captured by copy and a plain future can only be moved, hence the shared one.
    const std::shared_future<void> released = release.get_future().share();
    // Shared ownership, because the work goes on after run has returned and must not write to
    // locals of a finished call.
    const auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto result = std::make_shared<int>(0);
    // The bound is 50 while the work waits up to 60 seconds for a release that comes only after
    // the checks, so it cannot finish in time.
    const bool inTime = BoundedCall::run(50, [released, finished, result](_GCancellable *) {
        released.wait_for(std::chrono::seconds(60));
        *result = 42;
        *finished = true;
    });
    QVERIFY(!inTime);
    QVERIFY(!finished->load());
    release.set_value();
    // Waits for the late work to end. It sets finished last, after writing its result.
    QTRY_VERIFY(finished->load());

    // Work done in time hands its result over.
    const auto quick = std::make_shared<int>(0);
    // The bound is generous so that a slow machine does not turn this into a timeout.
    QVERIFY(BoundedCall::run(10000, [quick](_GCancellable *) { *quick = 7; }));
    QCOMPARE(*quick, 7);
}

void SecretStoreTest::tokenCommand_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("output");

    // Must be the same path that tokenCommand uses, since it appears in the expected output.
    const QString path = m_dir.path() + QStringLiteral("/command/secrets.json");
    // Blanks and line breaks around the token are dropped: " \t abc-DEF_123 \r\n\n" is stored as
    // "abc-DEF_123". Inside a token they lead to refusal, as later rows show.
    QTest::addRow("token with blanks and line breaks")
        << QByteArray(" \t abc-DEF_123 \r\n\n") << 0 << QStringLiteral("abc-DEF_123")
        << QStringLiteral("Plex token saved in %1.\n").arg(path);
    // Input with nothing in it exits with 2, while a token that is malformed or too long exits
    // with 1. In both cases the stored token stays.
    QTest::addRow("empty input is refused") << QByteArray("\n") << 2 << QStringLiteral("previous") << QString();
    QTest::addRow("no input at all is refused") << QByteArray() << 2 << QStringLiteral("previous") << QString();
    QTest::addRow("two words are refused") << QByteArray("abc def\n") << 1 << QStringLiteral("previous") << QString();
    QTest::addRow("two lines are refused") << QByteArray("abc\ndef\n") << 1 << QStringLiteral("previous") << QString();
    QTest::addRow("too long is refused") << QByteArray(PlexTokenCommand::maxTokenBytes + 1, 'a') << 1
                                         << QStringLiteral("previous") << QString();
}

void SecretStoreTest::tokenCommand()
{
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, stored);
    QFETCH(QString, output);

    FileSecretStore store(m_dir.path() + QStringLiteral("/command/secrets.json"));
    // Every row starts from a known token, so a refused input that still changed or removed it
    // would be noticed.
    store.savePlexToken(QStringLiteral("previous"));
    QString out;
    QString err;
    QCOMPARE(runTokenCommand(store, input, &out, &err), exitCode);
    QCOMPARE(store.loadPlexToken(), stored);
    QCOMPARE(out, output);
    // Errors and exit code go together: there is text on the error stream exactly when the code is
    // not 0.
    QCOMPARE(err.isEmpty(), exitCode == 0);
    // An error message must not repeat the input, which may be a real token. The refused word and
    // line rows both contain "abc", so an echo would be caught.
    QVERIFY(!err.contains(QStringLiteral("abc")));
}

void SecretStoreTest::tokenCommandRemoves()
{
    const QString path = m_dir.path() + QStringLiteral("/remove/secrets.json");
    FileSecretStore store(path);
    store.savePlexToken(QStringLiteral("previous"));
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // Called directly because the runTokenCommand helper covers only the saving path.
    QCOMPARE(PlexTokenCommand::remove(store, outStream, errStream), 0);
    outStream.flush();
    QCOMPARE(store.loadPlexToken(), QString());
    QCOMPARE(out, QStringLiteral("Plex token removed from %1.\n").arg(path));
    QVERIFY(err.isEmpty());
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
