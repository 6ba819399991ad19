#pragma once

#include <QString>

// Whether this process runs from an AppImage, and which one. The AppImage
// runtime sets APPIMAGE (the image file) and APPDIR (where it is mounted), and
// every program started from inside the image inherits both, so a variable
// alone says nothing about this program: only an executable that lives under
// APPDIR is the image's own.
namespace RunningAppImage {

// The AppImage file, or empty when executable (resolved) is not inside
// appDir, or either variable is empty.
QString path(const QString &appImage, const QString &appDir, const QString &executable);

// path() for this process: $APPIMAGE, $APPDIR and /proc/self/exe.
QString current();

} // namespace RunningAppImage
