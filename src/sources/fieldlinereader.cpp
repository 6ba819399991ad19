#include "fieldlinereader.h"

#include "fieldline.h"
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
    using namespace FieldLine;
    Track track = Track::empty(source);
    const QStringList fields = resultText.value_or(QString()).split(separator);

    const QString state = fields.at(State).trimmed();
    track.state = state.isEmpty() ? TrackStates::unknown : state;

    if (fields.size() >= basicFields) {
        track.title = fields.at(Title);
        track.artist = fields.at(Artist);
        track.album = fields.at(Album);
        track.albumArtist = fields.at(AlbumArtist);
        track.duration = number(fields.at(Duration));
        track.position = number(fields.at(Position));
        track.genre = fields.at(Genre);
        const qint64 year = whole(fields.at(Year));
        if (year > 0)
            track.year = toInt(year);
        track.id = fields.at(Id);
        track.streamTitle = fields.at(StreamTitle);
    }
    if (fields.size() >= numberedFields) {
        track.trackNumber = toInt(whole(fields.at(TrackNumber)));
        track.trackCount = toInt(whole(fields.at(TrackCount)));
        track.discNumber = toInt(whole(fields.at(DiscNumber)));
        track.playlist = fields.at(Playlist);
        track.queueIndex = toInt(whole(fields.at(QueueIndex)));
        track.queueCount = toInt(whole(fields.at(QueueCount)));
    }
    if (fields.size() >= musicFields) {
        const qint64 volume = whole(fields.at(Volume));
        if (volume >= 0)
            track.volume = toInt(volume);
    }

    if (source == SourceID::music) {
        if (!track.id.isEmpty() && track.streamTitle.isEmpty())
            track.artworkKey = QStringLiteral("music:") + track.id;
    } else if (source == SourceID::spotify && fields.size() >= spotifyFields) {
        const QUrl url(fields.at(ArtworkURL).trimmed(), QUrl::StrictMode);
        if (url.isValid() && !url.isRelative() && url.scheme().startsWith(QLatin1String("http"))) {
            track.artworkURL = url;
            track.artworkKey = QStringLiteral("spotify:") + url.toString(QUrl::FullyEncoded);
        }
    }
    return track;
}
