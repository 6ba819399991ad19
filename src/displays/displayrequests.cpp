#include "displayrequests.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QUuid>

namespace DisplayRequests {

QUrl url(const QString &ip, const QString &path, quint16 port)
{
    // Only an address, never anything that would become part of the path.
    if (QHostAddress(ip).isNull())
        return {};
    const QString host = ip.contains(QLatin1Char(':')) ? QLatin1Char('[') + ip + QLatin1Char(']') : ip;
    const QString portText = port == 80 ? QString() : QLatin1Char(':') + QString::number(port);
    return QUrl(QStringLiteral("http://") + host + portText + path, QUrl::StrictMode);
}

QByteArray newBoundary()
{
    return "lumasong-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray uploadBody(const QByteArray &boundary, const QString &fileName, const QByteArray &image)
{
    QByteArray body;
    body.reserve(image.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"fw\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += image;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

QString reason(const QByteArray &body)
{
    // A cut in the middle of a character at the limit is no reason to drop the text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body.left(maxReasonBytes));
    if (decoder.hasError())
        return {};
    QString line;
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            break;
        if (c.category() != QChar::Other_Control)
            line += c;
    }
    return line.trimmed();
}

} // namespace DisplayRequests
