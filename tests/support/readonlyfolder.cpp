/*
 * Blocks writing into one folder for the lifetime of an object, then proves it by trying to create
 * a file there. The effective user decides between chmod and mounts, and the destructor undoes
 * only what the flags recorded.
 */
#include "readonlyfolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool canWriteInto(const QString &path)
{
    QFile probe(path + QStringLiteral("/.write-probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.remove();
    return true;
}
} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString &path)
    : m_path(path)
{
    const QByteArray native = QFile::encodeName(path);
    if (geteuid() != 0) {
        // A failed chmod sets no failure text here; the write probe at the end decides.
        m_chmodded = ::chmod(native.constData(), 0555) == 0;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        m_failure = QStringLiteral("no mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
               || ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m_failure = QStringLiteral("no bind mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    } else {
        // Set before the remount, so the destructor detaches the bind mount even when the remount
        // fails.
        m_mounted = true;
        // Linux does not apply MS_RDONLY while creating a bind mount, hence this second call.
        if (::mount(nullptr, native.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            m_failure = QStringLiteral("no read-only remount: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
    }
    if (canWriteInto(path))
        m_failure = QStringLiteral("the folder still takes new files");
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    const QByteArray native = QFile::encodeName(m_path);
    if (m_mounted)
        ::umount2(native.constData(), MNT_DETACH);
    if (m_chmodded)
        ::chmod(native.constData(), 0755);
}
