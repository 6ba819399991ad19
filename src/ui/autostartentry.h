#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// "Open at login" as the desktop sees it: an XDG autostart entry. The app
// keeps no setting of its own; the entry is the truth, and an entry the
// desktop switched off (Hidden=true, X-GNOME-Autostart-enabled=false) is off.
class AutostartEntry {
public:
    // $XDG_CONFIG_HOME/autostart/lumasong.desktop
    static QString defaultPath();
    // What the login session starts: the AppImage this process runs from (a
    // mounted copy goes away with the image), else this executable.
    static QStringList launchCommand();

    // command: the program and its arguments, as the login session runs them.
    AutostartEntry(QString path, QStringList command);

    bool isEnabled() const;
    // Writes (or removes) the entry; the error text for the user when that failed.
    std::optional<QString> setEnabled(bool on);

    QString path() const { return m_path; }
    // The whole entry as written.
    QByteArray contents() const;
    // One Exec argument quoted as the desktop entry format asks.
    static QString quoteArgument(const QString &argument);

private:
    QString m_path;
    QStringList m_command;
};
