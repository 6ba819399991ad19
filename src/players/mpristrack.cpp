#include "mpristrack.h"

#include "textrules.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <cmath>
#include <limits>

namespace {

const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Looks a key up exactly, then ignoring letter case (some players write
// "xesam:tracknumber").
QVariant lookup(const QVariantMap &map, const QString &key)
{
    auto it = map.constFind(key);
    if (it != map.constEnd())
        return *it;
    for (auto i = map.constBegin(); i != map.constEnd(); ++i) {
        if (i.key().compare(key, Qt::CaseInsensitive) == 0)
            return i.value();
    }
    return {};
}

// A text, or the first of a list of texts.
QString text(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        return list.isEmpty() ? QString() : list.first();
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : text(list.first());
    }
    if (value.typeId() == QMetaType::QVariantMap)
        return {};
    return value.toString();
}

std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A track or disc number or count: a whole number above 0 that fits an int;
// anything else (negative, huge, not a number) means none, 0.
int countOf(double value)
{
    const auto whole = TextRules::wholePart<int>(value);
    return whole && *whole > 0 ? *whole : 0;
}

// "4", 4 or "4/12": the number, and the count after a slash when there is one.
QPair<int, int> ordinal(const QVariant &value)
{
    if (const auto n = number(value))
        return {countOf(*n), 0};
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{1,9})\s*(?:/\s*(\d{1,9}))?)"));
    const QRegularExpressionMatch m = form.match(text(value));
    if (!m.hasMatch())
        return {0, 0};
    return {m.captured(1).toInt(), m.captured(2).toInt()};
}

// The year of xesam:contentCreated: a number, or the first four digits of a
// date in any of the forms players send.
std::optional<int> yearOf(const QVariant &created)
{
    static const QRegularExpression yearForm(QStringLiteral(R"(^\s*(\d{4}))"));
    int year = 0;
    if (const auto n = number(created); n && *n >= 1 && *n <= 9999)
        year = int(*n);
    else if (const QRegularExpressionMatch m = yearForm.match(text(created)); m.hasMatch())
        year = m.captured(1).toInt();
    return year > 0 ? std::optional<int>(year) : std::nullopt;
}

// MPRIS knows three states; anything else a player says is no state we can show.
PlayState stateOf(const QVariant &status)
{
    const QString s = text(status).trimmed();
    if (s == QLatin1String("Playing"))
        return PlayState::playing;
    if (s == QLatin1String("Paused"))
        return PlayState::paused;
    if (s == QLatin1String("Stopped"))
        return PlayState::stopped;
    return PlayState::unknown;
}

// An absolute http(s) address, or nothing.
std::optional<QUrl> httpAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.isRelative() && url.scheme().startsWith(QLatin1String("http")))
        return url;
    return std::nullopt;
}

} // namespace

namespace Mpris {

qint64 microseconds(const QVariant &value)
{
    std::optional<qint64> whole;
    switch (value.typeId()) {
    // Whole numbers exactly: a double cannot hold every 64-bit value.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        whole = value.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            whole = qint64(value.toULongLong());
        break;
    default:
        if (const auto n = number(value))
            whole = TextRules::wholePart<qint64>(*n);
    }
    return whole && *whole > 0 ? *whole : 0;
}

QString trackId(const QVariantMap &metadata)
{
    QString id = text(lookup(metadata, QStringLiteral("mpris:trackid")));
    if (id == noTrack)
        id.clear();
    const QString url = text(lookup(metadata, QStringLiteral("xesam:url")));
    QStringList parts{id};
    if (!url.isEmpty()) {
        parts << url;
    } else {
        parts << text(lookup(metadata, QStringLiteral("xesam:title")))
              << text(lookup(metadata, QStringLiteral("xesam:artist")))
              << text(lookup(metadata, QStringLiteral("xesam:album")));
    }
    for (const QString &p : std::as_const(parts)) {
        if (!p.isEmpty())
            return parts.join(QLatin1Char('|'));
    }
    return {};
}

QString artUrl(const QVariantMap &metadata)
{
    return text(lookup(metadata, QStringLiteral("mpris:artUrl"))).trimmed();
}

} // namespace Mpris

Track mpristrack(SourceID source, const QVariantMap &properties)
{
    Track t = Track::empty(source);
    t.state = stateOf(lookup(properties, QStringLiteral("PlaybackStatus")));
    // A stopped player has no current track worth showing.
    if (t.state == PlayState::stopped)
        return t;

    const bool spotify = source == SourceID::spotify;
    const QVariantMap meta = lookup(properties, QStringLiteral("Metadata")).toMap();
    auto field = [&meta](const char *key) { return text(lookup(meta, QString::fromLatin1(key))); };

    t.title = field("xesam:title");
    t.artist = field("xesam:artist");
    t.album = field("xesam:album");
    t.albumArtist = field("xesam:albumArtist");
    t.duration = double(Mpris::microseconds(lookup(meta, QStringLiteral("mpris:length")))) / 1e6;
    t.position = double(Mpris::microseconds(lookup(properties, QStringLiteral("Position")))) / 1e6;
    if (!spotify) {
        t.genre = field("xesam:genre");
        t.year = yearOf(lookup(meta, QStringLiteral("xesam:contentCreated")));
    }
    t.id = Mpris::trackId(meta);
    const auto trackNo = ordinal(lookup(meta, QStringLiteral("xesam:trackNumber")));
    t.trackNumber = trackNo.first;
    t.trackCount = spotify ? 0 : trackNo.second;
    t.discNumber = ordinal(lookup(meta, QStringLiteral("xesam:discNumber"))).first;
    if (const auto v = number(lookup(properties, QStringLiteral("Volume"))))
        t.volume = int(std::lround(qBound(0.0, *v * 100, 100.0)));

    const QString named = Mpris::artUrl(meta);
    const std::optional<QUrl> cover = httpAddress(named);
    if (spotify) {
        if (cover) {
            t.artworkURL = cover;
            t.artworkKey = QStringLiteral("spotify:") + cover->toString(QUrl::FullyEncoded);
        }
        return t;
    }
    if (!t.id.isEmpty())
        t.artworkKey = QStringLiteral("music:") + t.id;
    // An http(s) cover is fetched by address; any named cover is part of the
    // key, so a cover the player names late, or changes, is fetched anew.
    if (cover) {
        t.artworkURL = cover;
        t.artworkKey = (t.artworkKey.isEmpty() ? QStringLiteral("music:") : t.artworkKey + QLatin1Char(' '))
            + cover->toString(QUrl::FullyEncoded);
    } else if (!named.isEmpty() && !t.artworkKey.isEmpty()) {
        t.artworkKey += QLatin1Char(' ') + named;
    }
    return t;
}
