/*
 * Backs the settings window: it offers the picker choices, holds the texts being edited and writes
 * them to Settings when they are applied. Picker choices go straight to Settings, whose change
 * signals come back as choicesChanged. Typed texts stay in the model's own fields, and the Apply
 * checks compare them with the stored values. reset() loads those fields, at construction and
 * again when the window opens. Saving the Plex token is the one asynchronous path, where a counter
 * and a pending flag keep late answers from winning.
 */
#include "settingsmodel.h"

#include <QCoreApplication>

#include "appstate.h"
#include "autostartentry.h"
#include "paneltexts.h"
#include "plextokensaver.h"
#include "settings.h"
#include "sourcetexts.h"
#include "textrules.h"
#include "usertexts.h"

#include <QDesktopServices>
#include <QHostAddress>

// The state and settings pointers are used unchecked here and later, so both must be set and
// outlive the model. The token saver, the autostart entry and the address function may be missing.
SettingsModel::SettingsModel(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    Settings *settings = m_parts.settings;
    // The loop's type is deduced from the list, so these signals must share one signature; a
    // signal with other parameters needs its own connect.
    for (auto changed : {&Settings::preferredSourceChanged, &Settings::pausedTimeoutChanged, &Settings::roonZoneChanged})
        connect(settings, changed, this, &SettingsModel::choicesChanged);
    connect(m_parts.state, &AppState::roonZoneNamesChanged, this, &SettingsModel::choicesChanged);
    // The local players say their names as they are polled.
    m_musicName = m_parts.state->displayName(SourceID::music);
    connect(m_parts.state, &AppState::polled, this, [this] {
        const QString name = m_parts.state->displayName(SourceID::music);
        // Polls repeat, so the last name is kept and the pickers are rebuilt only when it really
        // changes.
        if (name == m_musicName)
            return;
        m_musicName = name;
        Q_EMIT choicesChanged();
    });
    // The Apply buttons compare the edits with the settings.
    for (auto changed : {&Settings::roonCoreChanged, &Settings::plexServerChanged, &Settings::plexTokenChanged,
                         &Settings::plexPlayerChanged, &Settings::portChanged, &Settings::listenAddressChanged})
        connect(settings, changed, this, &SettingsModel::editsChanged);
    // The feed's address contains the port, so it has to be read again as well.
    connect(settings, &Settings::portChanged, this, &SettingsModel::stateChanged);
    // The stored token may arrive after the window opened (it is read off the
    // main thread); an untouched token field follows it, so Apply cannot
    // store the empty field over it.
    connect(settings, &Settings::plexTokenChanged, this, [this] {
        const QString token = m_parts.settings->plexToken();
        // This comparison must come before the remembered token is replaced. If the field started
        // empty and "abc" arrives, an untouched field becomes "abc", while a typed "xyz" stays and
        // remains different from the stored token.
        if (m_plexTokenText == m_plexTokenAtReset)
            m_plexTokenText = token;
        m_plexTokenAtReset = token;
        // The connection made in the loop above runs first, while the field still has its old
        // text, so the change is announced again.
        Q_EMIT editsChanged();
    });
    connect(m_parts.state, &AppState::serverStateChanged, this, &SettingsModel::stateChanged);
    connect(m_parts.state, &AppState::revisionChanged, this, &SettingsModel::stateChanged);
    reset();
}

// Drops edits that were not applied. The signal goes out after all the fields are loaded, so no
// listener sees a mix of old and new texts. An earlier token save error is left standing.
void SettingsModel::reset()
{
    const Settings &settings = *m_parts.settings;
    m_coreText = settings.roonCore();
    m_plexServerText = settings.plexServer();
    m_plexTokenText = settings.plexToken();
    m_plexTokenAtReset = m_plexTokenText;
    m_plexPlayerText = settings.plexPlayer();
    m_portText = QString::number(settings.port());
    m_listenAddressText = settings.listenAddress();
    Q_EMIT editsChanged();
    m_openAtLogin = m_parts.autostart && m_parts.autostart->isEnabled();
    m_loginError.clear();
    Q_EMIT loginChanged();
}

std::function<QString(SourceID)> SettingsModel::shownName() const
{
    const AppState *state = m_parts.state;
    // Captures the state, not the model, so the function stays usable for as long as the AppState
    // lives.
    return [state](SourceID id) { return state->displayName(id); };
}

QVariantList SettingsModel::preferredSourceChoices() const
{
    return SettingsTexts::toVariant(SettingsTexts::preferredSourceChoices(shownName()));
}

int SettingsModel::preferredSourceIndex() const
{
    return SettingsTexts::indexOf(SettingsTexts::preferredSourceChoices(shownName()), m_parts.settings->preferredSource());
}

void SettingsModel::choosePreferredSource(int index)
{
    const auto choices = SettingsTexts::preferredSourceChoices(shownName());
    // An index outside the list, such as -1 for no selection, changes nothing.
    if (index >= 0 && index < choices.size())
        m_parts.settings->setPreferredSource(choices[index].value.toString());
}

QVariantList SettingsModel::pausedTimeoutChoices() const
{
    return SettingsTexts::toVariant(SettingsTexts::pausedTimeoutChoices());
}

int SettingsModel::pausedTimeoutIndex() const
{
    return SettingsTexts::indexOf(SettingsTexts::pausedTimeoutChoices(), m_parts.settings->pausedTimeout());
}

void SettingsModel::choosePausedTimeout(int index)
{
    const auto choices = SettingsTexts::pausedTimeoutChoices();
    if (index >= 0 && index < choices.size())
        m_parts.settings->setPausedTimeout(choices[index].value.toInt());
}

QVariantList SettingsModel::zoneChoices() const
{
    return SettingsTexts::toVariant(SettingsTexts::zoneChoices(m_parts.state->roonZoneNames(), m_parts.settings->roonZone()));
}

int SettingsModel::zoneIndex() const
{
    return SettingsTexts::indexOf(SettingsTexts::zoneChoices(m_parts.state->roonZoneNames(), m_parts.settings->roonZone()),
                                  m_parts.settings->roonZone());
}

void SettingsModel::chooseZone(int index)
{
    // The list is rebuilt from the current zones, so the index must refer to the list as it is
    // now. The divider has a place in it but cannot be chosen.
    const auto choices = SettingsTexts::zoneChoices(m_parts.state->roonZoneNames(), m_parts.settings->roonZone());
    if (index >= 0 && index < choices.size() && !choices[index].divider)
        m_parts.settings->setRoonZone(choices[index].value.toString());
}

template <typename Setter>
static void edit(QString &field, const QString &text, SettingsModel *model, Setter notify)
{
    // Writing the same text back sends no signal, which keeps a two-way QML binding from going
    // round in circles.
    if (field == text)
        return;
    field = text;
    (model->*notify)();
}

void SettingsModel::setCoreText(const QString &text) { edit(m_coreText, text, this, &SettingsModel::editsChanged); }
void SettingsModel::setPlexServerText(const QString &text) { edit(m_plexServerText, text, this, &SettingsModel::editsChanged); }
void SettingsModel::setPlexTokenText(const QString &text) { edit(m_plexTokenText, text, this, &SettingsModel::editsChanged); }
void SettingsModel::setPlexPlayerText(const QString &text) { edit(m_plexPlayerText, text, this, &SettingsModel::editsChanged); }
void SettingsModel::setPortText(const QString &text) { edit(m_portText, text, this, &SettingsModel::editsChanged); }
void SettingsModel::setListenAddressText(const QString &text)
{
    edit(m_listenAddressText, text, this, &SettingsModel::editsChanged);
}

bool SettingsModel::roonApplyEnabled() const
{
    return m_coreText != m_parts.settings->roonCore();
}

bool SettingsModel::plexApplyEnabled() const
{
    const Settings &settings = *m_parts.settings;
    return m_plexServerText != settings.plexServer() || m_plexTokenText != settings.plexToken()
        || m_plexPlayerText != settings.plexPlayer();
}

bool SettingsModel::portApplyEnabled() const
{
    return m_portText != QString::number(m_parts.settings->port());
}

bool SettingsModel::typedListenAddressValid() const
{
    const QString typed = m_listenAddressText.trimmed();
    // An empty QHostAddress is null as well, so the empty text needs its own check to pass.
    return typed.isEmpty() || !QHostAddress(typed).isNull();
}

bool SettingsModel::listenAddressApplyEnabled() const
{
    // Spaces around the address do not count as a change, since applyListenAddress stores it
    // trimmed.
    return m_listenAddressText.trimmed() != m_parts.settings->listenAddress() && typedListenAddressValid();
}

bool SettingsModel::serverApplyEnabled() const
{
    // A bad address blocks the port too: with a new port and "abc" as the address, nothing can be
    // applied until the address is corrected or emptied.
    return typedListenAddressValid() && (portApplyEnabled() || listenAddressApplyEnabled());
}

void SettingsModel::applyServer()
{
    if (!serverApplyEnabled())
        return;
    if (!listenAddressApplyEnabled()) {
        applyPort();
        return;
    }
    // A new listen address restarts the server; a new port written first
    // goes with that one restart.
    if (const std::optional<int> port = SettingsTexts::portFromText(m_portText))
        m_parts.settings->setPort(*port);
    // Shows the port now stored; a text that is no valid port is replaced by the old one.
    setPortText(QString::number(m_parts.settings->port()));
    applyListenAddress();
}

void SettingsModel::applyListenAddress()
{
    if (listenAddressApplyEnabled())
        m_parts.settings->setListenAddress(m_listenAddressText.trimmed()); // the server follows it
    // Shows what is stored, so a rejected address disappears from the field and an accepted one
    // loses its outer spaces.
    setListenAddressText(m_parts.settings->listenAddress());
}

void SettingsModel::applyRoon()
{
    // The address is stored before the restart, so the setting is already up to date when
    // restartRoon is called.
    m_parts.settings->setRoonCore(TextRules::trimSpacesAndTabs(m_coreText));
    m_parts.state->restartRoon();
}

void SettingsModel::applyPlex()
{
    Settings &settings = *m_parts.settings;
    settings.setPlexServer(TextRules::trimSpacesAndTabs(m_plexServerText));
    const QString token = m_plexTokenText.trimmed();
    settings.setPlexPlayer(TextRules::trimSpacesAndTabs(m_plexPlayerText));
    // An unchanged token needs no save, unless one is still pending. With "A" stored and "B" being
    // saved, applying "A" again must start a new save; otherwise the answer for "B" would arrive
    // later and put "B" in place.
    if (token == settings.plexToken() && !m_tokenSavePending) {
        pollAfterPlexApply();
        return;
    }
    if (!m_parts.tokenSaver) {
        settings.holdPlexToken(token);
        pollAfterPlexApply();
        return;
    }
    // The keyring may take a while: the token takes effect once it is saved,
    // and an answer for a token the user has replaced since is dropped.
    const int save = ++m_tokenSaves;
    m_tokenSavePending = true;
    m_parts.tokenSaver->save(token, this, [this, save, token](bool saved) {
        if (save != m_tokenSaves)
            return;
        m_tokenSavePending = false;
        m_tokenSaveError = saved ? QString() : tr("Could not save the Plex token; it holds only until Lumasong quits");
        // The token is held even when the save failed, so it works for this session, as the error
        // text says.
        m_parts.settings->holdPlexToken(token);
        Q_EMIT stateChanged();
        pollAfterPlexApply();
    });
}

void SettingsModel::pollAfterPlexApply()
{
    // Before the state has started there is no polling to hurry, so the new settings are simply
    // left in place.
    if (m_parts.state->isStarted())
        m_parts.state->pollNow();
}

void SettingsModel::applyPort()
{
    const std::optional<int> port = SettingsTexts::portFromText(m_portText);
    if (port)
        m_parts.state->applyPort(*port);
    // After a text such as "70000", which is no valid port, the field goes back to the stored one.
    setPortText(QString::number(m_parts.settings->port()));
}

QString SettingsModel::plexError() const
{
    const auto found = m_parts.state->tracks().constFind(SourceID::plex);
    if (found == m_parts.state->tracks().constEnd() || !found->error)
        return {};
    return SourceTexts::shown(*found->error); // the feed keeps the English
}

bool SettingsModel::serverOK() const { return m_parts.state->serverOK(); }
QString SettingsModel::serverMessage() const { return m_parts.state->serverMessage(); }

QString SettingsModel::feedURL() const
{
    const QString lan = m_parts.lanAddress ? m_parts.lanAddress() : QStringLiteral("localhost");
    return PanelTexts::feedAddress(lan, m_parts.settings->port());
}

void SettingsModel::setOpenAtLogin(bool on)
{
    if (!m_parts.autostart)
        return;
    const std::optional<QString> error = m_parts.autostart->setEnabled(on);
    m_loginError = error.value_or(QString());
    // The switch shows what the desktop will really do.
    m_openAtLogin = error ? m_parts.autostart->isEnabled() : on;
    Q_EMIT loginChanged();
}

QString SettingsModel::versionText() const { return PanelTexts::versionText(m_parts.shortVersion); }
QString SettingsModel::description() const { return UserTexts::aboutTagline(); }
QString SettingsModel::sourcesCaption() const { return UserTexts::localPlayersNote(musicName()); }

void SettingsModel::openWebsite() const
{
    if (m_parts.website.isValid())
        QDesktopServices::openUrl(m_parts.website);
}
