#pragma once

// AppState over scripted sources, with a settings file of its own.

#include "appstate.h"
#include "fakesources.h"
#include "menubariconstate.h"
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
    RecordingHistory history;
    RecordingArtwork artwork;
    NullFirmware firmware;
    MemorySecretStore secrets;
    MenuBarIconState icon;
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
        AppState::Dependencies deps;
        deps.settings = settings.get();
        deps.clock = &clock;
        deps.music = &music;
        deps.spotify = &spotify;
        deps.roon = &roon;
        deps.history = historyLog ? historyLog : &history;
        deps.artwork = artworkCache ? artworkCache : &artwork;
        deps.firmware = &firmware;
        deps.icon = &icon;
        state = std::make_unique<AppState>(deps);
        return *state;
    }
};
