#pragma once

#include <QString>

// Makes a folder read-only for this process (and the programs it starts from
// the calling thread) until destroyed. Without root: its mode. As root, whom
// modes do not stop: a read-only bind mount in a mount namespace of the
// calling thread's own, so nothing outside the test sees it.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether writing into the folder now fails; otherwise why not.
    bool isReadOnly() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

private:
    QString m_path;
    QString m_failure;
    bool m_mounted = false;
    bool m_chmodded = false;
};
