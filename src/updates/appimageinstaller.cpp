/*
 * Replaces an installed AppImage with a downloaded one by a rename inside one folder.
 * resolveTarget follows links first, so that the rename later hits the real file and not the link.
 * commit then works in a fixed order: take over the old permissions, sync the contents, rename,
 * sync the folder. Up to and including the rename, each failure deletes the download and leaves
 * the target as it was.
 */
#include "appimageinstaller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppImageInstaller {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The old file's mode with execute added wherever it may be read.
mode_t executableMode(mode_t old)
{
    old &= 07777 & ~mode_t(S_ISUID | S_ISGID);
    // The owner always gets execute, group and others only where they can read: 0644 becomes 0755,
    // 0640 becomes 0750.
    return old | S_IXUSR | ((old & S_IRGRP) ? S_IXGRP : 0) | ((old & S_IROTH) ? S_IXOTH : 0);
}

} // namespace

QString resolveTarget(const QString &path, QString *error)
{
    const QFileInfo info(path);
    const QString target = info.canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isFile()) {
        *error = QCoreApplication::translate("AppImageInstaller", "%1 is not a file").arg(path);
        return {};
    }
    return target;
}

QString commit(QTemporaryFile &download, const QString &target)
{
    // The message, errno text included, is built before this runs, so remove() cannot change the
    // reason reported.
    const auto fail = [&download](const QString &why) {
        download.remove();
        return why;
    };
    struct stat old {};
    if (::stat(QFile::encodeName(target).constData(), &old) != 0)
        return fail(QCoreApplication::translate("AppImageInstaller", "cannot read %1: %2").arg(target, systemError()));
    if (!download.flush())
        return fail(QCoreApplication::translate("AppImageInstaller", "cannot write %1: %2")
                        .arg(download.fileName(), download.errorString()));
    const int fd = download.handle();
    if (::fchmod(fd, executableMode(old.st_mode)) != 0)
        return fail(QCoreApplication::translate("AppImageInstaller", "cannot make %1 executable: %2")
                        .arg(download.fileName(), systemError()));
    // Has to come before the rename: otherwise a crash could leave the target's name on a file
    // whose data never reached the disk.
    if (::fsync(fd) != 0)
        return fail(QCoreApplication::translate("AppImageInstaller", "cannot write %1: %2")
                        .arg(download.fileName(), systemError()));
    if (::rename(QFile::encodeName(download.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(
            QCoreApplication::translate("AppImageInstaller", "cannot replace %1: %2").arg(target, systemError()));
    // From here on the file is the installed one, so the QTemporaryFile must give up deleting it.
    download.setAutoRemove(false);
    download.close();
    // Makes the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    if (const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace AppImageInstaller
