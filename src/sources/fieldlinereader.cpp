/*
 * Parses the single line of separated fields that a source returns into a Track. The fields are
 * read by position, and the line may stop early: at least 11 fields bring the basic tags, 17 the
 * numbering and queue, 18 the volume and 19 the Spotify cover. Numbers pass through number(),
 * which turns unreadable text into 0 instead of failing.
 */
#include "fieldlinereader.h"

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
    // Created on first use and kept for the life of the process, so there is no matching
    // freelocale().
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// whole() of a field when it also fits an int; a number too large for the
// track's fields counts like one that is not a number at all.
std::optional<int> wholeInt(const QString &text)
{
    return TextRules::wholePart<int>(FieldLineReader::number(text));
}

} // namespace

// Takes a comma as the decimal mark: "3,5" is 3.5. The whole text must be a number, so "1.234,5"
// becomes "1.234.5", where the conversion stops early, and gives 0.
double FieldLineReader::number(const QString &text)
{
    QString t = TextRules::trimSpacesAndTabs(text);
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // strtod skips leading white space by itself, so a newline left by the trim has to be refused
    // here.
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
    Track track = Track::empty(source);
    // split() returns at least one field even for an empty string, so the state can be read when
    // there is no result at all.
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
        if (const auto year = wholeInt(fields.at(8)); year && *year > 0)
            track.year = *year;
        track.id = fields.at(9);
        track.streamTitle = fields.at(10);
    }
    if (fields.size() >= 17) {
        track.trackNumber = wholeInt(fields.at(11)).value_or(0);
        track.trackCount = wholeInt(fields.at(12)).value_or(0);
        track.discNumber = wholeInt(fields.at(13)).value_or(0);
        track.playlist = fields.at(14);
        track.queueIndex = wholeInt(fields.at(15)).value_or(0);
        track.queueCount = wholeInt(fields.at(16)).value_or(0);
    }
    if (fields.size() >= 18) {
        // 0 is a real volume and is kept; a negative one leaves the track's volume as it was.
        if (const auto volume = wholeInt(fields.at(17)); volume && *volume >= 0)
            track.volume = *volume;
    }

    if (source == SourceID::music) {
        // An item with a stream title gets no cover key from its id.
        if (!track.id.isEmpty() && track.streamTitle.isEmpty())
            track.artworkKey = QStringLiteral("music:") + track.id;
    } else if (source == SourceID::spotify && fields.size() >= 19) {
        // The prefix test admits https as well as http.
        const QUrl url(fields.at(18).trimmed(), QUrl::StrictMode);
        if (url.isValid() && !url.isRelative() && url.scheme().startsWith(QLatin1String("http"))) {
            track.artworkURL = url;
            track.artworkKey = QStringLiteral("spotify:") + url.toString(QUrl::FullyEncoded);
        }
    }
    return track;
}
