#pragma once

// A real Wayland compositor for the desktop app's tests: sway on its
// headless backend (software rendering, no input devices), on the test's
// own session bus, with its bar (the tray host) held back until
// startBar(). sway refuses to run as root, so as root it runs as the user
// lumasong-player (made by scripts/setup.sh). Windows are read with
// swaymsg, keys typed with wtype, pictures taken with grim.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

class SwaySession {
public:
    struct View {
        QString appId;
        QString name;
        bool floating = false;
        bool focused = false;
        QRect rect;       // on the output, with the title bar
        QRect windowRect; // the client's own surface, inside rect
    };

    static inline const QString user = QStringLiteral("lumasong-player");

    explicit SwaySession(const QString &busAddress);
    ~SwaySession();

    // Why it cannot run here (empty: it can).
    static QString missing();
    bool start();
    // The Wayland socket, as an absolute path for WAYLAND_DISPLAY.
    QString waylandDisplay() const;
    // Lets the bar start; it then hosts the tray.
    void startBar();
    // Reads the configuration again, which starts the bar anew.
    bool reload() const;

    QList<View> views() const;
    // wtype arguments, e.g. {"-k", "Escape"}; a pause first lets the
    // client take the virtual keyboard's key map.
    bool type(const QStringList &arguments) const;
    bool screenshot(const QString &file, const QRect &area = {}) const;

private:
    QProcessEnvironment toolEnvironment() const;
    bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;

    QString m_busAddress;
    QTemporaryDir m_dir;
    QProcess m_sway;
    QString m_runtime;
};
