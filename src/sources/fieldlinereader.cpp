#include "fieldlinereader.h"

#include "textrules.h"

#include <QStringList>
#include <QUrl>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// The C locale, whatever the process locale is.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

int toInt(qint64 value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

// The field as an absolute http(s) address, white space and line breaks trimmed.
std::optional<QUrl> httpAddress(const QString &field)
{
    const QUrl url(field.trimmed(), QUrl::StrictMode);
    if (url.isValid() && !url.isRelative() && url.scheme().startsWith(QLatin1String("http")))
        return url;
    return std::nullopt;
}

} // namespace

double FieldLineReader::number(const QString &text)
{
    QString t = TextRules::trimSpacesAndTabs(text);
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty() || t.at(0).isSpace())
        return 0;
    const QByteArray bytes = t.toUtf8();
    // An embedded NUL would end the conversion early; that is "not entirely a number".
    if (bytes.contains('\0'))
        return 0;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return 0;
    return value;
}

qint64 FieldLineReader::whole(const QString &text)
{
    const double value = std::trunc(number(text));
    // 2^63 itself is already out of range; -2^63 is in.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return 0;
    return qint64(value);
}

Track FieldLineReader::read(SourceID source, const std::optional<QString> &resultText)
{
    Track track = Track::empty(source);
    const QStringList fields = resultText.value_or(QString()).split(separator);

    const QString state = fields.at(0).trimmed();
    track.state = state.isEmpty() ? TrackStates::unknown : state;

    if (fields.size() >= 11) {
        track.title = fields.at(1);
        track.artist = fields.at(2);
        track.album = fields.at(3);
        track.albumArtist = fields.at(4);
        track.duration = number(fields.at(5));
        track.position = number(fields.at(6));
        track.genre = fields.at(7);
        const qint64 year = whole(fields.at(8));
        if (year > 0)
            track.year = toInt(year);
        track.id = fields.at(9);
        track.streamTitle = fields.at(10);
    }
    if (fields.size() >= 17) {
        track.trackNumber = toInt(whole(fields.at(11)));
        track.trackCount = toInt(whole(fields.at(12)));
        track.discNumber = toInt(whole(fields.at(13)));
        track.playlist = fields.at(14);
        track.queueIndex = toInt(whole(fields.at(15)));
        track.queueCount = toInt(whole(fields.at(16)));
    }
    if (fields.size() >= 18) {
        const qint64 volume = whole(fields.at(17));
        if (volume >= 0)
            track.volume = toInt(volume);
    }

    const std::optional<QUrl> cover = fields.size() >= 19 ? httpAddress(fields.at(18)) : std::nullopt;
    if (source == SourceID::music) {
        if (!track.id.isEmpty() && track.streamTitle.isEmpty())
            track.artworkKey = QStringLiteral("music:") + track.id;
        // A player over MPRIS names its cover in a 19th field. An http(s) cover
        // is fetched by address; any named cover is part of the key, so a cover
        // the player names late, or changes, is fetched anew.
        const QString named = fields.size() >= 19 ? fields.at(18).trimmed() : QString();
        if (cover) {
            track.artworkURL = cover;
            track.artworkKey = (track.artworkKey.isEmpty() ? QStringLiteral("music:") : track.artworkKey + separator)
                + cover->toString(QUrl::FullyEncoded);
        } else if (!named.isEmpty() && !track.artworkKey.isEmpty()) {
            track.artworkKey += separator + named;
        }
    } else if (source == SourceID::spotify && cover) {
        track.artworkURL = cover;
        track.artworkKey = QStringLiteral("spotify:") + cover->toString(QUrl::FullyEncoded);
    }
    return track;
}
