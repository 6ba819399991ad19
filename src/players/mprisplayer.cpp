/*
 * Polls one MPRIS player through a PlayerBus and sends it commands, both by callbacks. A poll runs
 * poll, listed, then read (for the music source by way of choose), gotProperties or failed, and
 * ends in finish, which calls the completion. Only one poll is in flight; changes reported
 * meanwhile are remembered and passed on by finish. The poll leaves behind m_running, m_target and
 * m_cover, and control and fetchCover work from these, so they depend on an earlier poll. Commands
 * have their own queue and may run beside a poll.
 */
#include "mprisplayer.h"

#include "coverfile.h"
#include "desktopentries.h"
#include "mpristrack.h"
#include "textrules.h"
#include "usertexts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// A seek lands this far before the end at the latest: a seek to the very end
// would end the track at once (some players then skip to the next one).
constexpr qint64 seekEndMarginUs = 1000000;

// With base "vlc" this accepts the prefixed names "vlc" and "vlc.instance123", but not "vlc2": a
// plain startsWith on the base would mix up players whose names begin alike.
bool matchesBase(const QString &name, const QString &base)
{
    const QString full = PlayerBus::busPrefix + base;
    return name == full || name.startsWith(full + QStringLiteral(".instance"));
}

// The setting may hold the full bus name or just its suffix, with blanks around it. A setting of
// blanks alone becomes empty, which playerNames takes as "any player but Spotify".
QString baseOf(QString player)
{
    player = player.trimmed();
    if (player.startsWith(PlayerBus::busPrefix))
        player.remove(0, PlayerBus::busPrefix.size());
    return player;
}

bool isObjectPath(const QString &path)
{
    // Accepts "/" alone or "/a/b" style paths with no empty segment, so "spotify:track:1" and
    // "/a//b" fail. It is static so that the expression is built once.
    static const QRegularExpression form(QStringLiteral(R"(^/$|^(/[A-Za-z0-9_]+)+$)"));
    return form.match(path).hasMatch();
}

QString method(PlayerCommand::Kind kind)
{
    switch (kind) {
    case PlayerCommand::Kind::play: return QStringLiteral("Play");
    case PlayerCommand::Kind::pause: return QStringLiteral("Pause");
    case PlayerCommand::Kind::next: return QStringLiteral("Next");
    case PlayerCommand::Kind::previous: return QStringLiteral("Previous");
    // send() passes only the five transport kinds, so playPause is the one that ends up here.
    default: return QStringLiteral("PlayPause");
    }
}

} // namespace

MprisPlayer::MprisPlayer(SourceID source, PlayerBus *bus, const QString &musicPlayer, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_bus(bus)
    , m_musicPlayer(source == SourceID::music ? baseOf(musicPlayer) : QString())
{
    // With no player named in the setting there is no desktop entry to look up, and name() falls
    // back to the source's own name.
    if (!m_musicPlayer.isEmpty())
        m_desktopName = DesktopEntries::nameOf(m_musicPlayer);
    // Gives displayName() an answer before the first poll has finished; finish() refreshes it
    // later.
    m_displayName = name();
    connect(m_bus, &PlayerBus::nameOwnerChanged, this, [this](const QString &busName) {
        // The selection rule for polls is reused on a list of one name, so a bus name coming or
        // going counts exactly when a poll would consider it.
        if (!playerNames(m_source, m_musicPlayer, {busName}).isEmpty())
            reportedChange();
    });
    connect(m_bus, &PlayerBus::propertiesChanged, this, [this](const QStringList &properties) {
        // Other properties do not start a report. The return after the first hit makes one signal
        // that carries several of these keys report once.
        for (const char *key : {"Metadata", "PlaybackStatus", "Volume"}) {
            if (properties.contains(QLatin1String(key))) {
                reportedChange();
                return;
            }
        }
    });
    // The signal is not matched to a player here: a seek in another player costs at most one
    // needless report.
    connect(m_bus, &PlayerBus::seeked, this, &MprisPlayer::reportedChange);
}

QStringList MprisPlayer::playerNames(SourceID source, const QString &musicPlayer, const QStringList &busNames)
{
    QStringList names;
    const QString spotify = QStringLiteral("spotify");
    const QString base = baseOf(musicPlayer);
    const QString &prefix = PlayerBus::busPrefix;
    for (const QString &name : busNames) {
        // A name that is the bare prefix has no player part and would otherwise pass the "anything
        // but Spotify" test below.
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            continue;
        // Spotify is matched by its fixed base. For music a named player excludes the others, and
        // without a name Spotify is left out, because it is a source of its own.
        bool wanted = false;
        if (source == SourceID::spotify)
            wanted = matchesBase(name, spotify);
        else if (!base.isEmpty())
            wanted = matchesBase(name, base);
        else
            wanted = !matchesBase(name, spotify);
        if (wanted)
            names.append(name);
    }
    // Plain names come before instance names across the whole list, not just within one player:
    // "b" sorts before "a.instance5". Within each group the order is alphabetical, so the same bus
    // names give the same first choice at every poll.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const bool ai = a.contains(QStringLiteral(".instance"));
        const bool bi = b.contains(QStringLiteral(".instance"));
        return ai != bi ? !ai : a < b;
    });
    return names;
}

QString MprisPlayer::name() const
{
    // The identity and desktop name belong to the music player, so the other source keeps its
    // fixed name.
    if (m_source != SourceID::music)
        return Sources::displayName(m_source);
    if (!m_musicIdentity.isEmpty())
        return m_musicIdentity;
    return m_desktopName.isEmpty() ? Sources::displayName(m_source) : m_desktopName;
}

QString MprisPlayer::failureText(PlayerFailure::Kind kind, qint64 code) const
{
    return UserTexts::playerFailure(PlayerFailure{kind, code}, name());
}

bool MprisPlayer::spotifyInstalled()
{
    if (!m_spotifyInstalled) {
        const auto look = [] {
            for (const char *entry : {"spotify.desktop", "com.spotify.Client.desktop"}) {
                if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromLatin1(entry)).isEmpty())
                    return true;
            }
            return !QStandardPaths::findExecutable(QStringLiteral("spotify")).isEmpty();
        };
        m_spotifyInstalled = look();
    }
    return *m_spotifyInstalled;
}

void MprisPlayer::poll(Completion completion)
{
    // A poll asked for while one runs is dropped together with its completion, which is then not
    // called. Callers can ask inFlight() first.
    if (m_inFlight)
        return;
    m_inFlight = true;
    m_completion = std::move(completion);
    m_bus->listNames(this, [this](const std::optional<QStringList> &names) { listed(names); });
}

void MprisPlayer::listed(const std::optional<QStringList> &names)
{
    Track track = Track::empty(m_source);
    // An empty optional means the names could not be had at all, unlike an empty list, which means
    // that nobody is there.
    if (!names) {
        track.error = failureText(PlayerFailure::Kind::notInstalled);
        finish(track, false);
        return;
    }
    // Forgetting the identities of names that left the bus makes a player that returns under the
    // same name get asked again.
    m_identities.removeIf([&names](const auto &known) { return !names->contains(known.key()); });
    const QStringList players = playerNames(m_source, m_musicPlayer, *names);
    if (!players.isEmpty())
        m_spotifyInstalled.reset(); // it runs: installed or moved since, look again when it is gone
    if (players.isEmpty()) {
        // A Spotify that is installed but not running, or a music player that is absent, is no
        // error: the track is just empty and running is false.
        if (m_source == SourceID::spotify && !spotifyInstalled())
            track.error = failureText(PlayerFailure::Kind::notInstalled);
        finish(track, false);
        return;
    }
    // Several music players may be open at once and their states decide between them. For Spotify
    // the sorted order is enough.
    if (m_source == SourceID::music)
        choose(players);
    else
        read(players.constFirst());
}

void MprisPlayer::choose(const QStringList &players)
{
    // Drops the players that quit and those whose pause is over; the latter are asked again in
    // this round.
    m_silentPlayers.removeIf([&players](const auto &silent) {
        return !players.contains(silent.key()) || silent.value().elapsed() > silentPlayerPauseMs;
    });
    // One round of status questions, shared by its callbacks. replies has the same indexes as
    // players, and an entry stays empty when that player was not asked.
    struct Round {
        QList<std::optional<PlayerBus::Reply>> replies;
        qsizetype remaining = 0;
    };
    auto round = std::make_shared<Round>();
    round->replies.resize(players.size());
    // The full count is set before the first question, so an early answer cannot bring it to zero
    // while others are still to be asked. With three players of which one is silent, the loop
    // takes it to 2 and the second answer decides.
    round->remaining = players.size();
    const auto decide = [this, players, round] {
        // A player may own several names (VLC: "vlc" and "vlc.instance<PID>"):
        // answers from one sender count once, under its first name.
        QStringList senders;
        QList<PlayerChoice::Seen> distinct;
        for (qsizetype i = 0; i < players.size(); ++i) {
            // A player that was not asked or gave an error stays in the list with an empty status,
            // so PlayerChoice still sees it as a candidate.
            PlayerChoice::Seen seen{players.at(i), QString()};
            if (const auto &reply = round->replies.at(i)) {
                if (!reply->error) {
                    if (senders.contains(reply->sender))
                        continue;
                    senders << reply->sender;
                    seen.status = reply->value.toString();
                } else if (*reply->error == PlayerBus::Error::noReply) {
                    // Only a missing answer starts the pause. A player that answers with an error
                    // did not hold up the round and is asked again next time.
                    m_silentPlayers[players.at(i)].start();
                }
            }
            distinct.append(seen);
        }
        read(m_choice.choose(distinct));
    };
    for (qsizetype i = 0; i < players.size(); ++i) {
        const QString &busName = players.at(i);
        // A lone player needs no question, since there is nothing to choose. The players skipped
        // here still count down, otherwise a round in which nobody is asked would never reach
        // decide().
        if (players.size() == 1 || m_silentPlayers.contains(busName)) {
            if (--round->remaining == 0)
                decide();
            continue;
        }
        m_bus->get(busName, PlayerBus::playerInterface, QStringLiteral("PlaybackStatus"), stateQuestionTimeoutMs, this,
                   [round, i, decide](const PlayerBus::Reply &reply) {
                       round->replies[i] = reply;
                       if (--round->remaining == 0)
                           decide();
                   });
    }
}

void MprisPlayer::read(const QString &busName)
{
    // Set before the answer comes, so a command sent during this read already goes to the newly
    // chosen player if the last poll found one running.
    m_target = busName;
    m_bus->getAll(busName, this, [this, busName](const PlayerBus::Reply &reply) {
        if (reply.error)
            failed(*reply.error, busName);
        else
            gotProperties(busName, reply.value.toMap());
    });
}

void MprisPlayer::failed(PlayerBus::Error error, const QString &busName)
{
    Track track = Track::empty(m_source);
    // For a player that is there but cannot be read. The cases below in which it has gone use a
    // fresh empty track instead and report it as not running.
    track.state = PlayState::unknown;
    switch (error) {
    case PlayerBus::Error::gone:
    case PlayerBus::Error::disconnected:
        finish(Track::empty(m_source), false);
        return;
    case PlayerBus::Error::noReply:
        // "No reply" also comes when the player quits before it answers.
        m_bus->nameHasOwner(busName, this, [this, track](std::optional<bool> owned) mutable {
            // Only a clear "no owner" counts as gone. When this question gets no answer either,
            // the player is reported as not responding.
            if (owned && !*owned) {
                finish(Track::empty(m_source), false);
                return;
            }
            track.error = failureText(PlayerFailure::Kind::notResponding);
            finish(track, true);
        });
        return;
    case PlayerBus::Error::denied:
        track.error = failureText(PlayerFailure::Kind::denied);
        break;
    case PlayerBus::Error::other:
        // Only the code reaches the user: a bus error's own text is never shown.
        track.error = failureText(PlayerFailure::Kind::error, otherBusError);
        break;
    }
    // Running stays true despite the error, so control() goes on accepting commands for a player
    // that merely refused or failed this read.
    finish(track, true);
}

void MprisPlayer::gotProperties(const QString &busName, const QVariantMap &properties)
{
    const Track track = mpristrack(m_source, properties);
    if (m_source != SourceID::music) {
        finish(track, true);
        return;
    }
    // The steps are chained: identity first, then the cover, then finish. The poll stays in flight
    // until the last one, so each path through both helpers has to call next exactly once.
    learnIdentity(busName, [this, properties, track] {
        keepCover(properties, [this, track] { finish(track, true); });
    });
}

void MprisPlayer::learnIdentity(const QString &busName, std::function<void()> next)
{
    const auto known = m_identities.constFind(busName);
    if (known != m_identities.constEnd()) {
        m_musicIdentity = *known;
        next();
        return;
    }
    m_bus->get(busName, PlayerBus::rootInterface, QStringLiteral("Identity"), PlayerBus::callTimeoutMs, this,
               [this, busName, next = std::move(next)](const PlayerBus::Reply &reply) {
                   const QString identity = reply.error ? QString() : TextRules::shownName(reply.value.toString());
                   // A failed or empty answer is stored too, as "". The player is then not asked
                   // at every poll, only after its name has left the bus.
                   m_identities.insert(busName, identity);
                   m_musicIdentity = identity;
                   next();
               });
}

void MprisPlayer::keepCover(const QVariantMap &properties, std::function<void()> next)
{
    const QVariantMap meta = properties.value(QStringLiteral("Metadata")).toMap();
    const QString trackId = Mpris::trackId(meta);
    const QString address = Mpris::artUrl(meta);
    // Without a picture the test fails on purpose: a cover file that could not be read for this
    // track is tried again at the next poll.
    if (trackId == m_cover.trackId && address == m_cover.address && m_cover.picture) {
        next();
        return;
    }
    // Cleared before the read starts, so a fetchCover() in the meantime cannot find the previous
    // picture under the new track.
    m_cover = {trackId, address, std::nullopt};
    // Only local files are kept. A track without an id could not be told from the next one, so its
    // picture is not kept either.
    if (trackId.isEmpty() || !QUrl(address).isLocalFile()) {
        next();
        return;
    }
    readCoverFile(address, [this, trackId, address, next = std::move(next)](std::optional<QByteArray> picture) {
        // The read ran on another thread; the picture is stored only if m_cover still stands for
        // the track it was read for.
        if (m_cover.trackId == trackId && m_cover.address == address)
            m_cover.picture = std::move(picture);
        next();
    });
}

void MprisPlayer::readCoverFile(const QString &address, CoverDone done)
{
    // The file is read on a pool thread so that a slow disk does not hold up the main thread. The
    // result is posted to the application object, which outlives a deleted player, and self is
    // looked at only there, on the main thread, before done touches any member.
    QThreadPool::globalInstance()->start([self = QPointer<MprisPlayer>(this), address, done = std::move(done)] {
        std::optional<QByteArray> picture = CoverFile::read(address);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, picture = std::move(picture), done] {
                if (self)
                    done(picture);
            },
            Qt::QueuedConnection);
    });
}

void MprisPlayer::finish(const Track &track, bool running)
{
    // Cleared before the completion is called, so the completion may start the next poll at once.
    m_inFlight = false;
    m_running = running;
    m_displayName = name();
    // The member is emptied before the call, otherwise a completion stored by a poll started
    // inside it would be wiped.
    if (const Completion completion = std::exchange(m_completion, {}))
        completion(track);
    // A change reported while the poll ran may have come too late for it.
    if (m_changedWhilePolling) {
        m_changedWhilePolling = false;
        if (m_onChange)
            m_onChange();
    }
}

void MprisPlayer::reportedChange()
{
    // However many changes arrive during one poll, they lead to a single m_onChange from finish().
    if (m_inFlight) {
        m_changedWhilePolling = true;
        return;
    }
    if (m_onChange)
        m_onChange();
}

void MprisPlayer::fetchCover(const QString &trackId, CoverDone done)
{
    if (!m_running || m_target.isEmpty()) {
        done(std::nullopt);
        return;
    }
    // The metadata is asked for anew instead of relying on the last poll, as the track may have
    // changed since.
    m_bus->get(m_target, PlayerBus::playerInterface, QStringLiteral("Metadata"), PlayerBus::callTimeoutMs, this,
               [this, trackId, done = std::move(done)](const PlayerBus::Reply &reply) {
                   const QVariantMap meta = reply.value.toMap();
                   const QString current = Mpris::trackId(meta);
                   // The player has moved on: the picture would belong to another track.
                   if (reply.error || current.isEmpty() || current != trackId) {
                       done(std::nullopt);
                       return;
                   }
                   const QString address = Mpris::artUrl(meta);
                   if (m_cover.trackId == trackId && m_cover.address == address && m_cover.picture)
                       done(m_cover.picture);
                   else
                       readCoverFile(address, done);
               });
}

std::optional<ControlRefusal> MprisPlayer::control(const QString &action, std::optional<int> value)
{
    if (!m_running)
        return ControlRefusal{failureText(PlayerFailure::Kind::notRunning)};
    const auto parsed = PlayerCommand::parse(action, value);
    // parse() gives either a refusal text, passed on as it is, or a checked command.
    if (const auto *refusal = std::get_if<QString>(&parsed))
        return ControlRefusal{*refusal};
    const PlayerCommand command = std::get<PlayerCommand>(parsed);

    // Only the newest volume or position counts.
    if (command.replacesWaiting()) {
        // Done before the limit is tested, so a slider can go on moving while the queue is full.
        // The command already sent is left alone: with volume 30 running and 40 waiting, a new 50
        // takes the place of 40, and the player gets 30, then 50.
        for (PlayerCommand &waiting : m_waitingCommands) {
            if (waiting.kind == command.kind) {
                waiting = command;
                return std::nullopt;
            }
        }
    }
    // The command now running counts as well, so with a limit of 2 one runs and one waits.
    if (pendingCommands() >= maxPendingCommands)
        return ControlRefusal{failureText(PlayerFailure::Kind::busy), true};
    m_waitingCommands.append(command);
    runNextCommand();
    return std::nullopt;
}

void MprisPlayer::runNextCommand()
{
    if (m_commandRunning || m_waitingCommands.isEmpty())
        return;
    // Set before send(), since its callback clears the flag; the other way round, an answer given
    // at once would leave the queue blocked.
    m_commandRunning = true;
    send(m_waitingCommands.takeFirst(), [this] {
        m_commandRunning = false;
        runNextCommand();
    });
}

void MprisPlayer::send(const PlayerCommand &command, std::function<void()> done)
{
    // A command the player rejects is not reported: the next poll shows what it did.
    const auto answered = [done](const PlayerBus::Reply &) { done(); };
    // Copied because a poll may change m_target between the two calls of seekTo; both must reach
    // the same player.
    const QString busName = m_target;
    using K = PlayerCommand::Kind;
    switch (command.kind) {
    case K::playPause:
    case K::play:
    case K::pause:
    case K::next:
    case K::previous:
        m_bus->call(busName, method(command.kind), {}, this, answered);
        return;
    case K::volume:
        // Percent to the MPRIS scale, where 1.0 is full volume: 35 becomes 0.35.
        m_bus->set(busName, QStringLiteral("Volume"), double(command.value) / 100.0, this, answered);
        return;
    case K::seekBy:
        // Seconds to microseconds, with the sign kept: -10 becomes -10000000, a seek backwards.
        m_bus->call(busName, QStringLiteral("Seek"), {qlonglong(command.value) * 1000000}, this, answered);
        return;
    case K::seekTo:
        // SetPosition names the track it means; without a usable track id,
        // seek by the distance from where the player is.
        m_bus->getAll(busName, this, [this, busName, command, answered](const PlayerBus::Reply &reply) {
            // The command is given up, but it still has to count as answered, or the commands
            // waiting behind it would never be sent.
            if (reply.error) {
                answered(reply);
                return;
            }
            const QVariantMap props = reply.value.toMap();
            const QVariantMap meta = props.value(QStringLiteral("Metadata")).toMap();
            const QString trackId = meta.value(QStringLiteral("mpris:trackid")).toString();
            qint64 target = qint64(command.value) * 1000000;
            const qint64 length = Mpris::microseconds(meta.value(QStringLiteral("mpris:length")));
            // Without a known length the target stays as asked. With 180 s, a seek to 200 s lands
            // at 179 s; for a track shorter than the margin the inner qMax keeps the target at 0
            // rather than below it.
            if (length > 0)
                target = qMin(target, qMax<qint64>(0, length - seekEndMarginUs));
            if (isObjectPath(trackId)) {
                m_bus->call(busName, QStringLiteral("SetPosition"), {trackId, qlonglong(target)}, this, answered);
            } else {
                // Both lie in 0..2^63, so the distance cannot overflow.
                const qint64 now = Mpris::microseconds(props.value(QStringLiteral("Position")));
                // A target of 90 s with the player at 120 s gives -30000000, so the seek goes
                // back.
                m_bus->call(busName, QStringLiteral("Seek"), {qlonglong(target - now)}, this, answered);
            }
        });
        return;
    }
}
