/*
 * Carries out player scripts as MPRIS calls over the session bus, blocking until the player
 * answers or the time-out passes. compile() turns the text into a parsed script; run() finds the
 * players on the bus, picks one and hands over to a status read, a command or the artwork. A
 * status read settles which music player is current and keeps its cover, and later commands and
 * artwork build on that. Between beginPoll() and endPoll() the list of bus names is fetched once
 * and shared. Signals from the bus are only turned into playerChanged.
 */
#include "mprisscripthost.h"

#include "coverfile.h"
#include "desktopentries.h"
#include "mprisfieldline.h"
#include "mprisscript.h"
#include "textrules.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// The one bundle id that is told apart here; any other is treated as the music player.
const QString spotifyBundle = QStringLiteral("com.spotify.client");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

// Error numbers the player code understands.
constexpr qint64 notRunning = -600;
// Stands for trouble with the bus itself: no connection, no name list, or a connection lost during
// a call.
constexpr qint64 connectionInvalid = -609;
constexpr qint64 timedOut = -1712;
constexpr qint64 noPermission = -1743;
// For errors that have no number of their own above.
constexpr qint64 otherFailure = -10000;

// A bus that is missing is looked for again at most this often.
constexpr qint64 reconnectIntervalMs = 5000;
// How long choosing among players waits for their states, and how long a
// player that did not answer in time is left out of the asking.
constexpr int stateQuestionTimeoutMs = 500;
constexpr qint64 silentPlayerPauseMs = 30000;
// A seek lands this far before the end at the latest: a seek to the very end
// would end the track at once (some players then skip to the next one).
constexpr qint64 seekEndMarginUs = 1000000;

// Carries the parsed script from compile() to run(), which casts back to this type unchecked;
// run() must therefore be given only scripts that compile() made.
class Compiled : public ScriptHost::Script {
public:
    explicit Compiled(MprisScript s) : script(std::move(s)) {}
    MprisScript script;
};

// The ".instance" part is tested with its dot, so base "vlc" covers "vlc.instance123" but not
// "vlc2".
bool matchesBase(const QString &name, const QString &base)
{
    const QString full = MprisScriptHost::busPrefix + base;
    return name == full || name.startsWith(full + QStringLiteral(".instance"));
}

// Lets the setting hold either a full bus name or its suffix. Blanks alone become empty, meaning
// any player but Spotify.
QString baseOf(QString player)
{
    player = player.trimmed();
    if (player.startsWith(MprisScriptHost::busPrefix))
        player.remove(0, MprisScriptHost::busPrefix.size());
    return player;
}

} // namespace

// The object's address is part of the connection name, so two hosts living at the same time do not
// share a connection and one cannot close the other's. m_bus starts out unconnected; ensureBus()
// connects at first use.
MprisScriptHost::MprisScriptHost(const QString &musicPlayer, QObject *parent)
    : ScriptHost(parent)
    , m_musicPlayer(baseOf(musicPlayer))
    , m_connectionName(QStringLiteral("lumasong-players-%1").arg(quintptr(this), 0, 16))
    , m_bus(QString())
{
    // When a bus accepts the connection but then fails the greeting, QtDBus
    // drops the connection in a way that libdbus treats as a fatal misuse and
    // aborts the process. A broken session bus must not end the app.
    if (!qEnvironmentVariableIsSet("DBUS_FATAL_WARNINGS"))
        qputenv("DBUS_FATAL_WARNINGS", "0");
}

MprisScriptHost::~MprisScriptHost()
{
    // The member's reference is let go first, so that removing the named connection really closes
    // it.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QStringList MprisScriptHost::playerNames(const QString &bundleID, const QString &musicPlayer,
                                         const QStringList &busNames)
{
    QStringList names;
    const QString spotify = QStringLiteral("spotify");
    const QString base = baseOf(musicPlayer);
    for (const QString &name : busNames) {
        // The bare prefix names no player and would otherwise count as a music player in the last
        // case below.
        if (!name.startsWith(busPrefix) || name.size() == busPrefix.size())
            continue;
        // A named music player excludes the others; without one, whatever is not Spotify will do.
        bool wanted = false;
        if (bundleID == spotifyBundle)
            wanted = matchesBase(name, spotify);
        else if (!base.isEmpty())
            wanted = matchesBase(name, base);
        else
            wanted = !matchesBase(name, spotify);
        if (wanted)
            names.append(name);
    }
    // The plain name before its ".instance<PID>" siblings, then by name.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const bool ai = a.contains(QStringLiteral(".instance"));
        const bool bi = b.contains(QStringLiteral(".instance"));
        return ai != bi ? !ai : a < b;
    });
    return names;
}

bool MprisScriptHost::ensureBus()
{
    if (m_bus.isConnected())
        return true;
    // Without this pause, every call made while the bus is down would try to connect again. The
    // timer is not valid before the first attempt, so that one goes ahead at once.
    if (m_lastAttempt.isValid() && m_lastAttempt.elapsed() < reconnectIntervalMs)
        return false;
    m_lastAttempt.start();
    // The old connection has to go before connectToBus() is called, because QtDBus hands back an
    // existing connection when the name is already in use.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
    // The address is read afresh each time (libdbus would keep the first one
    // it saw for the whole process).
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    m_bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                              : QDBusConnection::connectToBus(address, m_connectionName);
    if (!m_bus.isConnected())
        return false;
    // Changes reach the host's own thread; they only start polls.
    m_bus.connect(QString(), objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // Subscriptions belong to a connection, so they are made again after each reconnect. This one
    // names the bus as sender; the player signals take any sender, since players come and go.
    m_bus.connect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), this,
                  SLOT(onNameOwnerChanged(QString, QString, QString)));
    m_bus.connect(QString(), objectPath, playerInterface, QStringLiteral("Seeked"), this, SLOT(onSeeked(qlonglong)));
    return true;
}

// The calling thread waits here for up to callTimeoutMs, so each further call adds to how long a
// stuck player can hold up a run.
QDBusMessage MprisScriptHost::call(const QDBusMessage &message)
{
    return m_bus.call(message, QDBus::Block, callTimeoutMs);
}

void MprisScriptHost::beginPoll()
{
    m_polling = true;
    // Cleared at the start and at the end, so that a poll sees one consistent set of names and
    // none of it is used after the poll.
    m_pollNames.reset();
}

void MprisScriptHost::endPoll()
{
    m_polling = false;
    m_pollNames.reset();
}

std::optional<QStringList> MprisScriptHost::listNames()
{
    // An answer that failed is not kept, so the next caller within the same poll asks the bus
    // again.
    if (m_pollNames)
        return m_pollNames;
    if (!ensureBus())
        return std::nullopt;
    const QDBusMessage reply =
        call(QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListNames")));
    // The empty optional says that the bus gave no answer; callers tell this from a list without
    // players.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QStringList names = reply.arguments().constFirst().toStringList();
    if (m_polling)
        m_pollNames = names;
    // Names that left the bus lose their identity, so a player that comes back under the same name
    // is asked again.
    m_identities.removeIf([&names](const auto &known) { return !names.contains(known.key()); });
    return names;
}

bool MprisScriptHost::isInstalled(const QString &bundleID)
{
    // No player can be reached without a bus, so nothing counts as installed then.
    if (!ensureBus())
        return false;
    // The music source may be any MPRIS player, so there is no single program to look for.
    if (bundleID != spotifyBundle)
        return true;
    // Desktop entries are tried first, then the PATH, and last a running player, which finds a
    // Spotify started from a place that neither search covers.
    for (const char *entry : {"spotify.desktop", "com.spotify.Client.desktop"}) {
        if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromLatin1(entry)).isEmpty())
            return true;
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("spotify")).isEmpty())
        return true;
    const auto names = listNames();
    return names && !playerNames(bundleID, m_musicPlayer, *names).isEmpty();
}

int MprisScriptHost::runningCount(const QString &bundleID)
{
    const auto names = listNames();
    // Bus names are counted, not programs: "vlc" and "vlc.instance123" make 2. A bus that does not
    // answer counts as 0.
    return names ? int(playerNames(bundleID, m_musicPlayer, *names).size()) : 0;
}

// Text that is not recognised gives a null pointer, and error, which may be null, receives the
// reason.
std::unique_ptr<ScriptHost::Script> MprisScriptHost::compile(const QString &source, QString *error)
{
    auto parsed = MprisScript::parse(source);
    if (!parsed) {
        if (error)
            *error = QStringLiteral("The player bridge does not understand this script");
        return nullptr;
    }
    return std::make_unique<Compiled>(std::move(*parsed));
}

ScriptResult MprisScriptHost::run(Script &script)
{
    const MprisScript &s = static_cast<Compiled &>(script).script;
    // Checked before the names, since within a poll listNames() may still answer from its stored
    // list after the connection has gone.
    if (!ensureBus())
        return ScriptResult::failure(connectionInvalid, QStringLiteral("No session bus"));
    const auto names = listNames();
    if (!names)
        return ScriptResult::failure(connectionInvalid, QStringLiteral("The session bus does not answer"));
    const QString bundleID = s.isSpotify() ? spotifyBundle : QStringLiteral("com.apple.Music");
    const QStringList players = playerNames(bundleID, m_musicPlayer, *names);
    // Having no player is reported as not running, separate from the bus failures above.
    if (players.isEmpty())
        return ScriptResult::failure(notRunning);
    QString busName = players.constFirst();
    if (!s.isSpotify()) {
        // Commands and covers go to the player the last status read chose.
        const QString chosen = m_musicChoice.current();
        // Only a status read chooses afresh. Other scripts keep to the earlier choice while that
        // player is still on the bus, and otherwise go to the first name in sorted order.
        busName = s.kind == MprisScript::Kind::Status ? chooseMusicPlayer(players)
            : players.contains(chosen)                ? chosen
                                                      : busName;
    }

    switch (s.kind) {
    case MprisScript::Kind::Status: {
        ScriptResult failed;
        const auto props = readProperties(busName, QString(), &failed);
        if (!props)
            return failed;
        // Identity and kept cover exist for the music player only. The cover is read right away
        // because its file may be gone by the time the artwork script runs.
        if (!s.isSpotify()) {
            learnIdentity(busName);
            keepCover(*props);
        }
        return ScriptResult::fromText(MprisFieldLine::build(*props, s.isSpotify()));
    }
    case MprisScript::Kind::Command:
        return command(busName, s);
    case MprisScript::Kind::Artwork:
        return artwork(busName, s.trackId);
    }
    return ScriptResult::failure(otherFailure);
}

// Asks the candidates for their PlaybackStatus and lets m_musicChoice pick. The questions all go
// out before the first wait, so several slow players share one time-out of about 500 ms instead of
// adding theirs up.
QString MprisScriptHost::chooseMusicPlayer(const QStringList &players)
{
    QList<PlayerChoice::Seen> seen;
    QList<QDBusPendingCall> asked;
    // Forgets silent players that have quit and those whose pause is over, so the latter are asked
    // again in this round.
    m_silentPlayers.removeIf([&players](const auto &silent) {
        return !players.contains(silent.key()) || silent.value().elapsed() > silentPlayerPauseMs;
    });
    for (const QString &name : players) {
        seen.append({name, QString()});
        if (players.size() == 1 || m_silentPlayers.contains(name)) {
            // A placeholder keeps asked in step with players and seen, which are read by the same
            // index below. It is neither a usable answer nor a time-out, so the status stays empty
            // and the pause is not prolonged.
            asked.append(QDBusPendingCall::fromCompletedCall(QDBusMessage()));
            continue;
        }
        QDBusMessage message = QDBusMessage::createMethodCall(name, objectPath, propertiesInterface, QStringLiteral("Get"));
        message << playerInterface << QStringLiteral("PlaybackStatus");
        asked.append(m_bus.asyncCall(message, stateQuestionTimeoutMs));
    }
    // A player may own several names (VLC: "vlc" and "vlc.instance<PID>"):
    // answers from one sender count once, under its first name.
    QStringList senders;
    QList<PlayerChoice::Seen> distinct;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        QDBusPendingCall &call = asked[i];
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Leaves out the second name altogether, unlike a player without an answer, which
            // stays a candidate with an empty status.
            if (senders.contains(reply.service()))
                continue;
            senders << reply.service();
            seen[i].status = MprisFieldLine::plain(reply.arguments().constFirst()).toString();
        } else if (reply.type() == QDBusMessage::ErrorMessage) {
            const QDBusError error(reply);
            // Other errors came back promptly and cost no waiting, so they do not start the pause.
            if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout
                || error.type() == QDBusError::TimedOut)
                m_silentPlayers[players.at(i)].start();
        }
        distinct.append(seen.at(i));
    }
    return m_musicChoice.choose(distinct);
}

void MprisScriptHost::keepCover(const QVariantMap &properties)
{
    const QVariantMap meta = properties.value(QStringLiteral("Metadata")).toMap();
    QString trackId = MprisFieldLine::trackId(meta);
    // The id later comes back inside a quoted string of the artwork script, which cannot hold a
    // quote. artwork() strips its id in the same way, so the two still compare equal.
    trackId.remove(QLatin1Char('"'));
    const QString address = MprisFieldLine::artUrl(meta);
    // A kept entry without a picture does not stop here, so a file that could not be read is tried
    // again at the next status read.
    if (trackId == m_cover.trackId && address == m_cover.address && m_cover.picture)
        return;
    // The old picture goes even if nothing can be read for the new track; otherwise artwork()
    // could find it under the wrong id.
    m_cover = {trackId, address, std::nullopt};
    if (!trackId.isEmpty() && QUrl(address).isLocalFile())
        m_cover.picture = CoverFile::read(address);
}

QString MprisScriptHost::playerName(const QString &bundleID)
{
    // Spotify gets an empty name here, so a learnt music identity is never returned for it.
    if (bundleID == spotifyBundle)
        return {};
    if (!m_musicIdentity.isEmpty())
        return m_musicIdentity;
    // Looked up on first need and then kept, even when the result is empty.
    if (!m_desktopName)
        m_desktopName = DesktopEntries::nameOf(m_musicPlayer);
    return *m_desktopName;
}

void MprisScriptHost::learnIdentity(const QString &busName)
{
    const auto known = m_identities.constFind(busName);
    if (known != m_identities.constEnd()) {
        m_musicIdentity = *known;
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface, QStringLiteral("Get"));
    message << rootInterface << QStringLiteral("Identity");
    const QDBusMessage reply = call(message);
    QString identity;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        identity = TextRules::shownName(MprisFieldLine::plain(reply.arguments().constFirst()).toString());
    // An error or an empty name is stored as well, so a player without an identity is asked once
    // and not at each status read.
    m_identities.insert(busName, identity);
    m_musicIdentity = identity;
}

// Turns a D-Bus error into the number the player code expects. The error name is compared first,
// then the type; after a time-out one more call to the bus settles whether the player is still
// there.
ScriptResult MprisScriptHost::failure(const QDBusError &error, const QString &busName)
{
    // Only numbers leave the host: a bus error's own text is never shown.
    const QString name = error.name();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return ScriptResult::failure(notRunning);
    // A player on its way out drops its object before its bus name.
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
        return ScriptResult::failure(notRunning);
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut: {
        // "No reply" also comes when the player quits before it answers.
        const QDBusMessage owner = call(QDBusMessage::createMethodCall(
            busService, busPath, busService, QStringLiteral("NameHasOwner")) << busName);
        // Only a clear "no" means that the player quit. If the bus does not answer this either,
        // the result stays a time-out.
        if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()
            && !owner.arguments().constFirst().toBool())
            return ScriptResult::failure(notRunning);
        return ScriptResult::failure(timedOut);
    }
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
        return ScriptResult::failure(notRunning);
    case QDBusError::Disconnected:
        return ScriptResult::failure(connectionInvalid);
    case QDBusError::AccessDenied:
        return ScriptResult::failure(noPermission);
    default:
        return ScriptResult::failure(otherFailure);
    }
}

// An empty property reads the whole player interface, otherwise just the one named. failed must
// point to a result and is written only when the return value is empty.
std::optional<QVariantMap> MprisScriptHost::readProperties(const QString &busName, const QString &property,
                                                           ScriptResult *failed)
{
    QDBusMessage message = QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface,
                                                          property.isEmpty() ? QStringLiteral("GetAll")
                                                                             : QStringLiteral("Get"));
    message << playerInterface;
    if (!property.isEmpty())
        message << property;
    const QDBusMessage reply = call(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *failed = failure(QDBusError(reply), busName);
        return std::nullopt;
    }
    // A reply without content is a success with no properties, not an error.
    if (reply.arguments().isEmpty())
        return QVariantMap();
    // For GetAll this is the map of properties; for Get it is the value itself, so a property that
    // is not a map, such as a number, would come out empty.
    return MprisFieldLine::plain(reply.arguments().constFirst()).toMap();
}

namespace {
// The MPRIS method of a transport command that takes no argument.
QString transportMethod(MprisScript::Action action)
{
    switch (action) {
    case MprisScript::Action::Play: return QStringLiteral("Play");
    case MprisScript::Action::Pause: return QStringLiteral("Pause");
    case MprisScript::Action::Next: return QStringLiteral("Next");
    case MprisScript::Action::Previous: return QStringLiteral("Previous");
    // PlayPause arrives here; command() does not call this for volume or seeks.
    default: return QStringLiteral("PlayPause");
    }
}

// Seconds as microseconds, held to what 64 bits can carry.
qint64 microsecondsFrom(qint64 seconds)
{
    // The largest number of whole seconds that fits is 9223372036854. A script may carry 18
    // digits, so 999999999999999999 is cut to that before multiplying, where it would otherwise
    // overflow.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000000;
    return std::clamp(seconds, -limit, limit) * 1000000;
}
} // namespace

// Each action only builds its message; the single call at the end sends it and translates an
// error. SetPosition is the exception, as it first has to read the player's state and can fail
// there.
ScriptResult MprisScriptHost::command(const QString &busName, const MprisScript &script)
{
    auto method = [&busName](const QString &name) {
        return QDBusMessage::createMethodCall(busName, objectPath, playerInterface, name);
    };
    QDBusMessage message;
    switch (script.action) {
    case MprisScript::Action::PlayPause:
    case MprisScript::Action::Play:
    case MprisScript::Action::Pause:
    case MprisScript::Action::Next:
    case MprisScript::Action::Previous:
        message = method(transportMethod(script.action));
        break;
    case MprisScript::Action::SetVolume: {
        message = QDBusMessage::createMethodCall(busName, objectPath, propertiesInterface, QStringLiteral("Set"));
        // Held to 0..100 before scaling: 35 becomes 0.35, 150 becomes 1.0 and -5 becomes 0.
        const double volume = double(std::clamp<qint64>(script.value, 0, 100)) / 100.0;
        // The Set method takes its value as a D-Bus variant; a bare double would give the call the
        // wrong signature.
        message << playerInterface << QStringLiteral("Volume") << QVariant::fromValue(QDBusVariant(volume));
        break;
    }
    case MprisScript::Action::SetPosition: {
        // SetPosition names the track it means; without a usable track id,
        // seek by the distance from where the player is.
        ScriptResult failed;
        const auto props = readProperties(busName, QString(), &failed);
        if (!props)
            return failed;
        const QVariantMap meta = props->value(QStringLiteral("Metadata")).toMap();
        const QString trackId = meta.value(QStringLiteral("mpris:trackid")).toString();
        // A negative position is taken as the start of the track.
        qint64 target = microsecondsFrom(qMax<qint64>(0, script.value));
        const qint64 length = MprisFieldLine::microseconds(meta.value(QStringLiteral("mpris:length")));
        // With a length of 180 s a request for 200 s lands at 179 s. For a track shorter than the
        // margin the target becomes 0, and an unknown length sets no limit.
        if (length > 0)
            target = qMin(target, qMax<qint64>(0, length - seekEndMarginUs));
        // QDBusObjectPath drops a path that is not valid, so the comparison fails for an id such
        // as "spotify:track:1" and the relative seek is used.
        if (!trackId.isEmpty() && QDBusObjectPath(trackId).path() == trackId) {
            message = method(QStringLiteral("SetPosition"));
            message << QVariant::fromValue(QDBusObjectPath(trackId)) << target;
        } else {
            // Both lie in 0..2^63, so the distance cannot overflow.
            const qint64 now = MprisFieldLine::microseconds(props->value(QStringLiteral("Position")));
            message = method(QStringLiteral("Seek"));
            // From 120 s to a target of 90 s this is -30000000, a seek backwards.
            message << qint64(target - now);
        }
        break;
    }
    case MprisScript::Action::SeekBy:
        message = method(QStringLiteral("Seek"));
        // Negative values seek back. The track's length is not looked at here, unlike for
        // SetPosition.
        message << microsecondsFrom(script.value);
        break;
    }
    const QDBusMessage reply = call(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failure(QDBusError(reply), busName);
    // Empty text without an error means that the command was accepted.
    return ScriptResult::fromText(QString());
}

// Empty text means that there is no picture for this track, be it because the track changed or the
// file cannot be read. Only a failed call to the player gives an error.
ScriptResult MprisScriptHost::artwork(const QString &busName, const QString &trackId)
{
    ScriptResult failed;
    const auto meta = readProperties(busName, QStringLiteral("Metadata"), &failed);
    if (!meta)
        return failed;
    QString current = MprisFieldLine::trackId(*meta);
    // Stripped as in keepCover(), so that the id compares equal to the one that went through the
    // script.
    current.remove(QLatin1Char('"'));
    // The player has moved on: the picture would belong to another track.
    if (current.isEmpty() || current != trackId)
        return ScriptResult::fromText(QString());
    const QString address = MprisFieldLine::artUrl(*meta);
    // Read when the status read first saw it: a temporary file may be gone by now.
    const std::optional<QByteArray> picture =
        m_cover.trackId == trackId && m_cover.address == address && m_cover.picture ? m_cover.picture
                                                                                     : CoverFile::read(address);
    if (!picture)
        return ScriptResult::fromText(QString());
    return ScriptResult::fromData(*picture);
}

void MprisScriptHost::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                          const QStringList &invalidated)
{
    if (interface != playerInterface)
        return;
    for (const char *key : {"Metadata", "PlaybackStatus", "Volume"}) {
        const QString k = QString::fromLatin1(key);
        // A player may send the new value or just list the property as invalidated; either way
        // something has changed.
        if (changed.contains(k) || invalidated.contains(k)) {
            // The signal's sender is not known here, so the change is reported without a bundle
            // id. The return keeps it to one report per signal.
            Q_EMIT playerChanged(QString());
            return;
        }
    }
}

void MprisScriptHost::onSeeked(qlonglong)
{
    Q_EMIT playerChanged(QString());
}

void MprisScriptHost::onNameOwnerChanged(const QString &name, const QString &, const QString &)
{
    // Names of other programs on the bus also come through this signal and are of no interest.
    if (!name.startsWith(busPrefix))
        return;
    // Both owners are ignored, so a player that starts, quits or hands over its name is reported
    // alike. Here the name is known, so Spotify can be named; the rest is reported with an empty
    // id.
    Q_EMIT playerChanged(matchesBase(name, QStringLiteral("spotify")) ? spotifyBundle : QString());
}
