/*
 * Turns a player's MPRIS properties into one line of separated fields that FieldLineReader can
 * split again. plain unwraps D-Bus values recursively; build does not call it, so wrapped values
 * have to go through it beforehand. build then finds each property with lookup, reads it leniently
 * through text, number, ordinal or microseconds, and places it by its FieldLine position. Text
 * from the player passes through clean before the join, because a stray separator would break the
 * positions.
 */
#include "mprisfieldline.h"

#include "fieldline.h"
#include "textrules.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace {

using FieldLine::separator;
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Reads one element and moves the argument's read position past it. The containers call this again
// for each child, so every begin needs its matching end before the next sibling can be read.
QVariant plainArgument(const QDBusArgument &arg)
{
    switch (arg.currentType()) {
    case QDBusArgument::BasicType:
        // A basic element can still be an object path or a signature, which plain turns into text.
        return MprisFieldLine::plain(arg.asVariant());
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        arg >> inner;
        return MprisFieldLine::plain(inner.variant());
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd())
            list.append(plainArgument(arg));
        arg.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList list;
        arg.beginStructure();
        while (!arg.atEnd())
            list.append(plainArgument(arg));
        arg.endStructure();
        return list;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            // Key and value are read in two statements because the order matters: as arguments of
            // a single call they could be evaluated either way round.
            const QVariant key = plainArgument(arg);
            const QVariant value = plainArgument(arg);
            arg.endMapEntry();
            map.insert(key.toString(), value);
        }
        arg.endMap();
        return map;
    }
    default:
        return {};
    }
}

// Looks a key up exactly, then ignoring letter case (some players write
// "xesam:tracknumber").
QVariant lookup(const QVariantMap &map, const QString &key)
{
    auto it = map.constFind(key);
    if (it != map.constEnd())
        return *it;
    // Reached only without an exact match; if several keys differ only in case, the first in map
    // order wins.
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
    // An artist list of "A" and "B" gives "A"; a nested list is followed down to its first
    // element.
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : text(list.first());
    }
    if (value.typeId() == QMetaType::QVariantMap)
        return {};
    return value.toString();
}

// Accepts number types and numeric texts only. A bool gives nothing, although QVariant could
// convert it to 1, and so do infinities and NaN.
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
    // A plain 4 or "4" ends here with count 0; "4/12" is not a number and goes on to the pattern,
    // giving 4 and 12.
    if (const auto n = number(value))
        return {countOf(*n), 0};
    // Nine digits at most keep both captures within an int. Without a slash the second capture is
    // empty and toInt() makes it 0.
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{1,9})\s*(?:/\s*(\d{1,9}))?)"));
    const QRegularExpressionMatch m = form.match(text(value));
    if (!m.hasMatch())
        return {0, 0};
    return {m.captured(1).toInt(), m.captured(2).toInt()};
}

// Writes seconds without an exponent, to the microsecond: 215.5 becomes "215.500000", then
// "215.5". For 180 the zeros go only as far as the point, which is then dropped too, leaving
// "180".
QString decimal(double value)
{
    QString t = QString::number(value, 'f', 6);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

QString clean(QString field)
{
    // The separator inside a field would shift every later field.
    field.replace(separator, QLatin1Char(' '));
    return field;
}

QString stateWord(const QVariant &status)
{
    const QString s = text(status).trimmed();
    if (s == QLatin1String("Playing"))
        return QStringLiteral("playing");
    if (s == QLatin1String("Paused"))
        return QStringLiteral("paused");
    if (s == QLatin1String("Stopped"))
        return QStringLiteral("stopped");
    // Other words pass through in lower case, so "PLAYING" still ends as "playing". A missing
    // status stays empty, which the reader takes as unknown.
    return s.toLower();
}

} // namespace

QVariant MprisFieldLine::plain(const QVariant &value)
{
    // The ids of the D-Bus types are registered at run time, so they are compared one by one
    // instead of in a switch.
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusArgument>())
        return plainArgument(value.value<QDBusArgument>());
    if (type == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (type == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    if (type == QMetaType::QVariantMap) {
        // The map is a copy, so the caller's value keeps its wrappers.
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = plain(*it);
        return map;
    }
    if (type == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &v : list)
            v = plain(v);
        return list;
    }
    return value;
}

qint64 MprisFieldLine::microseconds(const QVariant &value)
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
        // A value beyond the signed range leaves whole unset and ends as 0.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            whole = qint64(value.toULongLong());
        break;
    default:
        // Doubles and numeric texts come this way, so "215000000" is accepted as a length too.
        if (const auto n = number(value))
            whole = TextRules::wholePart<qint64>(*n);
    }
    return whole && *whole > 0 ? *whole : 0;
}

QString MprisFieldLine::trackId(const QVariantMap &metadata)
{
    QString id = text(lookup(metadata, QStringLiteral("mpris:trackid")));
    // MPRIS uses this path to say that there is no current track, so it must not count as an id.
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
    // With all parts empty the join would still give "|||", which the reader would take for a real
    // id and build an artwork key from.
    for (const QString &p : std::as_const(parts)) {
        if (!p.isEmpty())
            return clean(parts.join(QLatin1Char('|')));
    }
    return {};
}

QString MprisFieldLine::artUrl(const QVariantMap &metadata)
{
    // Trimming makes an address of white space only count as no cover in build.
    return text(lookup(metadata, QStringLiteral("mpris:artUrl"))).trimmed();
}

QString MprisFieldLine::build(const QVariantMap &properties, bool spotify)
{
    const QString state = clean(stateWord(lookup(properties, QStringLiteral("PlaybackStatus"))));
    // One field is enough here, since the reader takes each further group only when the line is
    // long enough.
    if (state == QLatin1String("stopped"))
        return state;

    const QVariantMap meta = lookup(properties, QStringLiteral("Metadata")).toMap();
    auto field = [&meta](const char *key) { return clean(text(lookup(meta, QString::fromLatin1(key)))); };

    const qint64 lengthUs = microseconds(lookup(meta, QStringLiteral("mpris:length")));
    const qint64 positionUs = microseconds(lookup(properties, QStringLiteral("Position")));

    static const QRegularExpression yearForm(QStringLiteral(R"(^\s*(\d{4}))"));
    const QVariant created = lookup(meta, QStringLiteral("xesam:contentCreated"));
    qint64 year = 0;
    // 2004 is taken directly. "2004-05-01" is not a number and "20040501" is above 9999, so both
    // fall through to the pattern, which takes the leading 2004.
    if (const auto n = number(created); n && *n >= 1 && *n <= 9999)
        year = qint64(*n);
    else if (const QRegularExpressionMatch m = yearForm.match(text(created)); m.hasMatch())
        year = m.captured(1).toLongLong();

    const auto trackNo = ordinal(lookup(meta, QStringLiteral("xesam:trackNumber")));
    const auto discNo = ordinal(lookup(meta, QStringLiteral("xesam:discNumber")));

    // -1 stands for an unreported volume; the reader keeps only values from 0 up. A reported 0.756
    // becomes 76, and anything above 1.0 is held at 100.
    QString volume = QStringLiteral("-1");
    if (const auto v = number(lookup(properties, QStringLiteral("Volume"))))
        volume = QString::number(std::lround(qBound(0.0, *v * 100, 100.0)));

    using namespace FieldLine;
    const QString zero = QStringLiteral("0");
    // Spotify's line always ends with the cover address; the local player's
    // only when the player names one.
    const QString cover = clean(artUrl(meta));
    // The list starts with all its fields present and empty, so they can be set by position and
    // those never assigned still keep their place in the line.
    QStringList fields(spotify || !cover.isEmpty() ? coverFields : musicFields);
    fields[State] = state;
    fields[Title] = field("xesam:title");
    fields[Artist] = field("xesam:artist");
    fields[Album] = field("xesam:album");
    fields[AlbumArtist] = field("xesam:albumArtist");
    // Microseconds become seconds: 215500000 gives "215.5".
    fields[Duration] = decimal(double(lengthUs) / 1e6);
    fields[Position] = decimal(double(positionUs) / 1e6);
    fields[Genre] = spotify ? QString() : field("xesam:genre");
    fields[Year] = spotify ? zero : QString::number(year);
    // trackId has already replaced any separator, so its result goes in as it is.
    fields[Id] = trackId(meta);
    // MPRIS has no stream title and names no playlist; both stay empty.
    fields[TrackNumber] = QString::number(trackNo.first);
    fields[TrackCount] = spotify ? zero : QString::number(trackNo.second);
    fields[DiscNumber] = QString::number(discNo.first);
    fields[QueueIndex] = zero;
    fields[QueueCount] = zero;
    fields[Volume] = volume;
    // The shorter list has no slot for the cover, so the size decides whether it may be written.
    if (fields.size() == coverFields)
        fields[ArtworkURL] = cover;
    return fields.join(separator);
}
