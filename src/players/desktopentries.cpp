/*
 * Finds the display name of an installed application by reading desktop entry files as text.
 * nameOf first tries the file called after the program, then scans the entries in the folders and
 * compares their Exec program. Both passes go through readEntry and valueOf, where an unreadable
 * file or a missing key gives an empty value, and the search then moves on.
 */
#include "desktopentries.h"

#include "textrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Desktop files are small; anything bigger is not one.
constexpr qint64 maxEntryBytes = 256 * 1024;

QByteArray readEntry(const QString &path)
{
    QFile file(path);
    // An oversized file reads as empty text, just like one that cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxEntryBytes)
        return {};
    return file.read(maxEntryBytes);
}

// The value of one key in the [Desktop Entry] group, escapes undone.
QString valueOf(const QByteArray &text, const QByteArray &key)
{
    bool inMainGroup = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Any other group header switches matching off, so a Name under an action group is not
            // taken.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || !line.startsWith(key))
            continue;
        const QByteArray rest = line.mid(key.size()).trimmed();
        // A longer key with the same start ends here: "Name[de]=Musik" leaves "[de]=Musik", which
        // has no "=" first.
        if (!rest.startsWith('='))
            continue;
        QString value = QString::fromUtf8(rest.mid(1)).trimmed();
        value.replace(QLatin1String("\\s"), QLatin1String(" "));
        value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        return value;
    }
    return {};
}

} // namespace

QString DesktopEntries::nameIn(const QByteArray &text)
{
    return TextRules::shownName(valueOf(text, "Name"));
}

QString DesktopEntries::programIn(const QByteArray &text)
{
    const QString exec = valueOf(text, "Exec");
    // "/usr/bin/player --open %U" gives "/usr/bin/player", and fileName() below cuts that to
    // "player".
    QString first = exec.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    first.remove(QLatin1Char('"'));
    return QFileInfo(first).fileName();
}

QString DesktopEntries::nameOf(const QString &program, const QStringList &folders)
{
    // An empty program would equal the empty result of an entry without Exec, and a slash would
    // lead the path out of the folder.
    if (program.isEmpty() || program.contains(QLatin1Char('/')))
        return {};
    for (const QString &folder : folders) {
        const QString name = nameIn(readEntry(QDir(folder).filePath(program + QStringLiteral(".desktop"))));
        if (!name.isEmpty())
            return name;
    }
    for (const QString &folder : folders) {
        // Sorting by name keeps the choice stable when several entries run the same program.
        const QStringList entries = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &entry : entries) {
            const QByteArray text = readEntry(QDir(folder).filePath(entry));
            if (programIn(text) == program) {
                const QString name = nameIn(text);
                if (!name.isEmpty())
                    return name;
            }
        }
    }
    return {};
}

QString DesktopEntries::nameOf(const QString &program)
{
    return nameOf(program, QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
}
