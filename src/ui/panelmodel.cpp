/*
 * Keeps a snapshot of what the tray panel shows and renews it whenever a watched object signals a
 * change. Each such signal leads to refresh, which computes all values anew, compares them with
 * the snapshot and emits changed once if something differs, so frequent polls do not disturb the
 * bindings. The getters then serve the snapshot, while cover bytes are fetched from the artwork
 * store by id on demand. Opening settings and quitting are only requested through signals.
 */
#include "panelmodel.h"

#include "appstate.h"
#include "displaystexts.h"
#include "firmwarestore.h"
#include "settings.h"
#include "trackrender.h"
#include "updatecontroller.h"
#include "updatesmodel.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <QVariantMap>

PanelModel::PanelModel(Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    AppState *state = m_sources.state;
    Settings *settings = m_sources.settings;
    connect(state, &AppState::revisionChanged, this, &PanelModel::refresh);
    // Also how a cover shows: the store fetches it after its track arrived.
    connect(state, &AppState::polled, this, &PanelModel::refresh);
    connect(state, &AppState::serverStateChanged, this, &PanelModel::refresh);
    // The loop variable can take each of these signals only because they share one signature; a
    // signal with other parameters needs its own connect.
    for (auto changed : {&Settings::musicEnabledChanged, &Settings::spotifyEnabledChanged, &Settings::roonEnabledChanged,
                         &Settings::plexEnabledChanged, &Settings::portChanged})
        connect(settings, changed, this, &PanelModel::refresh);
    // The firmware store and the update controller may be null; their notices then stay empty.
    if (m_sources.firmware) {
        connect(m_sources.firmware, &FirmwareStore::displaysChanged, this, &PanelModel::refresh);
        connect(m_sources.firmware, &FirmwareStore::releasesChanged, this, &PanelModel::refresh);
    }
    if (m_sources.updates)
        connect(m_sources.updates, &UpdateController::pendingVersionChanged, this, &PanelModel::refresh);
    // Fills the snapshot before anyone reads it, as the connections above act only on later
    // changes.
    refresh();
}

void PanelModel::refresh()
{
    const AppState &state = *m_sources.state;
    // One copy serves the now-playing block, the cover lookup and the tool tip, so they all
    // describe the same track.
    const Track current = state.current();
    // The local players by the name they give themselves.
    const auto name = [&state](SourceID id) { return state.displayName(id); };
    const PanelTexts::NowPlaying nowPlaying = PanelTexts::nowPlaying(current, name);
    // Covers arrive after their track; the next poll's refresh shows them.
    QString coverId;
    if (nowPlaying.active) {
        coverId = state.artwork().cachedArtworkId(current).value_or(QString());
    }

    QVariantList rows;
    // With no source enabled the list stays empty, which is what allSourcesOff reports.
    for (SourceID id : m_sources.settings->enabledSources()) {
        const auto found = state.tracks().constFind(id);
        // An enabled source without a track entry still gets a row; the empty optional lets the
        // texts tell that case apart.
        const std::optional<Track> track
            = found == state.tracks().constEnd() ? std::nullopt : std::optional<Track>(*found);
        rows.append(QVariantMap{{QStringLiteral("name"), name(id)},
                                {QStringLiteral("glyph"), PanelTexts::sourceRowGlyph(id, track)},
                                {QStringLiteral("status"), PanelTexts::sourceStatusLine(id, track)},
                                {QStringLiteral("error"), PanelTexts::sourceStatusIsError(track)}});
    }
    // Asked again on each refresh, so a new network address shows with the next signal that
    // arrives, not at the moment it changes.
    const QString lan = m_sources.lanAddress ? m_sources.lanAddress() : QStringLiteral("localhost");
    const QString address = PanelTexts::feedAddress(lan, m_sources.settings->port());
    const QString displaysNotice
        = m_sources.firmware ? DisplaysTexts::menuNotice(m_sources.firmware->updatableCount()) : QString();
    const QString updateNotice = m_sources.updates ? UpdatesModel::menuNotice(m_sources.updates->pendingVersion()) : QString();
    const QString toolTip = PanelTexts::toolTip(current);

    // This comparison and the assignments below must cover the same fields. One missing here would
    // go stale whenever it changed alone; one missing below would make every later refresh emit
    // changed once its value had moved.
    if (nowPlaying == m_nowPlaying && coverId == m_coverId && rows == m_sourceRows && state.serverOK() == m_serverOK
        && state.serverMessage() == m_serverMessage && address == m_feedAddress && displaysNotice == m_displaysNotice
        && updateNotice == m_updateNotice && toolTip == m_toolTip)
        return;
    m_nowPlaying = nowPlaying;
    m_coverId = coverId;
    m_sourceRows = rows;
    m_serverOK = state.serverOK();
    m_serverMessage = state.serverMessage();
    m_feedAddress = address;
    m_displaysNotice = displaysNotice;
    m_updateNotice = updateNotice;
    m_toolTip = toolTip;
    Q_EMIT changed();
}

QString PanelModel::coverSource() const
{
    // Without a cover the source is wholly empty, so the image provider is not asked for a blank
    // id.
    return m_coverId.isEmpty() ? QString() : QStringLiteral("image://cover/") + m_coverId;
}

std::optional<QByteArray> PanelModel::coverImage(const QString &id) const
{
    return m_sources.state->artwork().imageById(id);
}

void PanelModel::copyFeedAddress() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(m_feedAddress);
    }
}

void PanelModel::openFullScreenDisplay() const
{
    // Strict parsing rejects a malformed address instead of repairing it, and the host test also
    // stops one that parses but names no machine.
    const QUrl url(m_feedAddress + QStringLiteral("/display"), QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

void PanelModel::checkForUpdates()
{
    // Without an update controller nothing happens at all: the settings window is not requested
    // either.
    if (!m_sources.updates)
        return;
    m_sources.updates->checkForUpdates();
    // Its outcome is shown in the settings window's "Updates" section.
    Q_EMIT settingsRequested();
}
