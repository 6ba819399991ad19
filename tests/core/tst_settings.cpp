// The settings file: defaults, reading once, writing at once, one change
// signal per key, and a file that does not take a write.

#include "memorysecretstore.h"
#include "readonlyfolder.h"
#include "settings.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {
// Runs Settings against ini files in temporary folders, an in-memory secret store, and no store at
// all. A Fixture begins with no file and lets the setters create one, while a WrittenFile begins
// with hand-written lines and watches what Settings makes of them. Announcements listens to the
// signals Settings declares and reads the file inside the signal, which shows that storing comes
// before announcing. The _data slots supply rows to the test of the same name. In Fixture,
// fileName is built from dir and store from fileName, so the order of the members must stay.
struct Fixture {
    QTemporaryDir dir;
    // Nothing here creates the config folder, so the first successful write also shows that the
    // path is made on the way.
    QString fileName = dir.filePath(QStringLiteral("config/Lumasong.conf"));
    QSettings store{fileName, QSettings::IniFormat};
    MemorySecretStore secrets;

    // The text after "key=" in the file on disk, or none. (Another QSettings
    // would answer from the cache every QSettings of this process shares.)
    std::optional<QString> inFile(const QString &key) const
    {
        QFile file(fileName);
        // A missing file and a missing key both give none; a test that must tell them apart asks
        // QFile::exists().
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString prefix = key + QLatin1Char('=');
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // The "=" in the prefix keeps one key from matching a longer one:
            // "firmwareManifestURL=" does not match the line "firmwareManifestURL.oled=...". What
            // is returned is the raw ini text, with quotes and escapes left in.
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return std::nullopt;
    }
};
} // namespace

// Records every change signal of a Settings, and what the file held for one
// key at that moment.
class Announcements : public QObject {
    Q_OBJECT
public:
    Announcements(Settings &settings, std::function<std::optional<QString>()> fileValue)
        : m_fileValue(std::move(fileValue))
    {
        const QMetaObject *meta = settings.metaObject();
        // The slot is found by its text signature at run time. If hear() is renamed or gains a
        // parameter, this still compiles, but the lookup gives -1 and nothing gets connected.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("hear()"));
        // Starting at methodOffset() leaves out what QObject declares, such as destroyed and
        // objectNameChanged. The range also holds slots and invokable methods, hence the check for
        // the method type.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(&settings, meta->method(i), this, slot);
        }
    }
    QStringList names;
    // Each signal overwrites this, so it belongs to the last one heard. None means either that
    // nothing was heard or that the key was not in the file at that moment.
    std::optional<QString> fileWhenHeard;

public Q_SLOTS:
    // Takes no arguments so that signals of differing signatures can all connect to it. sender()
    // and senderSignalIndex() are valid only while a slot runs through a direct connection; here
    // both objects live in one thread, so this runs inside the emit, before the setter returns.
    void hear()
    {
        names.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()));
        fileWhenHeard = m_fileValue();
    }

private:
    std::function<std::optional<QString>()> m_fileValue;
};

class SettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLaunchDefaults_data();
    void firstLaunchDefaults();
    void eachKeyIsStoredAtOnceAndAnnounced_data();
    void eachKeyIsStoredAtOnceAndAnnounced();
    void plexTokenStaysOutOfTheFile();
    void plexTokenTheStoreRefusesIsReportedAndKept();
    void roonKeys();
    void firmwareAddressesAreReadAfresh();
    void updaterKeys();
    void enabledSourcesInDeclarationOrder();
    void allowedHostNamesAsWrittenByHand_data();
    void allowedHostNamesAsWrittenByHand();
    void writeTheFileDoesNotTakeIsReportedAndKept();
    void valuesThatCannotBeUsed_data();
    void valuesThatCannotBeUsed();
    void usualSpellingsAreTaken_data();
    void usualSpellingsAreTaken();
    void unknownKeysAreNamedOnce();
    void fileIsPrivate();
};

// The expected value of a property when nothing was ever stored. A new setting needs a row here
// and, if it goes to the file, a row with another value in the test of the setters.
void SettingsTest::firstLaunchDefaults_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    QTest::addRow("musicEnabled") << "musicEnabled" << QVariant(true);
    QTest::addRow("spotifyEnabled") << "spotifyEnabled" << QVariant(true);
    QTest::addRow("roonEnabled") << "roonEnabled" << QVariant(false);
    QTest::addRow("roonZone") << "roonZone" << QVariant(QString());
    QTest::addRow("roonCore") << "roonCore" << QVariant(QString());
    QTest::addRow("plexEnabled") << "plexEnabled" << QVariant(false);
    QTest::addRow("plexServer") << "plexServer" << QVariant(QString());
    QTest::addRow("plexPlayer") << "plexPlayer" << QVariant(QString());
    QTest::addRow("preferredSource") << "preferredSource" << QVariant(QStringLiteral("recent"));
    QTest::addRow("pausedTimeout") << "pausedTimeout" << QVariant(300);
    QTest::addRow("port") << "port" << QVariant(8765);
    QTest::addRow("plexToken") << "plexToken" << QVariant(QString());
    QTest::addRow("musicPlayer") << "musicPlayer" << QVariant(QString());
    QTest::addRow("updateFeedURL") << "updateFeedURL" << QVariant(QString());
    QTest::addRow("listenAddress") << "listenAddress" << QVariant(QString());
    QTest::addRow("controlEnabled") << "controlEnabled" << QVariant(true);
}

void SettingsTest::firstLaunchDefaults()
{
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    Fixture f;
    const Settings fromFile(&f.store, &f.secrets);
    // Without a store the defaults must come from the code itself, and they have to agree with
    // those of a Settings whose file does not exist.
    const Settings inMemory;
    QCOMPARE(fromFile.property(qPrintable(property)), expected);
    QCOMPARE(inMemory.property(qPrintable(property)), expected);
    QVERIFY(!QFile::exists(f.fileName)); // reading writes nothing
}

// Setting a key stores it before the change is announced, announces that key
// alone, and the next start reads it back with its type.
void SettingsTest::eachKeyIsStoredAtOnceAndAnnounced_data()
{
    // Each value differs from the default listed above, so a setter that does nothing cannot pass
    // by reading the default back. plexToken has no row because it goes to the secret store and
    // not to the file.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addRow("musicEnabled") << "musicEnabled" << QVariant(false);
    QTest::addRow("spotifyEnabled") << "spotifyEnabled" << QVariant(false);
    QTest::addRow("roonEnabled") << "roonEnabled" << QVariant(true);
    // inFile() decodes the raw line as UTF-8, so this row passes only if the umlaut is on disk as
    // itself and not as an ini escape.
    QTest::addRow("roonZone") << "roonZone" << QVariant(QStringLiteral("Küche"));
    QTest::addRow("roonCore") << "roonCore" << QVariant(QStringLiteral("10.0.0.2:9330"));
    QTest::addRow("plexEnabled") << "plexEnabled" << QVariant(true);
    QTest::addRow("plexServer") << "plexServer" << QVariant(QStringLiteral("plex.local"));
    QTest::addRow("plexPlayer") << "plexPlayer" << QVariant(QStringLiteral("Kitchen"));
    QTest::addRow("preferredSource") << "preferredSource" << QVariant(QStringLiteral("plex"));
    QTest::addRow("pausedTimeout") << "pausedTimeout" << QVariant(0);
    QTest::addRow("port") << "port" << QVariant(9000);
    QTest::addRow("musicPlayer") << "musicPlayer" << QVariant(QStringLiteral("rhythmbox"));
    QTest::addRow("updateFeedURL") << "updateFeedURL" << QVariant(QStringLiteral("http://127.0.0.1/feed.xml"));
    QTest::addRow("listenAddress") << "listenAddress" << QVariant(QStringLiteral("127.0.0.1"));
    QTest::addRow("controlEnabled") << "controlEnabled" << QVariant(false);
}

void SettingsTest::eachKeyIsStoredAtOnceAndAnnounced()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    Fixture f;
    Settings settings(&f.store, &f.secrets);
    // The lambda holds a reference to f, so f has to be declared first and outlive the listener.
    Announcements heard(settings, [&f, key] { return f.inFile(key); });
    // setProperty() returns false for a name that is not a declared property, which catches a
    // misspelt row.
    QVERIFY(settings.setProperty(qPrintable(key), value));
    QCOMPARE(heard.names, QStringList{key + QStringLiteral("Changed")});
    // toString() gives the same text as the ini file for these rows: false becomes "false", 9000
    // becomes "9000". A text with a comma, semicolon or equals sign would be quoted on disk and
    // fail here.
    QCOMPARE(heard.fileWhenHeard, std::optional<QString>(value.toString()));
    // A second Settings on the same QSettings plays the next start. That the value reached the
    // disk is shown by the comparison before this one.
    QCOMPARE(Settings(&f.store).property(qPrintable(key)), value);
    QVERIFY(settings.saveError().isEmpty());

    // Assigning the value it already has is stored and announced too: what
    // follows a change (a poll, a restart) is what the caller asked for.
    settings.setProperty(qPrintable(key), value);
    QCOMPARE(heard.names.size(), 2);
}

void SettingsTest::plexTokenStaysOutOfTheFile()
{
    Fixture f;
    // Saved before Settings exists, so the getter can have it only from the secret store.
    f.secrets.savePlexToken(QStringLiteral("secret-token"));
    Settings settings(&f.store, &f.secrets);
    QCOMPARE(settings.plexToken(), QStringLiteral("secret-token"));
    QSignalSpy changed(&settings, &Settings::plexTokenChanged);
    settings.setPlexToken(QStringLiteral("new-token"));
    settings.setPort(9000); // the file exists
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.secrets.loadPlexToken(), QStringLiteral("new-token"));
    QFile file(f.fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The search is case-sensitive and finds the token by its value: both "secret-token" and
    // "new-token" contain "token". The key name plexToken, with its capital T, would not match by
    // itself.
    QVERIFY(!file.readAll().contains("token"));
}

// A secret store that refuses the token (a full disk, a keyring that said
// no): the user hears of it and the token holds for the run.
void SettingsTest::plexTokenTheStoreRefusesIsReportedAndKept()
{
    struct RefusingSecretStore : MemorySecretStore {
        // Drops the text it is given, so the token read back at the end can come only from
        // Settings itself.
        bool savePlexToken(const QString &) override { return false; }
    } secrets;
    Fixture f;
    Settings settings(&f.store, &secrets);
    QSignalSpy failed(&settings, &Settings::saveFailed);
    settings.setPlexToken(QStringLiteral("new-token"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("Could not save the Plex token; it holds only until Lumasong quits"));
    QCOMPARE(settings.plexToken(), QStringLiteral("new-token"));
}

void SettingsTest::roonKeys()
{
    Fixture f;
    {
        const Settings fresh(&f.store);
        QVERIFY(!fresh.roonTokens());
        QVERIFY(!fresh.roonPairedCoreId());
    }
    // Only a dictionary of texts counts as tokens; a paired core of another form reads as "".
    for (const QVariant &bad : {QVariant(QStringLiteral("t")), QVariant(QVariantMap{{"a", QVariantList{1, 2}}})}) {
        // Written straight to the store, past the setter. The first form is a plain text; the
        // second is a dictionary whose value is a list of numbers instead of a text.
        f.store.setValue("roonTokens", bad);
        QVERIFY(!Settings(&f.store).roonTokens());
    }
    // QVariant turns a string list into a text only if it has exactly one element, so two elements
    // give an empty string. The key is present, which is why the result is "" and not none.
    f.store.setValue("roonPairedCoreId", QStringList{"a", "b"});
    QCOMPARE(Settings(&f.store).roonPairedCoreId(), std::optional<QString>(QString()));

    // The unusable values are still in the store at this point, so the setters also have to
    // replace them.
    Settings settings(&f.store);
    Announcements heard(settings, [&f] { return f.inFile("roonTokens"); });
    settings.setRoonTokens({{"core-1", "token-1"}, {"core-2", "token-2"}});
    // Only presence is checked, because a dictionary is not stored as plain text in an ini file.
    // The content is compared through the next Settings below.
    QVERIFY(heard.fileWhenHeard);
    settings.setRoonPairedCoreId(QStringLiteral("core-2"));
    QCOMPARE(heard.names, (QStringList{"roonTokensChanged", "roonPairedCoreIdChanged"}));
    QCOMPARE(f.inFile("roonPairedCoreId"), std::optional<QString>("core-2"));
    const Settings next(&f.store);
    QCOMPARE(next.roonTokens(), (std::optional<QMap<QString, QString>>({{"core-1", "token-1"}, {"core-2", "token-2"}})));
    QCOMPARE(next.roonPairedCoreId(), std::optional<QString>("core-2"));
}

// The manifest addresses are set by hand in the file, and taken in at the next look.
void SettingsTest::firmwareAddressesAreReadAfresh()
{
    Fixture f;
    Settings settings(&f.store);
    // Reading once before the file has an address matters: a getter that kept this first answer
    // would fail the comparisons after the edit by hand.
    QCOMPARE(settings.firmwareManifestURL(), QString());
    {
        // The inner scope destroys this QSettings, and its destructor writes pending changes to
        // disk. The differing ports in the addresses show which write a later read came from.
        QSettings byHand(f.fileName, QSettings::IniFormat);
        byHand.setValue("firmwareManifestURL", "http://127.0.0.1:1/latest.json");
        byHand.setValue("firmwareManifestURL.oled", "http://127.0.0.1:2/latest.json");
    }
    QCOMPARE(settings.firmwareManifestURL(), QStringLiteral("http://127.0.0.1:1/latest.json"));
    QCOMPARE(settings.oledFirmwareManifestURL(), QStringLiteral("http://127.0.0.1:2/latest.json"));

    Announcements heard(settings, [&f] { return f.inFile("firmwareManifestURL.oled"); });
    settings.setOledFirmwareManifestURL(QStringLiteral("http://127.0.0.1:3/latest.json"));
    QCOMPARE(heard.names, QStringList{"oledFirmwareManifestURLChanged"});
    QCOMPARE(heard.fileWhenHeard, std::optional<QString>("http://127.0.0.1:3/latest.json"));

    // With no store to look at again, the value just set has to be kept in the object.
    Settings memoryOnly;
    memoryOnly.setFirmwareManifestURL(QStringLiteral("http://127.0.0.1:4/latest.json"));
    QCOMPARE(memoryOnly.firmwareManifestURL(), QStringLiteral("http://127.0.0.1:4/latest.json"));
}

// Unset, the updater's flag is none (the build decides); the last check keeps its milliseconds.
void SettingsTest::updaterKeys()
{
    Fixture f;
    Settings settings(&f.store);
    // This tests for none and not for false: an optional holding false would fail here. The
    // comparison with optional(false) further down keeps the two apart in the other direction.
    QVERIFY(!settings.updateAutomaticChecks());
    QVERIFY(!settings.updateLastCheck());
    Announcements heard(settings, [&f] { return f.inFile("updateLastCheck"); });
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc());
    settings.setUpdateAutomaticChecks(false);
    // The same instant given at one hour ahead of UTC, 23:13:20.123+01:00. The file must hold it
    // as 22:13:20.123Z, so both the conversion to UTC and the milliseconds are checked.
    settings.setUpdateLastCheck(when.toOffsetFromUtc(3600));
    QCOMPARE(heard.names, (QStringList{"updateAutomaticChecksChanged", "updateLastCheckChanged"}));
    QCOMPARE(heard.fileWhenHeard, std::optional<QString>("2023-11-14T22:13:20.123Z"));
    const Settings next(&f.store);
    QCOMPARE(next.updateAutomaticChecks(), std::optional<bool>(false));
    // QDateTime compares instants whatever their offset, so only the text comparison above pins
    // down the form in the file.
    QCOMPARE(next.updateLastCheck(), std::optional<QDateTime>(when));
}

void SettingsTest::enabledSourcesInDeclarationOrder()
{
    Settings settings;
    QCOMPARE(settings.enabledSources(), (QList<SourceID>{SourceID::music, SourceID::spotify}));
    // Plex is switched on before Roon, yet Roon comes first in the expected list: the order does
    // not follow the calls.
    settings.setPlexEnabled(true);
    settings.setRoonEnabled(true);
    settings.setMusicEnabled(false);
    QCOMPARE(settings.enabledSources(), (QList<SourceID>{SourceID::spotify, SourceID::roon, SourceID::plex}));
    QVERIFY(!settings.isEnabled(SourceID::music));
}

// A settings folder that takes no files: each write says so once, in a line
// for the user, and the value holds for the run. Once the folder takes files
// again, the next write saves the earlier one with it.
void SettingsTest::writeTheFileDoesNotTakeIsReportedAndKept()
{
    Fixture f;
    Settings settings(&f.store, &f.secrets);
    // This write succeeds and creates the folder, so there is something to make read-only and a
    // port line that must survive the failed writes.
    settings.setPort(9000);
    QSignalSpy failed(&settings, &Settings::saveFailed);
    {
        // The scope is part of the test: writes after its closing brace are expected to succeed,
        // so this guard must be gone by then.
        ReadOnlyFolder readOnly(QFileInfo(f.fileName).path());
        // Permission bits do not hold back a process running as root, so the test is skipped where
        // the folder stays writable.
        if (!readOnly.isReadOnly())
            QSKIP(qPrintable(QStringLiteral("cannot make the settings folder read-only: ") + readOnly.failure()));
        settings.setRoonTokens({{"core-1", "token-1"}});
        QCOMPARE(failed.count(), 1);
        const QString message = failed.first().first().toString();
        QVERIFY2(message.startsWith(QStringLiteral("Could not save roonTokens to ") + f.fileName), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("settings file not writable")), qPrintable(message));
        // saveError() holds the bare reason, while the signal carries the whole line with key and
        // file name.
        QCOMPARE(settings.saveError(), QStringLiteral("settings file not writable"));
        QCOMPARE(settings.roonTokens(), (std::optional<QMap<QString, QString>>({{"core-1", "token-1"}})));
        settings.setMusicEnabled(false);
        QCOMPARE(failed.count(), 2);
        QVERIFY(!settings.musicEnabled());
        QCOMPARE(f.inFile("port"), std::optional<QString>("9000")); // what was saved before stays
        QVERIFY(!f.inFile("roonTokens"));
    }
    // One successful write clears the error, adds no failure to the two already counted, and
    // brings the waiting roonTokens and musicEnabled to disk with it.
    settings.setSpotifyEnabled(false);
    QCOMPARE(failed.count(), 2);
    QVERIFY(settings.saveError().isEmpty());
    QVERIFY(f.inFile("roonTokens"));
    QCOMPARE(f.inFile("musicEnabled"), std::optional<QString>("false"));
}

// The list is set by hand in the file: one name, several separated by commas,
// or nothing.
void SettingsTest::allowedHostNamesAsWrittenByHand_data()
{
    // The rows are raw lines, because the parsing of hand-written text is what is tested;
    // setValue() would write its own form.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("names");
    QTest::addRow("absent") << QByteArray() << QStringList();
    QTest::addRow("empty") << QByteArray("allowedHostNames=") << QStringList();
    // QSettings hands back a value without commas as a single text and one with commas as a list,
    // so both shapes must end up as a list of names.
    QTest::addRow("one") << QByteArray("allowedHostNames=music.home.arpa") << QStringList{"music.home.arpa"};
    // Splitting at the commas leaves an empty last piece and a blank before the second name;
    // neither may show up in the result.
    QTest::addRow("several") << QByteArray("allowedHostNames=music.home.arpa, den.local,")
                             << QStringList{"music.home.arpa", "den.local"};
}

void SettingsTest::allowedHostNamesAsWrittenByHand()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("Lumasong.conf"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\n" + line + "\n");
    // Closing flushes the lines to disk before QSettings reads the file. [General] is the section
    // where QSettings looks for keys without a group.
    file.close();
    QSettings store(fileName, QSettings::IniFormat);
    QCOMPARE(Settings(&store).allowedHostNames(), names);
}

namespace {
// A settings file with these lines under [General], and a fresh store on it.
struct WrittenFile {
    QTemporaryDir dir;
    QString fileName = dir.filePath(QStringLiteral("Lumasong.conf"));
    // A pointer, because members are constructed before the constructor body runs and the
    // QSettings must be opened only after the body has written the file.
    std::unique_ptr<QSettings> store;

    explicit WrittenFile(const QByteArray &lines)
    {
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly))
            file.write("[General]\n" + lines + "\n");
        file.close();
        store = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
    }
};

// The file's mode bits, as ls shows them in octal.
int mode(const QString &path)
{
    struct stat info {};
    // The mask drops the file type bits: 0100600 becomes 0600. If stat fails, -1 matches no mode,
    // so a missing file fails the comparison.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
} // namespace

// Each value that does not parse or lies outside its range is named once,
// with the file and the default used in its place; the default holds.
void SettingsTest::valuesThatCannotBeUsed_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("used");
    QTest::addColumn<QString>("warning"); // %1: the file

    QTest::addRow("port abc") << QByteArray("port=abc") << "port" << QVariant(8765)
                              << "port=\"abc\" in %1 is not a port number from 1 to 65535; using 8765 instead";
    QTest::addRow("port 0") << QByteArray("port=0") << "port" << QVariant(8765)
                            << "port=\"0\" in %1 is not a port number from 1 to 65535; using 8765 instead";
    QTest::addRow("port -1") << QByteArray("port=-1") << "port" << QVariant(8765)
                             << "port=\"-1\" in %1 is not a port number from 1 to 65535; using 8765 instead";
    QTest::addRow("port 99999") << QByteArray("port=99999") << "port" << QVariant(8765)
                                << "port=\"99999\" in %1 is not a port number from 1 to 65535; using 8765 instead";
    // A fraction must be refused as a whole and not cut down to port 80.
    QTest::addRow("port 80.5") << QByteArray("port=80.5") << "port" << QVariant(8765)
                               << "port=\"80.5\" in %1 is not a port number from 1 to 65535; using 8765 instead";
    QTest::addRow("roonEnabled maybe") << QByteArray("roonEnabled=maybe") << "roonEnabled" << QVariant(false)
                                       << "roonEnabled=\"maybe\" in %1 is not true or false; using false instead";
    // An empty value counts as unusable and not as false, so the default true holds.
    QTest::addRow("musicEnabled empty") << QByteArray("musicEnabled=") << "musicEnabled" << QVariant(true)
                                        << "musicEnabled=\"\" in %1 is not true or false; using true instead";
    // Of the numbers only 0 and 1 are taken for a flag; another non-zero number does not mean
    // true.
    QTest::addRow("plexEnabled 2") << QByteArray("plexEnabled=2") << "plexEnabled" << QVariant(false)
                                   << "plexEnabled=\"2\" in %1 is not true or false; using false instead";
    QTest::addRow("spotifyEnabled nein") << QByteArray("spotifyEnabled=nein") << "spotifyEnabled" << QVariant(true)
                                         << "spotifyEnabled=\"nein\" in %1 is not true or false; using true instead";
    QTest::addRow("pausedTimeout five") << QByteArray("pausedTimeout=five") << "pausedTimeout" << QVariant(300)
                                        << "pausedTimeout=\"five\" in %1 is not a whole number of seconds; using 300 instead";
    QTest::addRow("preferredSource tidal") << QByteArray("preferredSource=tidal") << "preferredSource"
                                           << QVariant(QStringLiteral("recent"))
                                           << "preferredSource=\"tidal\" in %1 is not recent, music, spotify, roon or "
                                              "plex; using recent instead";
}

void SettingsTest::valuesThatCannotBeUsed()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, property);
    QFETCH(QVariant, used);
    QFETCH(QString, warning);

    WrittenFile file(line);
    // An expected message that never comes fails the test, and each call covers one occurrence.
    // Together with failOnWarning() this means exactly one warning. Both must be set up before the
    // Settings is constructed, since it may warn from then on.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning.arg(file.fileName)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const Settings settings(file.store.get());
    QCOMPARE(settings.property(qPrintable(property)), used);
}

void SettingsTest::usualSpellingsAreTaken_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("on");

    // Three keys share each spelling because their defaults differ: false for roonEnabled, true
    // for controlEnabled, none for updateAutomaticChecks. Whichever way the spelling points, some
    // key has to leave its default, so a spelling that is ignored is noticed.
    for (const char *yes : {"true", "TRUE", "1", "yes", "Yes", "on", " on "})
        QTest::addRow("%s", yes) << QByteArray("roonEnabled=") + yes + "\nupdateAutomaticChecks=" + yes
                                        + "\ncontrolEnabled=" + yes << true;
    for (const char *no : {"false", "False", "0", "no", "off"})
        QTest::addRow("%s", no) << QByteArray("roonEnabled=") + no + "\nupdateAutomaticChecks=" + no
                                      + "\ncontrolEnabled=" + no << false;
}

void SettingsTest::usualSpellingsAreTaken()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, on);

    // These further values are valid and must pass without a warning. -1 is refused for port but
    // accepted for pausedTimeout.
    WrittenFile file(lines + "\nport=9000\npausedTimeout=-1\npreferredSource=plex");
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const Settings settings(file.store.get());
    QCOMPARE(settings.roonEnabled(), on);
    QCOMPARE(settings.controlEnabled(), on); // "off" turns control off
    QCOMPARE(settings.updateAutomaticChecks(), std::optional<bool>(on));
    QCOMPARE(settings.port(), 9000);
    QCOMPARE(settings.pausedTimeout(), -1); // 0 or less: never
    QCOMPARE(settings.preferredSource(), QStringLiteral("plex"));
}

void SettingsTest::unknownKeysAreNamedOnce()
{
    // Mixes unknown and known keys: the dot in firmwareManifestURL.oled must not make it unknown,
    // and a key of another section is reported with the section in front, as Other/key.
    WrittenFile file("portt=9000\nroonEnabled=true\nfirmwareManifestURL.oled=http://127.0.0.1/x.json\n"
                     "[Other]\nkey=1");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("portt in %1 is not a setting Lumasong knows; it is "
                                                                 "ignored").arg(file.fileName)));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Other/key in %1 is not a setting Lumasong knows; it "
                                                                 "is ignored").arg(file.fileName)));
    // Stays in force until the test function ends, so it also covers the write at the end.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Settings settings(file.store.get());
    QVERIFY(settings.roonEnabled());
    settings.setPort(9001); // writing says nothing more
}

// The file holds the Roon Core's token: whatever the umask, only its owner
// reads it once Lumasong wrote it, and a file made by hand is tightened at start.
void SettingsTest::fileIsPrivate()
{
    const int owner = 0600;
    {
        Fixture f;
        Settings settings(&f.store);
        // Shows that the file is created by the setter below, so its mode comes from that write
        // and not from the fixture.
        QVERIFY(!QFile::exists(f.fileName));
        settings.setRoonTokens({{"core-1", "token-1"}});
        QCOMPARE(mode(f.fileName), owner);
        settings.setPort(9000); // a rewrite keeps the mode
        QCOMPARE(mode(f.fileName), owner);
    }
    {
        WrittenFile file("roonTokens=@Variant(\\0\\0\\0\\b\\0\\0\\0\\0)");
        // Begins at 0644. No setter is called afterwards, so constructing Settings alone has to
        // bring the mode to 0600.
        QFile::setPermissions(file.fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ReadOther);
        const Settings settings(file.store.get());
        QCOMPARE(mode(file.fileName), owner);
    }
    {
        // A file made read-only stays so; it only loses the others' rights.
        WrittenFile file("port=9000");
        // Begins at 0444 and must end at 0400: the rights of others are taken away, but the owner
        // is not given the right to write.
        QFile::setPermissions(file.fileName, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const Settings settings(file.store.get());
        QCOMPARE(mode(file.fileName), 0400);
        QFile::setPermissions(file.fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Runs on a QCoreApplication, so no display is needed. The moc file has to be included after it
// because classes with Q_OBJECT are defined in this .cpp.
QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
