#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// What goes to a display's own web server, and what comes back from it.
namespace DisplayRequests {
// The most of an error answer that is read for its reason.
constexpr qint64 maxReasonBytes = 4096;

// "http://" + ip + path, the ip in brackets when it is IPv6; an invalid URL
// when ip is no IP address. Port 80 is left out.
QUrl url(const QString &ip, const QString &path, quint16 port = 80);
// "lumasong-" and a fresh random UUID in upper case.
QByteArray newBoundary();
// The multipart form with the image as its one file part "fw".
QByteArray uploadBody(const QByteArray &boundary, const QString &fileName, const QByteArray &image);
// The reason an error answer gives, fit to show: the first line of its
// UTF-8 text, control characters removed, blanks trimmed; "" when it is not UTF-8.
QString reason(const QByteArray &body);
}
