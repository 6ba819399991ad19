/*
 * Turns starting at login on and off by writing or deleting one desktop entry file, and reads the
 * current state back from that file. When switched on, the command goes argument by argument
 * through quoteArgument, contents builds the whole text around it, and setEnabled puts that on
 * disk. Nothing is cached, so a change the desktop makes to the file shows at the next isEnabled
 * call.
 */
#include "autostartentry.h"

#include "runningappimage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString AutostartEntry::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/lumasong.desktop");
}

QStringList AutostartEntry::launchCommand()
{
    const QString appImage = RunningAppImage::current();
    return {appImage.isEmpty() ? QCoreApplication::applicationFilePath() : appImage};
}

AutostartEntry::AutostartEntry(QString path, QStringList command)
    : m_path(std::move(path))
    , m_command(std::move(command))
{
}

// Reads the [Desktop Entry] group's keys; other groups are left alone.
static bool switchedOff(const QByteArray &text)
{
    // Keys count from the [Desktop Entry] header up to the next header, so Hidden=true in an
    // action group does not switch the entry off.
    bool inMainGroup = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Both sides are trimmed, then compared exactly: "Hidden = true" counts, "#Hidden=true"
        // does not, as its key keeps the #.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    return false;
}

bool AutostartEntry::isEnabled() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return !switchedOff(file.readAll());
}

QString AutostartEntry::quoteArgument(const QString &argument)
{
    // Reserved characters make the argument quoted; inside quotes, ", `, $
    // and \ take a backslash. A literal % is written %% either way.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped;
    // An empty argument is written as "", or it would vanish from the command line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
        // These four are in the reserved list too, so an added backslash ends up inside quotes:
        // /opt/My $App becomes "/opt/My \$App".
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            escaped += QLatin1Char('%');
        escaped += c;
    }
    if (!needsQuotes)
        return escaped;
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QByteArray AutostartEntry::contents() const
{
    QStringList exec;
    for (const QString &argument : m_command)
        exec.append(quoteArgument(argument));
    // The value of a string key escapes backslashes once more (\\ for \).
    QString execValue = exec.join(QLatin1Char(' '));
    // This has to follow the quoting, whose backslashes need doubling as well: \$ is stored as
    // \\$.
    execValue.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A %% in the command survives, because arg does not search the text it has just inserted.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Lumasong\n"
                                         "Comment=Now-playing feed for screens on the home network\n"
                                         "Icon=" LUMASONG_APP_ID "\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue);
    return entry.toUtf8();
}

std::optional<QString> AutostartEntry::setEnabled(bool on)
{
    if (!on) {
        // An entry that is already absent counts as success.
        if (!QFileInfo::exists(m_path) || QFile::remove(m_path))
            return std::nullopt;
        return QCoreApplication::translate("AutostartEntry", "Could not remove %1").arg(m_path);
    }
    // A line break would end the Exec line early, so such a command is refused before the disk is
    // touched.
    for (const QString &argument : m_command) {
        if (argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r')))
            return QCoreApplication::translate("AutostartEntry",
                                               "The program's path cannot be written to a login entry");
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return QCoreApplication::translate("AutostartEntry", "Could not create the folder %1").arg(folder);
    // QSaveFile writes to a temporary file and replaces the entry at commit, so a failed write
    // leaves the old entry as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents()) < 0 || !file.commit())
        return QCoreApplication::translate("AutostartEntry", "Could not write %1: %2").arg(m_path, file.errorString());
    return std::nullopt;
}
