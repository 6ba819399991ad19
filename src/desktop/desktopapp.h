#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class BleCentral;
class FirmwareStore;
class MenuBarIconState;
class SecretStore;
class Settings;
class UpdateController;

// Everything the desktop adds to the core: the view models, the login entry,
// the token saver and the shell that shows them.
class DesktopApp {
public:
    struct Parts {
        AppState *state = nullptr;
        Settings *settings = nullptr;
        FirmwareStore *firmware = nullptr;
        UpdateController *updates = nullptr;
        MenuBarIconState *icon = nullptr;
        SecretStore *secrets = nullptr;
        // The token file's path, or none when the keyring holds the token.
        std::optional<QString> tokenFile;
        // How the login session starts the app.
        QStringList autostartCommand;
        QUrl website;
        // Makes the Bluetooth central for the display setup; none: no setup.
        std::function<std::unique_ptr<BleCentral>()> makeCentral;
    };

    explicit DesktopApp(const Parts &parts);
    ~DesktopApp();

    void start();
    // A second launch brings the panel forward, with the launcher's
    // activation token where it had one.
    void showPanel(const QString &activationToken = {});
    void showSetup();

    // Picks the Qt Quick style that follows the desktop's palette, unless
    // the user chose one.
    static void chooseStyle();

private:
    struct Members;
    std::unique_ptr<Members> m;
};
