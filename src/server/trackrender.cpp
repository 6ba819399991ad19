/*
 * Turns a Track into the feed's JSON and into the one-line texts for displays. trackJSON() builds
 * the whole object, with text folded to ASCII on request and numbers rounded by decimalNumber(),
 * and jsonBody() writes it out. To avoid doing that per request, trackShape() renders once and
 * cuts the bytes around the "updated" number, and trackBody() puts the current time into the gap.
 * Both routes must format that number through updatedValue(), or their bytes would differ.
 */
#include "trackrender.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <charconv>
#include <cmath>

namespace TrackRender {

// Missing parts take their punctuation with them: artist "A" and album "B" without a title give "A
// (B)", and an album alone gives "B" without brackets. A stream title replaces all three.
QString displayLine(const Track &track)
{
    if (!track.streamTitle.isEmpty())
        return track.streamTitle;
    QString line = track.artist;
    if (!track.title.isEmpty())
        line = line.isEmpty() ? track.title : line + QStringLiteral(" - ") + track.title;
    if (!track.album.isEmpty())
        line = line.isEmpty() ? track.album : line + QStringLiteral(" (") + track.album + QLatin1Char(')');
    return line;
}

namespace {
// Letters and marks that compatibility decomposition would drop or mangle.
const QHash<char16_t, QString> &foldTable()
{
    static const QHash<char16_t, QString> table{
        {u'\u0131', QStringLiteral("i")},  {u'\u0130', QStringLiteral("I")},  {u'ş', QStringLiteral("s")},
        {u'Ş', QStringLiteral("S")},       {u'ğ', QStringLiteral("g")},       {u'Ğ', QStringLiteral("G")},
        {u'ç', QStringLiteral("c")},       {u'Ç', QStringLiteral("C")},       {u'ö', QStringLiteral("o")},
        {u'Ö', QStringLiteral("O")},       {u'ü', QStringLiteral("u")},       {u'Ü', QStringLiteral("U")},
        {u'ß', QStringLiteral("ss")},      {u'æ', QStringLiteral("ae")},      {u'Æ', QStringLiteral("AE")},
        {u'ø', QStringLiteral("o")},       {u'Ø', QStringLiteral("O")},       {u'œ', QStringLiteral("oe")},
        {u'Œ', QStringLiteral("OE")},      {u'\u2018', QStringLiteral("'")},  {u'\u2019', QStringLiteral("'")},
        {u'\u201C', QStringLiteral("\"")}, {u'\u201D', QStringLiteral("\"")}, {u'\u2013', QStringLiteral("-")},
        {u'\u2014', QStringLiteral("-")},  {u'\u2026', QStringLiteral("...")},
    };
    return table;
}
} // namespace

// Works in two passes. The table handles letters such as ß or ø, which have no decomposition and
// would vanish in the second pass. That pass splits the rest, so é becomes e plus an accent, and
// keeps only codes below 128. Text in a script without ASCII equivalents therefore shrinks,
// possibly to an empty string.
QString asciiFold(const QString &text)
{
    // Composing first makes a letter followed by a combining mark match its precomposed table entry.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    const auto &table = foldTable();
    QString replaced;
    replaced.reserve(composed.size());
    for (QChar c : composed) {
        auto it = table.constFind(c.unicode());
        if (it != table.constEnd())
            replaced += *it;
        else
            replaced += c;
    }
    const QString decomposed = replaced.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.unicode() < 128)
            out += c;
    }
    return out;
}

// Prints the value with fixed decimals and parses the text back, which gives the double nearest to
// the short decimal: 0.33333 at four places becomes 0.3333 and is written that way. Infinity and
// NaN have no JSON number, so they become 0.
QJsonValue decimalNumber(double value, int places)
{
    if (!std::isfinite(value))
        return 0;
    // The largest double has 309 digits before the point; with sign and point that leaves room for
    // 89 decimals. If more are asked for, to_chars reports an error and the result is 0.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (result.ec != std::errc())
        return 0;
    double rounded = 0;
    std::from_chars(buffer, result.ptr, rounded);
    // -0.04 at one place prints as "-0.0" and parses to negative zero, which equals 0 and is
    // replaced here by the positive one.
    if (rounded == 0)
        rounded = 0; // no "-0"
    return rounded;
}

namespace {
const QString updatedKey = QStringLiteral("updated");

// Seconds since the epoch with milliseconds as decimals: 1500 ms gives 1.5.
QJsonValue updatedValue(const QDateTime &now)
{
    return decimalNumber(now.toMSecsSinceEpoch() / 1000.0, 3);
}

QJsonValue optionalInt(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
} // namespace

QString sourceName(std::optional<SourceID> source)
{
    return source ? Sources::rawValue(*source) : QStringLiteral("none");
}

QString stateName(PlayState state)
{
    // Without a default label the compiler can warn when a new state lacks a case; until it has
    // one, it is reported as unknown.
    switch (state) {
    case PlayState::playing: return QStringLiteral("playing");
    case PlayState::paused: return QStringLiteral("paused");
    case PlayState::stopped: return QStringLiteral("stopped");
    case PlayState::notRunning: return QStringLiteral("not_running");
    case PlayState::unknown: break;
    }
    return QStringLiteral("unknown");
}

QJsonObject trackJSON(const Track &track, bool ascii, const QString &base,
                      const std::optional<QString> &artworkPath, const QDateTime &now)
{
    const auto fold = [ascii](const QString &text) { return ascii ? asciiFold(text) : text; };
    const QString line = displayLine(track);
    // A duration of 0, as for a track of unknown length, gives 0 instead of a division by zero.
    // The quotient is not clamped: position 250 of 200 gives 1.25.
    const double progress = track.duration > 0 ? track.position / track.duration : 0;

    QJsonObject o;
    o.insert(QStringLiteral("source"), sourceName(track.source));
    o.insert(QStringLiteral("running"), track.state != PlayState::notRunning);
    o.insert(QStringLiteral("state"), stateName(track.state));
    o.insert(QStringLiteral("playing"), track.state == PlayState::playing);
    o.insert(QStringLiteral("title"), fold(track.title));
    o.insert(QStringLiteral("artist"), fold(track.artist));
    o.insert(QStringLiteral("artists"), fold(track.artists.isEmpty() ? track.artist : track.artists));
    o.insert(QStringLiteral("album"), fold(track.album));
    o.insert(QStringLiteral("album_artist"), fold(track.albumArtist));
    o.insert(QStringLiteral("genre"), fold(track.genre));
    o.insert(QStringLiteral("year"), optionalInt(track.year));
    o.insert(QStringLiteral("duration"), decimalNumber(track.duration, 1));
    o.insert(QStringLiteral("position"), decimalNumber(track.position, 1));
    o.insert(QStringLiteral("progress"), decimalNumber(progress, 4));
    o.insert(QStringLiteral("id"), fold(track.id));
    o.insert(QStringLiteral("stream_title"), fold(track.streamTitle));
    o.insert(QStringLiteral("zone"), fold(track.zone));
    o.insert(QStringLiteral("text"), fold(line));
    // Folded whatever `ascii` says, so a display can pick this member without asking for an ASCII
    // answer.
    o.insert(QStringLiteral("text_ascii"), asciiFold(line));
    o.insert(QStringLiteral("error"), track.error ? QJsonValue(fold(*track.error)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("track_number"), track.trackNumber);
    o.insert(QStringLiteral("track_count"), track.trackCount);
    o.insert(QStringLiteral("disc_number"), track.discNumber);
    o.insert(QStringLiteral("playlist"), fold(track.playlist));
    o.insert(QStringLiteral("queue_index"), track.queueIndex);
    o.insert(QStringLiteral("queue_count"), track.queueCount);
    o.insert(QStringLiteral("queue_remaining"), optionalInt(track.queueRemaining));
    o.insert(QStringLiteral("volume"), optionalInt(track.volume));
    // Base and path go in unfolded, since changing a character would change the address.
    o.insert(QStringLiteral("artwork_url"),
             artworkPath ? QJsonValue(base + *artworkPath) : QJsonValue(QJsonValue::Null));
    o.insert(updatedKey, updatedValue(now));
    return o;
}

// QJsonDocument holds only an object or an array, so any other value, such as a bare number or
// null, comes out as "{}". A lone number has to be wrapped in an object to be written, as
// trackBody() does.
QByteArray jsonBody(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QByteArrayLiteral("{}");
}

TrackShape trackShape(const Track &track, bool ascii, const QString &base, const std::optional<QString> &artworkPath)
{
    // Rendered with "updated" at 0, written as a lone digit. Inside strings the
    // writer escapes every quote, so "updated": with a bare quote is the member.
    const QByteArray body = jsonBody(trackJSON(track, ascii, base, artworkPath, QDateTime::fromMSecsSinceEpoch(0)));
    const QByteArray member = '"' + updatedKey.toLatin1() + "\":";
    // `at` is the index of the placeholder digit. It belongs to neither half: `before` ends with
    // the colon, and `after` starts one byte past the digit, at the comma before "volume", the
    // next key in sorted order.
    const qsizetype at = body.indexOf(member + '0') + member.size();
    return {body.left(at), body.mid(at + 1)};
}

QByteArray trackBody(const TrackShape &shape, const QDateTime &now)
{
    // The number as the writer puts it: alone in an object, between its key and the closing brace.
    const QByteArray alone = jsonBody(QJsonObject{{updatedKey, updatedValue(now)}});
    // The 4 counts the opening brace, two quotes and the colon. For {"updated":1.5}, 15 bytes
    // long, start is 7 + 4 = 11 and the length is 15 - 11 - 1 = 3, which leaves "1.5".
    const qsizetype start = updatedKey.size() + 4;
    const QByteArrayView number = QByteArrayView(alone).sliced(start, alone.size() - start - 1);
    QByteArray body;
    body.reserve(shape.before.size() + number.size() + shape.after.size());
    body.append(shape.before).append(number).append(shape.after);
    return body;
}

} // namespace TrackRender
