#pragma once

#include "settings.h"
#include "settingstexts.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

class AppState;
class AutostartEntry;
class PlexTokenSaver;

// The settings window: pickers and toggles write the settings at once (QML
// binds the toggles to Settings itself); the address, token and port fields
// are edited here and reach the settings only through their Apply buttons.
class SettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Settings *settings READ settings CONSTANT)
    Q_PROPERTY(QVariantList preferredSourceChoices READ preferredSourceChoices NOTIFY choicesChanged)
    Q_PROPERTY(int preferredSourceIndex READ preferredSourceIndex WRITE choosePreferredSource NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList pausedTimeoutChoices READ pausedTimeoutChoices CONSTANT)
    Q_PROPERTY(int pausedTimeoutIndex READ pausedTimeoutIndex WRITE choosePausedTimeout NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList zoneChoices READ zoneChoices NOTIFY choicesChanged)
    Q_PROPERTY(int zoneIndex READ zoneIndex WRITE chooseZone NOTIFY choicesChanged)

    Q_PROPERTY(QString coreText READ coreText WRITE setCoreText NOTIFY editsChanged)
    Q_PROPERTY(QString plexServerText READ plexServerText WRITE setPlexServerText NOTIFY editsChanged)
    Q_PROPERTY(QString plexTokenText READ plexTokenText WRITE setPlexTokenText NOTIFY editsChanged)
    Q_PROPERTY(QString plexPlayerText READ plexPlayerText WRITE setPlexPlayerText NOTIFY editsChanged)
    Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY editsChanged)
    Q_PROPERTY(QString listenAddressText READ listenAddressText WRITE setListenAddressText NOTIFY editsChanged)
    Q_PROPERTY(bool roonApplyEnabled READ roonApplyEnabled NOTIFY editsChanged)
    Q_PROPERTY(bool plexApplyEnabled READ plexApplyEnabled NOTIFY editsChanged)
    Q_PROPERTY(bool portApplyEnabled READ portApplyEnabled NOTIFY editsChanged)
    Q_PROPERTY(bool listenAddressApplyEnabled READ listenAddressApplyEnabled NOTIFY editsChanged)
    Q_PROPERTY(bool serverApplyEnabled READ serverApplyEnabled NOTIFY editsChanged)

    Q_PROPERTY(QString plexError READ plexError NOTIFY stateChanged)
    Q_PROPERTY(QString plexCaption READ plexCaption CONSTANT)
    Q_PROPERTY(QString tokenSaveError READ tokenSaveError NOTIFY stateChanged)
    Q_PROPERTY(bool serverOK READ serverOK NOTIFY stateChanged)
    Q_PROPERTY(QString serverMessage READ serverMessage NOTIFY stateChanged)
    Q_PROPERTY(QString feedURL READ feedURL NOTIFY stateChanged)

    Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY loginChanged)
    Q_PROPERTY(QString loginError READ loginError NOTIFY loginChanged)

    Q_PROPERTY(QString musicName READ musicName NOTIFY choicesChanged)
    Q_PROPERTY(QString sourcesCaption READ sourcesCaption NOTIFY choicesChanged)
    Q_PROPERTY(QString roonCaption READ roonCaption CONSTANT)
    Q_PROPERTY(QString serverCaption READ serverCaption CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString websiteLabel READ websiteLabel CONSTANT)
    Q_PROPERTY(QUrl websiteURL READ websiteURL CONSTANT)

public:
    struct Parts {
        AppState *state = nullptr;
        Settings *settings = nullptr;
        PlexTokenSaver *tokenSaver = nullptr; // none: the token is only held in the settings
        AutostartEntry *autostart = nullptr;
        // The token file's path, or none when the keyring holds it.
        std::optional<QString> tokenFile;
        std::function<QString()> lanAddress;
        QVariant shortVersion;
        QUrl website;
    };

    explicit SettingsModel(Parts parts, QObject *parent = nullptr);

    Settings *settings() const { return m_parts.settings; }
    QVariantList preferredSourceChoices() const;
    int preferredSourceIndex() const;
    void choosePreferredSource(int index);
    QVariantList pausedTimeoutChoices() const;
    int pausedTimeoutIndex() const;
    void choosePausedTimeout(int index);
    QVariantList zoneChoices() const;
    int zoneIndex() const;
    void chooseZone(int index);

    QString coreText() const { return m_coreText; }
    QString plexServerText() const { return m_plexServerText; }
    QString plexTokenText() const { return m_plexTokenText; }
    QString plexPlayerText() const { return m_plexPlayerText; }
    QString portText() const { return m_portText; }
    QString listenAddressText() const { return m_listenAddressText; }
    void setCoreText(const QString &text);
    void setPlexServerText(const QString &text);
    void setPlexTokenText(const QString &text);
    void setPlexPlayerText(const QString &text);
    void setPortText(const QString &text);
    void setListenAddressText(const QString &text);
    bool roonApplyEnabled() const;
    bool plexApplyEnabled() const;
    bool portApplyEnabled() const;
    // A changed address that is empty (every address) or an IP address.
    bool listenAddressApplyEnabled() const;
    // The Server section's one Apply: the port and the listen address
    // together, while what is typed in both can be applied.
    bool serverApplyEnabled() const;

    QString plexError() const;
    QString plexCaption() const { return SettingsTexts::plexCaption(m_parts.tokenFile); }
    QString tokenSaveError() const { return m_tokenSaveError; }
    bool serverOK() const;
    QString serverMessage() const;
    QString feedURL() const;

    bool openAtLogin() const { return m_openAtLogin; }
    void setOpenAtLogin(bool on);
    QString loginError() const { return m_loginError; }

    // The local player's own name once it gave one.
    QString musicName() const { return m_musicName; }
    QString sourcesCaption() const;
    QString roonCaption() const { return SettingsTexts::roonCaption(); }
    QString serverCaption() const { return SettingsTexts::serverCaption(); }
    QString versionText() const;
    QString description() const;
    QString websiteLabel() const { return m_parts.website.host(); }
    QUrl websiteURL() const { return m_parts.website; }

    // The window opened: the edited texts start from the settings again and
    // the login switch from the autostart entry.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void applyRoon();
    Q_INVOKABLE void applyPlex();
    Q_INVOKABLE void applyPort();
    Q_INVOKABLE void applyListenAddress();
    Q_INVOKABLE void applyServer();
    Q_INVOKABLE void openWebsite() const;

Q_SIGNALS:
    void choicesChanged();
    void editsChanged();
    void stateChanged();
    void loginChanged();

private:
    void pollAfterPlexApply();
    // Empty (every address) or an IP address.
    bool typedListenAddressValid() const;
    std::function<QString(SourceID)> shownName() const;

    Parts m_parts;
    QString m_musicName;
    QString m_coreText;
    QString m_plexServerText;
    QString m_plexTokenText;
    QString m_plexTokenAtReset; // the stored token the field started from
    QString m_plexPlayerText;
    QString m_portText;
    QString m_listenAddressText;
    bool m_openAtLogin = false;
    QString m_loginError;
    QString m_tokenSaveError;
    // Counts token saves, so that only the answer to the latest one counts.
    int m_tokenSaves = 0;
    bool m_tokenSavePending = false;
};
