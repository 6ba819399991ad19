#include "settings.h"

#include "secretstore.h"

#include <QSettings>
#include <algorithm>

namespace {

// Every key of the settings file, with its default. Keys without one are
// either set or absent.
template <typename T>
struct Key {
    QString name;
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
const QString roonTokens = QStringLiteral("roonTokens");
const QString roonPairedCoreId = QStringLiteral("roonPairedCoreId");
const QString firmwareManifestURL = QStringLiteral("firmwareManifestURL");
const QString oledFirmwareManifestURL = QStringLiteral("firmwareManifestURL.oled");
const QString updateAutomaticChecks = QStringLiteral("updateAutomaticChecks");
const QString updateLastCheck = QStringLiteral("updateLastCheck");
} // namespace Keys

template <typename T>
T convert(const QVariant &value);
template <>
bool convert<bool>(const QVariant &value)
{
    return value.toBool();
}
template <>
int convert<int>(const QVariant &value)
{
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
    const QStringList items = value.toStringList();
    for (const QString &item : items) {
        if (!item.trimmed().isEmpty())
            names.append(item.trimmed());
    }
    return names;
}

template <typename T>
T read(QSettings *store, const Key<T> &key)
{
    return store ? convert<T>(store->value(key.name, QVariant::fromValue(key.fallback))) : key.fallback;
}

QVariant read(QSettings *store, const QString &key)
{
    return store ? store->value(key) : QVariant();
}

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
}

quint16 Settings::feedPort() const
{
    return quint16(std::clamp(m_port, 0, 65535));
}

std::optional<QMap<QString, QString>> Settings::roonTokens() const
{
    if (m_roonTokens.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QMap<QString, QString> tokens;
    const QVariantMap map = m_roonTokens.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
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
    return m_updateAutomaticChecks.isValid() ? std::optional<bool>(m_updateAutomaticChecks.toBool()) : std::nullopt;
}

std::optional<QDateTime> Settings::updateLastCheck() const
{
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
    if (!m_store)
        return m_withoutStore.value(key);
    // Takes in edits made to the file since the last look.
    m_store->sync();
    return m_store->value(key);
}

void Settings::writeAfresh(const QString &key, const QString &value)
{
    if (!m_store)
        m_withoutStore.insert(key, value);
    write(key, value);
}

bool Settings::isEnabled(SourceID source) const
{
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
    member = value;
    write(keyName(key), QVariant::fromValue(value));
    Q_EMIT(this->*changed)();
}

void Settings::write(const QString &key, const QVariant &value)
{
    if (!m_store)
        return;
    // QSettings keeps the first error it met for good; a writer of its own
    // tells whether this write reached the file. It shares the store's cache,
    // so the store sees the value either way, and a later write that succeeds
    // saves this one too.
    QSettings writer(m_store->fileName(), m_store->format());
    writer.setValue(key, value);
    writer.sync();
    switch (writer.status()) {
    case QSettings::NoError:
        m_saveError.clear();
        return;
    case QSettings::AccessError:
        m_saveError = QStringLiteral("settings file not writable");
        break;
    case QSettings::FormatError:
        m_saveError = QStringLiteral("settings file not readable");
        break;
    }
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
    assign(m_port, Keys::port, port, &Settings::portChanged);
}

void Settings::setListenAddress(const QString &address)
{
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
    m_plexTokenSetThisRun = true;
    // The token holds for this run either way; a store that did not take it
    // is reported like a settings write that failed.
    if (m_secrets && !m_secrets->savePlexToken(token))
        Q_EMIT saveFailed(QStringLiteral("Could not save the Plex token; it holds only until Lumasong quits"));
    Q_EMIT plexTokenChanged();
}

void Settings::holdPlexToken(const QString &token)
{
    m_plexTokenSetThisRun = true;
    if (token == m_plexToken)
        return;
    m_plexToken = token;
    Q_EMIT plexTokenChanged();
}

void Settings::takeStoredPlexToken(const QString &token)
{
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
    assign(m_roonTokens, Keys::roonTokens, QVariant(map), &Settings::roonTokensChanged);
}

void Settings::setRoonPairedCoreId(const QString &coreId)
{
    assign(m_roonPairedCoreId, Keys::roonPairedCoreId, QVariant(coreId), &Settings::roonPairedCoreIdChanged);
}

void Settings::setFirmwareManifestURL(const QString &url)
{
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
    assign(m_updateLastCheck, Keys::updateLastCheck, QVariant(when.toUTC().toString(Qt::ISODateWithMs)),
           &Settings::updateLastCheckChanged);
}
