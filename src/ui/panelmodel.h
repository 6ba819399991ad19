#pragma once

#include "paneltexts.h"

#include <QObject>
#include <QVariantList>
#include <functional>
#include <optional>

class AppState;
class FirmwareStore;
class Settings;
class UpdateController;

// What the tray panel shows: the now-playing block, a row per enabled source,
// the displays and update notices, the feed's state and address. Recomputed
// from the state it watches; changed is emitted only when something shown did.
class PanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool nowPlayingActive READ nowPlayingActive NOTIFY changed)
    Q_PROPERTY(bool nowPlayingPlaying READ nowPlayingPlaying NOTIFY changed)
    Q_PROPERTY(QString nowPlayingHeader READ nowPlayingHeader NOTIFY changed)
    Q_PROPERTY(QString nowPlayingStateText READ nowPlayingStateText NOTIFY changed)
    Q_PROPERTY(QString nowPlayingTitle READ nowPlayingTitle NOTIFY changed)
    Q_PROPERTY(QString nowPlayingArtist READ nowPlayingArtist NOTIFY changed)
    Q_PROPERTY(QString nowPlayingAlbum READ nowPlayingAlbum NOTIFY changed)
    Q_PROPERTY(QString coverSource READ coverSource NOTIFY changed)
    Q_PROPERTY(QString nothingPlaying READ nothingPlaying CONSTANT)
    Q_PROPERTY(bool allSourcesOff READ allSourcesOff NOTIFY changed)
    Q_PROPERTY(QString allSourcesOffText READ allSourcesOffText CONSTANT)
    Q_PROPERTY(QVariantList sourceRows READ sourceRows NOTIFY changed)
    Q_PROPERTY(bool serverOK READ serverOK NOTIFY changed)
    Q_PROPERTY(QString serverMessage READ serverMessage NOTIFY changed)
    Q_PROPERTY(QString feedAddress READ feedAddress NOTIFY changed)
    Q_PROPERTY(QString displaysNotice READ displaysNotice NOTIFY changed)
    Q_PROPERTY(QString updateNotice READ updateNotice NOTIFY changed)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY changed)
    Q_PROPERTY(QString windowNote READ windowNote NOTIFY changed)

public:
    struct Sources {
        AppState *state = nullptr;
        Settings *settings = nullptr;
        FirmwareStore *firmware = nullptr; // optional
        UpdateController *updates = nullptr; // optional
        // The machine's address on the local network.
        std::function<QString()> lanAddress;
    };

    explicit PanelModel(Sources sources, QObject *parent = nullptr);

    bool nowPlayingActive() const { return m_nowPlaying.active; }
    bool nowPlayingPlaying() const { return m_nowPlaying.playing; }
    QString nowPlayingHeader() const { return m_nowPlaying.header; }
    // "Playing" or "Paused": what the ▶ or ❚❚ glyph shows, for screen readers.
    QString nowPlayingStateText() const { return PanelTexts::playStateWord(m_nowPlaying.playing); }
    QString nowPlayingTitle() const { return m_nowPlaying.title; }
    QString nowPlayingArtist() const { return m_nowPlaying.artist; }
    QString nowPlayingAlbum() const { return m_nowPlaying.album; }
    // "image://cover/<id>" while the current track's cover is in the store,
    // else empty; the desktop's image provider answers it through coverImage.
    QString coverSource() const;
    std::optional<QByteArray> coverImage(const QString &id) const;
    QString nothingPlaying() const { return PanelTexts::nothingPlaying(); }
    bool allSourcesOff() const { return m_sourceRows.isEmpty(); }
    QString allSourcesOffText() const { return PanelTexts::allSourcesOff(); }
    QVariantList sourceRows() const { return m_sourceRows; }
    bool serverOK() const { return m_serverOK; }
    QString serverMessage() const { return m_serverMessage; }
    QString feedAddress() const { return m_feedAddress; }
    QString displaysNotice() const { return m_displaysNotice; }
    QString updateNotice() const { return m_updateNotice; }
    QString toolTip() const { return m_toolTip; }
    // A line about the panel's own window: how to get it back once closed
    // when no tray shows the icon; empty otherwise.
    QString windowNote() const { return m_withoutTray ? QString(PanelTexts::withoutTrayNote) : QString(); }
    void setWithoutTray(bool withoutTray)
    {
        if (withoutTray == m_withoutTray)
            return;
        m_withoutTray = withoutTray;
        Q_EMIT changed();
    }

    Q_INVOKABLE void copyFeedAddress() const;
    Q_INVOKABLE void openFullScreenDisplay() const;
    Q_INVOKABLE void openSettings() { Q_EMIT settingsRequested(); }
    Q_INVOKABLE void quit() { Q_EMIT quitRequested(); }
    Q_INVOKABLE void checkForUpdates();

    // Reads everything afresh; called on every change of what is watched.
    void refresh();

Q_SIGNALS:
    void changed();
    void settingsRequested();
    void quitRequested();

private:
    Sources m_sources;
    PanelTexts::NowPlaying m_nowPlaying;
    QString m_coverId;
    QVariantList m_sourceRows;
    bool m_serverOK = false;
    QString m_serverMessage;
    QString m_feedAddress;
    QString m_displaysNotice;
    QString m_updateNotice;
    QString m_toolTip;
    bool m_withoutTray = false;
};
