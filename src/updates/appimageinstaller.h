#pragma once

#include <QString>

class QTemporaryFile;

// Puts a verified AppImage in place of the running one: the new file was
// written beside the old one; it is made executable, flushed to disk and
// renamed over the old name in one step, so the old file stays whole until
// the new one is complete.
namespace AppImageInstaller {

// The file to replace: the real file behind path (links followed). Empty with
// *error set when it is not a regular file.
QString resolveTarget(const QString &path, QString *error);

// Renames download (in target's folder) over target. Empty on success, else
// why not; then target is unchanged and the download is removed.
QString commit(QTemporaryFile &download, const QString &target);

} // namespace AppImageInstaller
