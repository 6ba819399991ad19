/*
 * Mirrors the Core's zone messages into a map of JSON objects keyed by zone id and picks and
 * describes zones from it on request. Messages enter through handleZones(), which passes full zone
 * objects to upsert() and bare position updates to seek(). upsert() compares the stored state with
 * the new one to keep the time stamps, so those depend on messages being handled in order of
 * arrival. The const queries read the map and the stamps; track() chooses a zone with findZone()
 * and turns its JSON into a Track. Pauses are judged against the clock at query time, so an answer
 * can change without a new message.
 */
#include "roonzones.h"

#include "textrules.h"

#include <QCollator>
#include <QJsonArray>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kPlaying = QStringLiteral("playing");
const QString kPaused = QStringLiteral("paused");
const QString kLoading = QStringLiteral("loading");
const QString kStopped = QStringLiteral("stopped");

// None for a missing key, null or another type; an empty string still counts as a value, so the
// value_or() chains below stop at it.
std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

bool isActive(const std::optional<QString> &state)
{
    return state && (*state == kPlaying || *state == kLoading);
}

// Rounded to the nearest whole number, halves away from zero; none when it does not fit an int.
std::optional<int> roundedInt(double value)
{
    return TextRules::wholePart<int>(std::round(value));
}

// The order a file browser uses: case-insensitive, numbers by value. An explicit
// locale, since the C locale ignores numeric mode.
QCollator naturalOrder()
{
    QCollator collator{QLocale(QLocale::English)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

std::optional<QDateTime> RoonZones::lookup(const QHash<QString, QDateTime> &map, const QString &id)
{
    const auto found = map.constFind(id);
    if (found == map.cend())
        return std::nullopt;
    return *found;
}

// Within "Changed" the order counts: removals come first, so a zone both removed and added stays,
// with fresh time stamps, and position updates come last, so they find zones added by the same
// message. A body under another name changes nothing and still gives true.
bool RoonZones::handleZones(const QString &name, const std::optional<QJsonObject> &body)
{
    if (!body)
        return false;
    if (name == QLatin1String("Subscribed")) {
        // With the map emptied, upsert() sees every listed zone as new: playing and paused zones
        // get a fresh start time, while a paused zone keeps its older m_lastPlayed.
        m_zones.clear();
        for (const QJsonValue &zone : body->value(QStringLiteral("zones")).toArray()) {
            if (zone.isObject())
                upsert(zone.toObject());
        }
        // The full list: zones that went while no one listened (no "zones_removed"
        // ever came for them) would otherwise keep their time stamps for good.
        forgetTimesOfAbsentZones();
    } else if (name == QLatin1String("Changed")) {
        const QJsonValue removed = body->value(QStringLiteral("zones_removed"));
        if (removed.isArray()) {
            for (const QJsonValue &id : removed.toArray()) {
                if (!id.isString())
                    continue;
                const QString zoneId = id.toString();
                m_zones.remove(zoneId);
                forgetTimes(zoneId);
            }
        }
        for (const QString &key : {QStringLiteral("zones_added"), QStringLiteral("zones_changed")}) {
            for (const QJsonValue &zone : body->value(key).toArray()) {
                if (zone.isObject())
                    upsert(zone.toObject());
            }
        }
        for (const QJsonValue &entry : body->value(QStringLiteral("zones_seek_changed")).toArray()) {
            if (entry.isObject())
                seek(entry.toObject());
        }
    }
    return true;
}

void RoonZones::forgetTimes(const QString &zoneId)
{
    m_playingSince.remove(zoneId);
    m_lastPlayed.remove(zoneId);
    m_pausedAt.remove(zoneId);
}

void RoonZones::forgetTimesOfAbsentZones()
{
    for (QHash<QString, QDateTime> *times : {&m_playingSince, &m_lastPlayed, &m_pausedAt}) {
        times->removeIf([this](const QHash<QString, QDateTime>::iterator it) { return !m_zones.contains(it.key()); });
    }
}

// Stores a zone and updates its time stamps from the change of state. The old state has to be read
// before the insert at the end, which replaces the whole object without merging any fields.
void RoonZones::upsert(const QJsonObject &zone)
{
    const auto id = text(zone, QStringLiteral("zone_id"));
    if (!id)
        return;
    const auto stored = m_zones.constFind(*id);
    const std::optional<QString> oldState =
        stored == m_zones.cend() ? std::nullopt : text(*stored, QStringLiteral("state"));
    const std::optional<QString> newState = text(zone, QStringLiteral("state"));
    const QDateTime now = m_clock.now();

    // Stamped on entering "playing" only: playing to playing keeps the time, while playing,
    // loading, playing restarts it.
    if (newState == kPlaying && oldState != kPlaying)
        m_playingSince.insert(*id, now);
    // The old state counts as well, so the update that pauses or stops a zone still marks the
    // moment it last played.
    if (isActive(oldState) || isActive(newState))
        m_lastPlayed.insert(*id, now);
    if (newState == kPaused) {
        // Further updates of a paused zone keep the first time; otherwise each one would restart
        // the timeout that isPausedTooLong() measures.
        if (oldState != kPaused || !m_pausedAt.contains(*id))
            m_pausedAt.insert(*id, now);
    } else {
        m_pausedAt.remove(*id);
    }
    m_zones.insert(*id, zone);
}

// Changes only the position inside a stored zone. Entries for unknown zones, or for zones with
// nothing playing, are dropped, and neither the state nor the time stamps are touched.
void RoonZones::seek(const QJsonObject &entry)
{
    const auto id = text(entry, QStringLiteral("zone_id"));
    if (!id)
        return;
    const auto found = m_zones.find(*id);
    if (found == m_zones.end())
        return;
    const QJsonValue nowPlayingValue = found->value(QStringLiteral("now_playing"));
    if (!nowPlayingValue.isObject())
        return;
    QJsonObject nowPlaying = nowPlayingValue.toObject();
    const auto position = entry.constFind(QStringLiteral("seek_position"));
    if (position != entry.constEnd())
        nowPlaying.insert(QStringLiteral("seek_position"), *position);
    else
        nowPlaying.remove(QStringLiteral("seek_position"));
    // toObject() returned a copy, so the change reaches the stored zone only through this insert.
    found->insert(QStringLiteral("now_playing"), nowPlaying);
}

// Decides whether a paused zone should be treated as stopped. A timeout of zero or less turns the
// rule off, and a zone without a recorded pause time is not too long paused. The comparison is
// strict: at the default of 300, exactly 300 seconds is still an ordinary pause.
bool RoonZones::isPausedTooLong(const QJsonObject &zone) const
{
    if (text(zone, QStringLiteral("state")) != kPaused || m_pausedTimeout <= 0)
        return false;
    const auto id = text(zone, QStringLiteral("zone_id"));
    if (!id)
        return false;
    const auto since = m_pausedAt.constFind(*id);
    if (since == m_pausedAt.cend())
        return false;
    return Clock::secondsBetween(*since, m_clock.now()) > m_pausedTimeout;
}

// With a name, returns the match or none and does not fall back to another zone. Without one,
// active zones win over paused ones; stopped zones and those paused too long are not considered.
std::optional<QJsonObject> RoonZones::findZone(const std::optional<QString> &name) const
{
    // The map is sorted by zone id, so among several matches or equal times the lowest id wins.
    const QList<QJsonObject> all = m_zones.values();
    if (name) {
        const QString wanted = name->toLower();
        // The exact pass runs before the partial one, so "kitchen" finds "Kitchen" even if
        // "Kitchen 2" comes earlier in the map.
        for (const QJsonObject &zone : all) {
            const auto display = text(zone, QStringLiteral("display_name"));
            if (display && display->toLower() == wanted)
                return zone;
        }
        for (const QJsonObject &zone : all) {
            const auto display = text(zone, QStringLiteral("display_name"));
            if (display && display->toLower().contains(wanted))
                return zone;
        }
        return std::nullopt;
    }

    const auto timeOf = [](const QHash<QString, QDateTime> &map, const QJsonObject &zone) {
        const auto found = map.constFind(zone.value(QStringLiteral("zone_id")).toString());
        // A zone without a time stamp ranks below every zone that has one.
        return found == map.cend() ? qint64(std::numeric_limits<qint64>::min()) : found->toMSecsSinceEpoch();
    };
    QList<QJsonObject> active;
    QList<QJsonObject> resting;
    for (const QJsonObject &zone : all) {
        const auto state = text(zone, QStringLiteral("state"));
        if (isActive(state))
            active.append(zone);
        else if (state == kPaused && !isPausedTooLong(zone))
            resting.append(zone);
    }
    // Among active zones the one that started playing last wins; a newly started zone therefore
    // takes over from one that has played for hours.
    if (!active.isEmpty()) {
        return *std::max_element(active.cbegin(), active.cend(), [&](const QJsonObject &a, const QJsonObject &b) {
            return timeOf(m_playingSince, a) < timeOf(m_playingSince, b);
        });
    }
    if (!resting.isEmpty()) {
        return *std::max_element(resting.cbegin(), resting.cend(), [&](const QJsonObject &a, const QJsonObject &b) {
            return timeOf(m_lastPlayed, a) < timeOf(m_lastPlayed, b);
        });
    }
    return std::nullopt;
}

// Reads the first output only, so for a grouped zone the others have no say. None when there is no
// absolute scale to compute from.
std::optional<int> RoonZones::volumePercent(const QJsonObject &zone)
{
    const QJsonArray outputs = zone.value(QStringLiteral("outputs")).toArray();
    if (outputs.isEmpty() || !outputs.first().isObject())
        return std::nullopt;
    const QJsonValue volumeValue = outputs.first().toObject().value(QStringLiteral("volume"));
    if (!volumeValue.isObject())
        return std::nullopt;
    const QJsonObject volume = volumeValue.toObject();
    if (text(volume, QStringLiteral("type")) == QLatin1String("incremental"))
        return std::nullopt;
    const auto min = number(volume, QStringLiteral("min"));
    const auto max = number(volume, QStringLiteral("max"));
    const auto value = number(volume, QStringLiteral("value"));
    // Written as a negated comparison so that an empty or reversed range, which would divide by
    // zero or flip the scale, ends here.
    if (!min || !max || !value || !(*max > *min))
        return std::nullopt;
    // For example, min -80, max 0 and value -20 give 60 / 80 * 100 = 75.
    return roundedInt((*value - *min) / (*max - *min) * 100.0);
}

// Fills the Track in stages and returns early, so later fields keep their empty defaults: no
// registered Core gives the status text as error, and a stopped zone gives just its name and
// state.
Track RoonZones::track(const std::optional<QString> &name, const Session &session) const
{
    Track t = Track::empty(SourceID::roon);
    if (!session.coreName) {
        t.error = session.statusText;
        return t;
    }
    t.state = PlayState::stopped;

    // An empty name counts as no name. A preferred zone is then searched for like a named one, so
    // if it is absent the result is an error rather than another zone.
    std::optional<QString> wanted;
    if (name && !name->isEmpty())
        wanted = *name;
    else if (!m_preferredZone.isEmpty())
        wanted = m_preferredZone;
    const auto found = findZone(wanted);
    if (!found) {
        // Finding no candidate without a wanted name is no error; the track is simply stopped.
        if (wanted)
            t.error = QStringLiteral("Roon zone not found: ") + *wanted;
        return t;
    }
    const QJsonObject &zone = *found;

    t.zone = text(zone, QStringLiteral("display_name")).value_or(QString());
    const auto state = text(zone, QStringLiteral("state"));
    t.state = !state || *state == kStopped       ? PlayState::stopped
        : isActive(state)                       ? PlayState::playing
        : *state == kPaused                     ? PlayState::paused
                                                : PlayState::unknown;
    // Comes after the state mapping because it overrides "paused", and returns before any title or
    // artwork is filled in.
    if (isPausedTooLong(zone)) {
        t.state = PlayState::stopped;
        return t;
    }
    if (t.state == PlayState::stopped)
        return t;
    const QJsonValue nowPlayingValue = zone.value(QStringLiteral("now_playing"));
    if (!nowPlayingValue.isObject())
        return t;
    const QJsonObject nowPlaying = nowPlayingValue.toObject();

    const auto line = [&](const QString &display, const QString &key) -> std::optional<QString> {
        const QJsonValue lines = nowPlaying.value(display);
        if (!lines.isObject())
            return std::nullopt;
        return text(lines.toObject(), key);
    };
    const QString three = QStringLiteral("three_line");
    const QString two = QStringLiteral("two_line");
    const QString one = QStringLiteral("one_line");
    const QString line1 = QStringLiteral("line1");
    const QString line2 = QStringLiteral("line2");
    // Each field falls back on its own from the three-line to the two-line texts; only the title
    // goes on to the one-line text.
    t.title = line(three, line1).value_or(line(two, line1).value_or(line(one, line1).value_or(QString())));
    t.artists = line(three, line2).value_or(line(two, line2).value_or(QString()));
    // "A / B" gives the artist "A", while artists keeps the full text.
    const qsizetype separator = t.artists.indexOf(QLatin1String(" / "));
    t.artist = separator < 0 ? t.artists : t.artists.left(separator);
    t.album = line(three, QStringLiteral("line3")).value_or(QString());
    t.duration = number(nowPlaying, QStringLiteral("length")).value_or(0.0);
    t.position = number(nowPlaying, QStringLiteral("seek_position")).value_or(0.0);

    if (const auto remaining = number(zone, QStringLiteral("queue_items_remaining"))) {
        // Only an exact whole number is taken: 12.5 rounds to 13, differs from it and leaves the
        // field unset.
        const auto whole = roundedInt(*remaining);
        if (whole && double(*whole) == *remaining)
            t.queueRemaining = *whole;
    }
    t.volume = volumePercent(zone);

    const QString imageKey = text(nowPlaying, QStringLiteral("image_key")).value_or(QString());
    // Joins zone, image and title, as in "z1:img:Song", so the id stays the same while only
    // position, volume or state change.
    t.id = text(zone, QStringLiteral("zone_id")).value_or(QString()) + QLatin1Char(':') + imageKey
        + QLatin1Char(':') + t.title;
    // Strict parsing rejects a key with characters a URL may not hold, and the track then has no
    // artwork. The artwork key leaves out the Core's address, so it survives a change of address.
    if (!imageKey.isEmpty() && session.coreHTTP) {
        const QUrl url(*session.coreHTTP + QStringLiteral("/api/image/") + imageKey
                           + QStringLiteral("?scale=fit&width=640&height=640&format=image/jpeg"),
                       QUrl::StrictMode);
        if (url.isValid()) {
            t.artworkURL = url;
            t.artworkKey = QStringLiteral("roon:") + imageKey;
        }
    }
    return t;
}

QStringList RoonZones::zoneNames() const
{
    QStringList names;
    for (const QJsonObject &zone : m_zones) {
        if (const auto name = text(zone, QStringLiteral("display_name")))
            names.append(*name);
    }
    const QCollator collator = naturalOrder();
    // Stable, so zones whose names compare equal stay in order of zone id.
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return names;
}

QList<QPair<QString, QString>> RoonZones::zoneList() const
{
    QList<QPair<QString, QString>> list;
    for (const QJsonObject &zone : m_zones) {
        const auto name = text(zone, QStringLiteral("display_name"));
        if (!name)
            continue;
        // Applies the same pause rule as track(), so the list and the shown track agree on a zone
        // paused too long. A missing state also reads as stopped; other states pass through
        // unchanged.
        const QString state = isPausedTooLong(zone) ? kStopped : text(zone, QStringLiteral("state")).value_or(kStopped);
        list.append({*name, state});
    }
    const QCollator collator = naturalOrder();
    std::stable_sort(list.begin(), list.end(), [&](const auto &a, const auto &b) {
        return collator.compare(a.first, b.first) < 0;
    });
    return list;
}
