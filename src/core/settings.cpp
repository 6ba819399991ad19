/*
 * Loads the settings from a QSettings store into members once, replaces values it cannot use, and
 * from then on answers mostly from memory. Most setters go through assign, which updates the
 * member, writes the key and then emits the change signal. The two firmware manifest URLs have no
 * member and go through the store on each call, while the Plex token goes to the SecretStore. The
 * set behind keysRead ties loading to checking: the constructor has to read its keys before
 * checkStoredValues looks for unknown ones.
 */
#include "settings.h"

#include "logcategories.h"
#include "secretstore.h"
#include "textrules.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>
#include <QSet>
#include <QSettings>
#include <algorithm>

namespace {

// Every key of the settings file, with its default. Keys without one are
// either set or absent.
template <typename T>
struct Key {
    QString name;
    // Used when the key is absent, and again by checkStoredValues when the stored value is
    // unusable.
    T fallback;
};

namespace Keys {
const Key<bool> musicEnabled{QStringLiteral("musicEnabled"), true};
const Key<bool> spotifyEnabled{QStringLiteral("spotifyEnabled"), true};
const Key<bool> roonEnabled{QStringLiteral("roonEnabled"), false};
const Key<QString> roonZone{QStringLiteral("roonZone"), QString()};
const Key<QString> roonCore{QStringLiteral("roonCore"), QString()};
const Key<bool> plexEnabled{QStringLiteral("plexEnabled"), false};
const Key<QString> plexServer{QStringLiteral("plexServer"), QString()};
const Key<QString> plexPlayer{QStringLiteral("plexPlayer"), QString()};
const Key<QString> preferredSource{QStringLiteral("preferredSource"), QStringLiteral("recent")};
const Key<int> pausedTimeout{QStringLiteral("pausedTimeout"), 300};
const Key<int> port{QStringLiteral("port"), 8765};
const Key<QString> listenAddress{QStringLiteral("listenAddress"), QString()};
const Key<bool> controlEnabled{QStringLiteral("controlEnabled"), true};
const Key<QStringList> allowedHostNames{QStringLiteral("allowedHostNames"), QStringList()};
const Key<QString> musicPlayer{QStringLiteral("musicPlayer"), QString()};
const Key<QString> updateFeedURL{QStringLiteral("updateFeedURL"), QString()};
// These keys are plain names, so they pick the read overload that returns a QVariant, where an
// invalid one means the key was never set.
const QString roonTokens = QStringLiteral("roonTokens");
const QString roonPairedCoreId = QStringLiteral("roonPairedCoreId");
const QString firmwareManifestURL = QStringLiteral("firmwareManifestURL");
const QString oledFirmwareManifestURL = QStringLiteral("firmwareManifestURL.oled");
const QString updateAutomaticChecks = QStringLiteral("updateAutomaticChecks");
const QString updateLastCheck = QStringLiteral("updateLastCheck");
} // namespace Keys

// Declared ahead because convert<bool> below calls it before its definition.
std::optional<bool> parseBool(const QVariant &value);

// Has no general body, so a Key of a new type needs its own specialization before it links.
template <typename T>
T convert(const QVariant &value);
// Every switch reads the usual spellings (off is off); what is none of them
// is warned about and replaced in checkStoredValues.
template <>
bool convert<bool>(const QVariant &value)
{
    // parseBool has to come first: QVariant::toBool takes any text but "", "0" and "false" as
    // true, so "off" alone would switch a source on.
    return parseBool(value).value_or(value.toBool());
}
template <>
int convert<int>(const QVariant &value)
{
    // Text that is no number gives 0 here; checkStoredValues looks at the stored text again and
    // puts the default in.
    return value.toInt();
}
template <>
QString convert<QString>(const QVariant &value)
{
    return value.toString();
}
template <>
QStringList convert<QStringList>(const QVariant &value)
{
    // One name reads as text, several (comma-separated in the file) as a list.
    QStringList names;
    // An absent value gives an empty list, and blank items are dropped: "a, ,b" ends up as a and
    // b.
    const QStringList items = value.toStringList();
    for (const QString &item : items) {
        if (!item.trimmed().isEmpty())
            names.append(item.trimmed());
    }
    return names;
}

// Every key read at start; what else the file holds is unknown to this build.
QSet<QString> &keysRead()
{
    // Built on first use and shared by every Settings in the process; names are added but not
    // removed.
    static QSet<QString> keys;
    return keys;
}

template <typename T>
T read(QSettings *store, const Key<T> &key)
{
    keysRead().insert(key.name);
    // The default travels through convert like a stored value when the key is absent; without a
    // store it is returned directly.
    return store ? convert<T>(store->value(key.name, QVariant::fromValue(key.fallback))) : key.fallback;
}

QVariant read(QSettings *store, const QString &key)
{
    keysRead().insert(key);
    return store ? store->value(key) : QVariant();
}

// The usual spellings of a boolean in a text file; none for anything else.
std::optional<bool> parseBool(const QVariant &value)
{
    // A value set during this run can still be a real bool in the store's cache, while one read
    // from a text file is a string.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    // The first entry spells out std::pair so that the element type can be deduced for the bare
    // braces after it. " Off " becomes "off" and matches the last pair, giving false.
    for (const auto &[yes, no] : {std::pair{"true", "false"}, {"1", "0"}, {"yes", "no"}, {"on", "off"}}) {
        if (text == QLatin1String(yes))
            return true;
        if (text == QLatin1String(no))
            return false;
    }
    return std::nullopt;
}

// Goes through text so that a failed conversion shows: "12.5", "abc" and a number too large for
// int all give none, where a plain toInt would give a number or 0.
std::optional<int> parseInt(const QVariant &value)
{
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// How a value reads in a warning: as the file has it, within reason.
QString shown(const QVariant &value)
{
    // The cut comes before the text is made printable, so at most 80 characters and the ellipsis
    // are passed on.
    QString text = value.toString();
    if (text.size() > 80)
        text = text.left(80) + QStringLiteral("…");
    return QLatin1Char('"') + TextRules::printable(text) + QLatin1Char('"');
}

// A settings file may hold the Roon Core's token: only its owner may read it.
// Group and others lose every right; the owner's stay (a read-only file stays so).
void keepPrivate(const QString &fileName)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // (The "User" flags say what this process may do, which is not the file's mode.)
    const QFileDevice::Permissions mode = QFile::permissions(fileName);
    // Touches the file only if group or others hold a right: mode 0644 becomes 0600, 0640 becomes
    // 0600 and 0400 is left as it is. A missing file has no permissions and is skipped.
    if (mode & others)
        QFile::setPermissions(fileName, mode & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// This pair of overloads lets assign take a bare name as well as a Key with a default.
const QString &keyName(const QString &key)
{
    return key;
}
template <typename T>
const QString &keyName(const Key<T> &key)
{
    return key.name;
}

} // namespace

// Both pointers are used by later calls, so store and secrets must outlive this object; either may
// be null. A new setting has to be read in this list, or be named in readLater in
// checkStoredValues, or its key is reported as unknown. With PlexTokenRead::ByOwner the token
// starts empty until it is handed over.
Settings::Settings(QSettings *store, SecretStore *secrets, QObject *parent, PlexTokenRead tokenRead)
    : QObject(parent)
    , m_store(store)
    , m_secrets(secrets)
    , m_musicEnabled(read(store, Keys::musicEnabled))
    , m_spotifyEnabled(read(store, Keys::spotifyEnabled))
    , m_roonEnabled(read(store, Keys::roonEnabled))
    , m_roonZone(read(store, Keys::roonZone))
    , m_roonCore(read(store, Keys::roonCore))
    , m_plexEnabled(read(store, Keys::plexEnabled))
    , m_plexServer(read(store, Keys::plexServer))
    , m_plexPlayer(read(store, Keys::plexPlayer))
    , m_preferredSource(read(store, Keys::preferredSource))
    , m_pausedTimeout(read(store, Keys::pausedTimeout))
    , m_port(read(store, Keys::port))
    , m_listenAddress(read(store, Keys::listenAddress).trimmed())
    , m_controlEnabled(read(store, Keys::controlEnabled))
    , m_allowedHostNames(read(store, Keys::allowedHostNames))
    , m_plexToken(secrets && tokenRead == PlexTokenRead::AtOnce ? secrets->loadPlexToken() : QString())
    , m_musicPlayer(read(store, Keys::musicPlayer))
    , m_updateFeedURL(read(store, Keys::updateFeedURL))
    , m_roonTokens(read(store, Keys::roonTokens))
    , m_roonPairedCoreId(read(store, Keys::roonPairedCoreId))
    , m_updateAutomaticChecks(read(store, Keys::updateAutomaticChecks))
    , m_updateLastCheck(read(store, Keys::updateLastCheck))
{
    if (m_store) {
        // Done at start too, so that a file with wider rights is closed off even in a run that
        // changes nothing.
        keepPrivate(m_store->fileName());
        checkStoredValues();
    }
}

void Settings::checkStoredValues()
{
    // All five texts go into one arg call, which fills the placeholders in a single pass; a "%2"
    // inside a stored value is therefore left alone. The quotes come from shown, hence noquote.
    const auto warn = [this](const QString &key, const QVariant &value, const QString &problem, const QString &instead) {
        qCWarning(lumasongSettings).noquote() << QStringLiteral("%1=%2 in %3 %4; using %5 instead")
                                                      .arg(key, shown(value), m_store->fileName(), problem, instead);
    };
    const auto checkBool = [this, &warn](const Key<bool> &key, bool &member) {
        // Asks the store again because the member no longer tells what the file held:
        // roonEnabled=maybe was loaded as true by convert and goes back to false here.
        const QVariant value = m_store->value(key.name);
        if (!value.isValid())
            return;
        if (const std::optional<bool> on = parseBool(value)) {
            member = *on;
            return;
        }
        // Only the member is corrected. The file keeps its text, so the warning returns at each
        // start until the setting is changed.
        member = key.fallback;
        warn(key.name, value, QStringLiteral("is not true or false"),
             key.fallback ? QStringLiteral("true") : QStringLiteral("false"));
    };
    checkBool(Keys::musicEnabled, m_musicEnabled);
    checkBool(Keys::spotifyEnabled, m_spotifyEnabled);
    checkBool(Keys::roonEnabled, m_roonEnabled);
    checkBool(Keys::plexEnabled, m_plexEnabled);
    checkBool(Keys::controlEnabled, m_controlEnabled);
    if (m_updateAutomaticChecks.isValid()) {
        if (const auto on = parseBool(m_updateAutomaticChecks)) {
            // Swaps the stored text for a real bool, because updateAutomaticChecks() calls toBool
            // on it and would read the text "off" as true.
            m_updateAutomaticChecks = *on;
        } else {
            warn(Keys::updateAutomaticChecks, m_updateAutomaticChecks, QStringLiteral("is not true or false"),
                 QStringLiteral("the default"));
            m_updateAutomaticChecks = QVariant();
        }
    }

    const QVariant port = m_store->value(Keys::port.name);
    if (port.isValid()) {
        const std::optional<int> number = parseInt(port);
        // The test for a missing number has to stand first, as the range tests dereference it. A
        // stored 70000 or 0 gives 8765.
        if (!number || *number < 1 || *number > 65535) {
            m_port = Keys::port.fallback;
            warn(Keys::port.name, port, QStringLiteral("is not a port number from 1 to 65535"),
                 QString::number(Keys::port.fallback));
        }
    }
    // 0 or less turns the paused time-out off.
    const QVariant pausedTimeout = m_store->value(Keys::pausedTimeout.name);
    // Negative numbers pass, since only the form is checked. Without the replacement, "5 min"
    // would stay at the 0 that toInt made of it and switch the time-out off instead of giving 300.
    if (pausedTimeout.isValid() && !parseInt(pausedTimeout)) {
        m_pausedTimeout = Keys::pausedTimeout.fallback;
        warn(Keys::pausedTimeout.name, pausedTimeout, QStringLiteral("is not a whole number of seconds"),
             QString::number(Keys::pausedTimeout.fallback));
    }
    const QVariant preferred = m_store->value(Keys::preferredSource.name);
    // "recent" is a valid choice but not a source, so it is compared apart from the source names.
    // The match is case-sensitive: "Roon" falls back to "recent".
    if (preferred.isValid() && preferred.toString() != Keys::preferredSource.fallback
        && !Sources::fromRawValue(preferred.toString())) {
        m_preferredSource = Keys::preferredSource.fallback;
        warn(Keys::preferredSource.name, preferred, QStringLiteral("is not recent, music, spotify, roon or plex"),
             Keys::preferredSource.fallback);
    }
    // The tokens themselves are never shown.
    if (m_roonTokens.isValid() && !roonTokens()) {
        qCWarning(lumasongSettings).noquote()
            << QStringLiteral("roonTokens in %1 is not a list of tokens by Roon Core; using none (Roon asks for "
                              "approval again)")
                   .arg(m_store->fileName());
        m_roonTokens = QVariant();
    }
    // updateLastCheck() does the parsing, so this check and later reads agree on what counts as a
    // time.
    if (m_updateLastCheck.isValid() && !updateLastCheck()) {
        warn(Keys::updateLastCheck, m_updateLastCheck, QStringLiteral("is not a time"), QStringLiteral("none"));
        m_updateLastCheck = QVariant();
    }

    // Read later, afresh.
    const QStringList readLater{Keys::firmwareManifestURL, Keys::oledFirmwareManifestURL};
    // Runs last, when the constructor has recorded its keys. The two names in readLater do not
    // pass through read and would otherwise be reported.
    for (const QString &key : m_store->allKeys()) {
        if (!keysRead().contains(key) && !readLater.contains(key))
            qCWarning(lumasongSettings).noquote()
                << QStringLiteral("%1 in %2 is not a setting Lumasong knows; it is ignored")
                       .arg(TextRules::printable(key), m_store->fileName());
    }
}

quint16 Settings::feedPort() const
{
    // Clamped before the cast because setPort takes any int: 70000 gives 65535, where the bare
    // cast would wrap to 4464, and -5 gives 0.
    return quint16(std::clamp(m_port, 0, 65535));
}

std::optional<QMap<QString, QString>> Settings::roonTokens() const
{
    // An absent value has another type and ends here too; an empty map passes and gives an empty
    // result, which is not the same as none.
    if (m_roonTokens.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QMap<QString, QString> tokens;
    const QVariantMap map = m_roonTokens.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One entry that is not text rejects the whole map, so callers do not get a partial set of
        // tokens.
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        tokens.insert(it.key(), it.value().toString());
    }
    return tokens;
}

std::optional<QString> Settings::roonPairedCoreId() const
{
    if (!m_roonPairedCoreId.isValid())
        return std::nullopt;
    return m_roonPairedCoreId.typeId() == QMetaType::QString ? m_roonPairedCoreId.toString() : QString();
}

std::optional<bool> Settings::updateAutomaticChecks() const
{
    // toBool is enough here because checkStoredValues and the setter leave either a real bool or
    // an invalid QVariant.
    return m_updateAutomaticChecks.isValid() ? std::optional<bool>(m_updateAutomaticChecks.toBool()) : std::nullopt;
}

std::optional<QDateTime> Settings::updateLastCheck() const
{
    // An absent value turns into empty text, which does not parse and so gives none.
    const QDateTime when = QDateTime::fromString(m_updateLastCheck.toString(), Qt::ISODateWithMs);
    return when.isValid() ? std::optional<QDateTime>(when) : std::nullopt;
}

QString Settings::firmwareManifestURL() const
{
    return readAfresh(Keys::firmwareManifestURL).toString();
}

QString Settings::oledFirmwareManifestURL() const
{
    return readAfresh(Keys::oledFirmwareManifestURL).toString();
}

QVariant Settings::readAfresh(const QString &key) const
{
    // A key not set in this run gives an invalid QVariant, which the callers turn into an empty
    // string.
    if (!m_store)
        return m_withoutStore.value(key);
    // Takes in edits made to the file since the last look.
    m_store->sync();
    return m_store->value(key);
}

void Settings::writeAfresh(const QString &key, const QString &value)
{
    // Kept in memory only when there is no store; write below then returns at once, and readAfresh
    // finds the value here.
    if (!m_store)
        m_withoutStore.insert(key, value);
    write(key, value);
}

bool Settings::isEnabled(SourceID source) const
{
    // Has no default label, so a compiler can warn when a new source is missing; the return after
    // it covers values outside the enum.
    switch (source) {
    case SourceID::music: return m_musicEnabled;
    case SourceID::spotify: return m_spotifyEnabled;
    case SourceID::roon: return m_roonEnabled;
    case SourceID::plex: return m_plexEnabled;
    }
    return false;
}

QList<SourceID> Settings::enabledSources() const
{
    // The order is that of Sources::all().
    QList<SourceID> list;
    for (SourceID id : Sources::all()) {
        if (isEnabled(id))
            list.append(id);
    }
    return list;
}

// Every assignment is written and announced, also one that keeps the value:
// what follows a change (a poll, a restart) is what the caller asked for.
template <typename T, typename K>
void Settings::assign(T &member, const K &key, const T &value, void (Settings::*changed)())
{
    // The member comes first so that slots on either signal read the new value. The write follows,
    // so saveFailed, if any, is emitted before the change signal.
    member = value;
    write(keyName(key), QVariant::fromValue(value));
    Q_EMIT(this->*changed)();
}

void Settings::write(const QString &key, const QVariant &value)
{
    // Without a store the value lives in the member alone, which does not count as a failed save.
    if (!m_store)
        return;
    // QSettings keeps the first error it met for good; a writer of its own
    // tells whether this write reached the file. It shares the store's cache,
    // so the store sees the value either way, and a later write that succeeds
    // saves this one too.
    // Made private before the first write: the writer replaces the file
    // with a copy that keeps the old one's mode.
    const QString fileName = m_store->fileName();
    // The result of this step is not checked; the writer's status below decides what is reported.
    // NewOnly makes the open fail, rather than truncate, if the file has appeared since the test.
    if (!QFile::exists(fileName)) {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile create(fileName);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            create.close();
    }
    // Covers a file that was already there with wider rights, before the new value goes into it.
    keepPrivate(fileName);
    QSettings writer(fileName, m_store->format());
    writer.setValue(key, value);
    // Forces the write now, since status() would otherwise be asked before anything had reached
    // the disk.
    writer.sync();
    keepPrivate(fileName);
    switch (writer.status()) {
    case QSettings::NoError:
        // Also clears the error of an earlier failed write, whose value went out with this one.
        m_saveError.clear();
        return;
    case QSettings::AccessError:
        m_saveError = QStringLiteral("settings file not writable");
        break;
    case QSettings::FormatError:
        m_saveError = QStringLiteral("settings file not readable");
        break;
    }
    // m_saveError is set before the signal, so a slot can already read it through saveError().
    Q_EMIT saveFailed(QStringLiteral("Could not save %1 to %2 (%3); it holds only until Lumasong quits")
                          .arg(key, m_store->fileName(), m_saveError));
}

void Settings::setMusicEnabled(bool on)
{
    assign(m_musicEnabled, Keys::musicEnabled, on, &Settings::musicEnabledChanged);
}

void Settings::setSpotifyEnabled(bool on)
{
    assign(m_spotifyEnabled, Keys::spotifyEnabled, on, &Settings::spotifyEnabledChanged);
}

void Settings::setRoonEnabled(bool on)
{
    assign(m_roonEnabled, Keys::roonEnabled, on, &Settings::roonEnabledChanged);
}

void Settings::setRoonZone(const QString &zone)
{
    assign(m_roonZone, Keys::roonZone, zone, &Settings::roonZoneChanged);
}

void Settings::setRoonCore(const QString &core)
{
    assign(m_roonCore, Keys::roonCore, core, &Settings::roonCoreChanged);
}

void Settings::setPlexEnabled(bool on)
{
    assign(m_plexEnabled, Keys::plexEnabled, on, &Settings::plexEnabledChanged);
}

void Settings::setPlexServer(const QString &server)
{
    assign(m_plexServer, Keys::plexServer, server, &Settings::plexServerChanged);
}

void Settings::setPlexPlayer(const QString &player)
{
    assign(m_plexPlayer, Keys::plexPlayer, player, &Settings::plexPlayerChanged);
}

void Settings::setPreferredSource(const QString &source)
{
    assign(m_preferredSource, Keys::preferredSource, source, &Settings::preferredSourceChanged);
}

void Settings::setPausedTimeout(int seconds)
{
    assign(m_pausedTimeout, Keys::pausedTimeout, seconds, &Settings::pausedTimeoutChanged);
}

void Settings::setPort(int port)
{
    // The number is stored as given; feedPort() brings it into range for a listener.
    assign(m_port, Keys::port, port, &Settings::portChanged);
}

void Settings::setListenAddress(const QString &address)
{
    // Trimmed as in the constructor, so the value is the same now and after a restart.
    assign(m_listenAddress, Keys::listenAddress, address.trimmed(), &Settings::listenAddressChanged);
}

void Settings::setControlEnabled(bool on)
{
    assign(m_controlEnabled, Keys::controlEnabled, on, &Settings::controlEnabledChanged);
}

void Settings::setAllowedHostNames(const QStringList &names)
{
    assign(m_allowedHostNames, Keys::allowedHostNames, names, &Settings::allowedHostNamesChanged);
}

void Settings::setMusicPlayer(const QString &player)
{
    assign(m_musicPlayer, Keys::musicPlayer, player, &Settings::musicPlayerChanged);
}

void Settings::setUpdateFeedURL(const QString &url)
{
    assign(m_updateFeedURL, Keys::updateFeedURL, url, &Settings::updateFeedURLChanged);
}

void Settings::setPlexToken(const QString &token)
{
    m_plexToken = token;
    // From here on takeStoredPlexToken ignores what the secret store held at start.
    m_plexTokenSetThisRun = true;
    // The token holds for this run either way; a store that did not take it
    // is reported like a settings write that failed.
    if (m_secrets && !m_secrets->savePlexToken(token))
        Q_EMIT saveFailed(QStringLiteral("Could not save the Plex token; it holds only until Lumasong quits"));
    Q_EMIT plexTokenChanged();
}

void Settings::holdPlexToken(const QString &token)
{
    // Set before the comparison: even an unchanged token counts as set in this run, and a late
    // read of the stored one must not replace it.
    m_plexTokenSetThisRun = true;
    if (token == m_plexToken)
        return;
    m_plexToken = token;
    Q_EMIT plexTokenChanged();
}

void Settings::takeStoredPlexToken(const QString &token)
{
    // If the user sets token B while the owner is still reading A, A arrives late and is dropped
    // here. The flag is not set by this method, so a stored token can still be replaced by any of
    // the three.
    if (m_plexTokenSetThisRun || token == m_plexToken)
        return;
    m_plexToken = token;
    Q_EMIT plexTokenChanged();
}

void Settings::setRoonTokens(const QMap<QString, QString> &tokens)
{
    QVariantMap map;
    for (auto it = tokens.cbegin(); it != tokens.cend(); ++it)
        map.insert(it.key(), it.value());
    // Wrapped in a QVariant because assign deduces a single type from the member and the value,
    // and m_roonTokens is a QVariant.
    assign(m_roonTokens, Keys::roonTokens, QVariant(map), &Settings::roonTokensChanged);
}

void Settings::setRoonPairedCoreId(const QString &coreId)
{
    assign(m_roonPairedCoreId, Keys::roonPairedCoreId, QVariant(coreId), &Settings::roonPairedCoreIdChanged);
}

void Settings::setFirmwareManifestURL(const QString &url)
{
    // Does not use assign, as there is no member to update; the next call of the getter reads the
    // value back.
    writeAfresh(Keys::firmwareManifestURL, url);
    Q_EMIT firmwareManifestURLChanged();
}

void Settings::setOledFirmwareManifestURL(const QString &url)
{
    writeAfresh(Keys::oledFirmwareManifestURL, url);
    Q_EMIT oledFirmwareManifestURLChanged();
}

void Settings::setUpdateAutomaticChecks(bool on)
{
    assign(m_updateAutomaticChecks, Keys::updateAutomaticChecks, QVariant(on), &Settings::updateAutomaticChecksChanged);
}

void Settings::setUpdateLastCheck(const QDateTime &when)
{
    // Kept as UTC text in the same ISO format that updateLastCheck() parses, so the moment
    // survives a change of time zone and keeps its milliseconds.
    assign(m_updateLastCheck, Keys::updateLastCheck, QVariant(when.toUTC().toString(Qt::ISODateWithMs)),
           &Settings::updateLastCheckChanged);
}
