#pragma once

// AppState over scripted sources, with a settings file of its own.

#include "appstate.h"
#include "fakesources.h"
#include "manualclock.h"
#include "memorysecretstore.h"
#include "settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

struct AppStateFixture {
    QTemporaryDir dir;
    QSettings store{dir.filePath("Lumasong.conf"), QSettings::IniFormat};
    ManualClock clock;
    FakePlayer music;
    FakePlayer spotify;
    FakeRoon roon;
    NullPlex plex;
    RecordingHistory history;
    RecordingArtwork artwork;
    NullFirmware firmware;
    MemorySecretStore secrets;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AppState> state;

    // Writes the presets to the settings file, reads it as a start would and
    // makes the state; a test may put stores of its own in the recording ones' place.
    AppState &make(const QVariantMap &presets = {}, HistoryLog *historyLog = nullptr,
                   ArtworkCache *artworkCache = nullptr)
    {
        for (auto it = presets.begin(); it != presets.end(); ++it)
            store.setValue(it.key(), it.value());
        state.reset();
        settings = std::make_unique<Settings>(&store, &secrets);
        state = std::make_unique<AppState>(AppState::Dependencies{
            .settings = *settings,
            .clock = clock,
            .music = music,
            .spotify = spotify,
            .roon = roon,
            .plex = plex,
            .history = historyLog ? *historyLog : history,
            .artwork = artworkCache ? *artworkCache : artwork,
            .firmware = firmware,
        });
        return *state;
    }
};
