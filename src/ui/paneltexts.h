#pragma once

#include "track.h"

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

// A known source's display name, or the raw source text.
QString sourceName(std::optional<SourceID> source, const std::function<QString(SourceID)> &name = Sources::displayName);
// A small glyph standing for the source in its row.
QString sourceGlyph(SourceID source);
// The line under a source's name; track is the source's last one, if any.
QString sourceStatusLine(SourceID source, const std::optional<Track> &track);
// Whether that line reports an error (and is drawn in the warning colour).
bool sourceStatusIsError(const std::optional<Track> &track);

// "http://192.168.1.20:8080"
QString feedAddress(const QString &lanAddress, int port);

// "Version 1.4.0", or empty when the version is missing, not text or empty.
QString versionText(const QVariant &shortVersion);
inline const QString allSourcesOff = QStringLiteral("All sources are off. Turn one on in Settings.");
inline const QString nothingPlaying = QStringLiteral("Nothing playing");
}

namespace PanelTexts {
// The tray icon's tooltip: the app's name and what plays, one line each.
QString toolTip(const Track &current);
}
