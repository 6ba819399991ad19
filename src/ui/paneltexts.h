#pragma once

#include "track.h"

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <optional>

// What the tray panel and the settings window's about header say, as plain
// functions of the state they show.
namespace PanelTexts {
// The now-playing block: active only for a playing or paused track.
struct NowPlaying {
    bool active = false;
    bool playing = false;
    QString header; // "Roon · Kitchen"
    QString title;
    QString artist;
    QString album;
    bool operator==(const NowPlaying &) const = default;
};
// name: a source's shown name (the local player's own, once it gave one).
NowPlaying nowPlaying(const Track &current, const std::function<QString(SourceID)> &name = Sources::displayName);

// "Playing" or "Paused".
QString playStateWord(bool playing);

// A known source's display name, or the raw source text.
QString sourceName(std::optional<SourceID> source, const std::function<QString(SourceID)> &name = Sources::displayName);
// A small glyph standing for the source in its row.
QString sourceGlyph(SourceID source);
// The glyph of a source's row: a warning sign while it reports an error.
QString sourceRowGlyph(SourceID source, const std::optional<Track> &track);
// The line under a source's name; track is the source's last one, if any.
QString sourceStatusLine(SourceID source, const std::optional<Track> &track);
// Whether that line reports an error (and is drawn in the warning colour).
bool sourceStatusIsError(const std::optional<Track> &track);

// "http://192.168.1.20:8080"
QString feedAddress(const QString &lanAddress, int port);

// "Version 1.4.0", or empty when the version is missing, not text or empty.
QString versionText(const QVariant &shortVersion);
QString allSourcesOff();
QString nothingPlaying();
}

namespace PanelTexts {
// The tray icon's tooltip: the app's name and what plays, one line each.
QString toolTip(const Track &current);
}

namespace PanelTexts {
// A text of this table, translated each time it is read.
struct TableText {
    const char *source;
    operator QString() const { return QCoreApplication::translate("PanelTexts", source); }
};

// Without a tray to show the icon, the panel is the app's only window:
// what it says about closing, and what the user is told once it is closed.
inline constexpr TableText withoutTrayNote{QT_TRANSLATE_NOOP(
    "PanelTexts",
    "No tray shows Lumasong's icon. Closing this window keeps the feed running; open Lumasong from the "
    "application menu to see it again.")};
inline constexpr TableText keptRunningSummary{QT_TRANSLATE_NOOP("PanelTexts", "Lumasong keeps running")};
inline constexpr TableText keptRunningBody{QT_TRANSLATE_NOOP(
    "PanelTexts",
    "The feed still serves your displays. Open Lumasong from the application menu to see its window again.")};
inline constexpr TableText keptRunningLine{
    QT_TRANSLATE_NOOP("PanelTexts",
                      "the window is closed and Lumasong keeps running without a tray icon; open Lumasong from the "
                      "application menu (or run lumasong again) to see it")};
}
