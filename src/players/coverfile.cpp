#include "coverfile.h"

#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> CoverFile::read(const QString &address)
{
    // QUrl decodes percent-escapes ("%20") into the real file name.
    const QUrl url(address.trimmed());
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return std::nullopt;

    // Opened without blocking, then checked on the open descriptor, so the
    // file cannot be swapped for a FIFO between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // The file may have grown since fstat; one byte more shows that.
    QByteArray data = file.read(maxBytes + 1);
    if (data.isEmpty() || data.size() > maxBytes)
        return std::nullopt;
    return data;
}
