#include "fieldlinereader.h"

#include "fieldline.h"
#include "textrules.h"

#include <QStringList>
#include <QUrl>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// The C locale, whatever the process locale is.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// whole() of a field when it also fits an int; a number too large for the
// track's fields counts like one that is not a number at all.
std::optional<int> wholeInt(const QString &text)
{
    return TextRules::wholePart<int>(FieldLineReader::number(text));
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
    return TextRules::wholePart<qint64>(number(text)).value_or(0);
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
        if (const auto year = wholeInt(fields.at(Year)); year && *year > 0)
            track.year = *year;
        track.id = fields.at(Id);
        track.streamTitle = fields.at(StreamTitle);
    }
    if (fields.size() >= numberedFields) {
        track.trackNumber = wholeInt(fields.at(TrackNumber)).value_or(0);
        track.trackCount = wholeInt(fields.at(TrackCount)).value_or(0);
        track.discNumber = wholeInt(fields.at(DiscNumber)).value_or(0);
        track.playlist = fields.at(Playlist);
        track.queueIndex = wholeInt(fields.at(QueueIndex)).value_or(0);
        track.queueCount = wholeInt(fields.at(QueueCount)).value_or(0);
    }
    if (fields.size() >= musicFields) {
        if (const auto volume = wholeInt(fields.at(Volume)); volume && *volume >= 0)
            track.volume = *volume;
    }

    const std::optional<QUrl> cover = fields.size() >= coverFields ? httpAddress(fields.at(ArtworkURL)) : std::nullopt;
    if (source == SourceID::music) {
        if (!track.id.isEmpty() && track.streamTitle.isEmpty())
            track.artworkKey = QStringLiteral("music:") + track.id;
        // A player over MPRIS names its cover in the last field. An http(s)
        // cover is fetched by address; any named cover is part of the key, so
        // a cover the player names late, or changes, is fetched anew.
        const QString named = fields.size() >= coverFields ? fields.at(ArtworkURL).trimmed() : QString();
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
