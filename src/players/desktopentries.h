#pragma once

#include <QString>
#include <QStringList>

// Names of installed applications, from their desktop entries.
class DesktopEntries {
public:
    // The Name of the application that `program` stands for: the entry
    // "<program>.desktop", else one whose Exec runs a program of that name.
    // Empty when no entry names it. folders are searched in order (the
    // user's own applications folder first).
    static QString nameOf(const QString &program, const QStringList &folders);
    // The same in the XDG applications folders.
    static QString nameOf(const QString &program);
    // The unlocalised Name of the [Desktop Entry] group in a desktop file's text.
    static QString nameIn(const QByteArray &text);
    // The program an Exec line runs, without its folder.
    static QString programIn(const QByteArray &text);
};
