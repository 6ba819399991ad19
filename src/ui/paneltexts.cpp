/*
 * Turns track state into the short texts and glyphs that the panel, the source rows and the
 * tooltip show. The functions keep no state: they work from their arguments and look translations
 * up as they are called, so a caller has to ask again once a track changes. nowPlaying decides
 * whether a track counts as active, and toolTip builds on that answer. The source rows instead
 * take one source's last track, which may not exist yet.
 */
#include "paneltexts.h"
#include <QCoreApplication>

#include "sourcetexts.h"
#include "trackrender.h"

#include <QStringList>
#include <QVariant>

namespace PanelTexts {

// The name function must hold a callable when a source is given, since calling an empty
// std::function throws.
QString sourceName(std::optional<SourceID> source, const std::function<QString(SourceID)> &name)
{
    return source ? name(*source) : TrackRender::sourceName(source);
}

NowPlaying nowPlaying(const Track &current, const std::function<QString(SourceID)> &name)
{
    NowPlaying block;
    // In any other state the block keeps its defaults, so two inactive blocks compare equal
    // whatever tracks they came from.
    if (current.state != PlayState::playing && current.state != PlayState::paused)
        return block;
    block.active = true;
    block.playing = current.state == PlayState::playing;
    block.header = sourceName(current.source, name);
    if (!current.zone.isEmpty())
        block.header += QStringLiteral(" · ") + current.zone;
    // An untitled track still gets a heading: its display line stands in for the title.
    block.title = current.title.isEmpty() ? TrackRender::displayLine(current) : current.title;
    block.artist = current.artist;
    block.album = current.album;
    return block;
}

QString playStateWord(bool playing)
{
    return playing ? QCoreApplication::translate("PanelTexts", "Playing") : QCoreApplication::translate("PanelTexts", "Paused");
}

QString allSourcesOff()
{
    return QCoreApplication::translate("PanelTexts", "All sources are off. Turn one on in Settings.");
}

QString nothingPlaying()
{
    return QCoreApplication::translate("PanelTexts", "Nothing playing");
}

QString sourceGlyph(SourceID source)
{
    switch (source) {
    case SourceID::music:
        return QStringLiteral("♪");
    case SourceID::spotify:
        return QStringLiteral("◉");
    case SourceID::roon:
        return QStringLiteral("◈");
    case SourceID::plex:
        return QStringLiteral("▶");
    }
    return {};
}

// "buffering" → "Buffering", "not quite" → "Not Quite".
static QString capitalisedWords(const QString &text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar &c : result) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        // Only white space opens a new word, so "not-quite" becomes "Not-quite". A leading digit
        // uses up the word start too: "3d" stays "3d".
        wordStart = c.isSpace();
    }
    return result;
}

// The order of the checks decides the line. No track yet means the source has not answered; an
// error text comes next, but not for a playing or paused track, whose line keeps saying what
// plays. An empty error text falls through to the state's own wording.
QString sourceStatusLine(SourceID source, const std::optional<Track> &track)
{
    if (!track)
        return QCoreApplication::translate("PanelTexts", "Checking…");
    const PlayState state = track->state;
    const bool active = state == PlayState::playing || state == PlayState::paused;
    if (!active && track->error && !track->error->isEmpty())
        return SourceTexts::shown(*track->error);
    if (state == PlayState::playing)
        return QCoreApplication::translate("PanelTexts", "Playing: %1").arg(TrackRender::displayLine(*track));
    if (state == PlayState::paused)
        return QCoreApplication::translate("PanelTexts", "Paused: %1").arg(TrackRender::displayLine(*track));
    if (state == PlayState::stopped)
        return track->zone.isEmpty() ? QCoreApplication::translate("PanelTexts", "Stopped") : QCoreApplication::translate("PanelTexts", "Stopped · %1").arg(track->zone);
    if (state == PlayState::notRunning) {
        // Roon and Plex are reached over a connection, the other sources are apps on this
        // computer, so the same state needs different words.
        const bool remote = source == SourceID::roon || source == SourceID::plex;
        return remote ? QCoreApplication::translate("PanelTexts", "Not connected") : QCoreApplication::translate("PanelTexts", "App not running");
    }
    return capitalisedWords(TrackRender::stateName(state));
}

QString sourceRowGlyph(SourceID source, const std::optional<Track> &track)
{
    return sourceStatusIsError(track) ? QStringLiteral("⚠") : sourceGlyph(source);
}

bool sourceStatusIsError(const std::optional<Track> &track)
{
    return track && track->error.has_value();
}

QString feedAddress(const QString &lanAddress, int port)
{
    return QStringLiteral("http://") + lanAddress + QLatin1Char(':') + QString::number(port);
}

QString versionText(const QVariant &shortVersion)
{
    // The type is checked before the conversion because QVariant would also turn a number into
    // text: an int 14 gives an empty result here, not "Version 14".
    if (shortVersion.typeId() != QMetaType::QString || shortVersion.toString().isEmpty())
        return {};
    return QCoreApplication::translate("PanelTexts", "Version %1").arg(shortVersion.toString());
}
}

QString PanelTexts::toolTip(const Track &current)
{
    // The default name function will do, as it affects only the header, which the tooltip does not
    // use.
    const NowPlaying block = nowPlaying(current);
    if (!block.active)
        return QStringLiteral("Lumasong\n") + nothingPlaying();
    const QString line = TrackRender::displayLine(current);
    return QStringLiteral("Lumasong\n") + (block.playing ? QCoreApplication::translate("PanelTexts", "Playing: %1") : QCoreApplication::translate("PanelTexts", "Paused: %1")).arg(line);
}
