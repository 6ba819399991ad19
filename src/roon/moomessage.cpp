/*
 * Turns the bytes of one received message into a MooMessage and builds the bytes of an outgoing
 * one. parse works from the outside in: it finds the blank line, decodes the head before it, takes
 * the first line apart, reads the headers and looks at the body last. A fault in the head gives no
 * message at all, while a body that cannot be used just leaves the field empty.
 */
#include "moomessage.h"

#include <QJsonDocument>
#include <QStringConverter>
#include <QStringList>

namespace {

// QChar::isSpace also accepts the characters that end a line or a page, so these are taken out
// again; tab and spaces such as U+00A0 remain.
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || (c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r')
                                      && c != QChar(0x0b) && c != QChar(0x0c) && c != QChar(0x85)
                                      && c != QChar(0x2028) && c != QChar(0x2029));
}

QString trimHorizontal(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Whole decimal number; anything else counts as 0.
qint64 contentLength(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // toLongLong alone would also take a sign or surrounding spaces, so "+5" has to be turned away
    // here.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

std::optional<MooMessage> MooMessage::parse(const QByteArray &bytes)
{
    const qsizetype split = bytes.indexOf("\n\n");
    if (split < 0)
        return std::nullopt;

    // Stateless makes a UTF-8 sequence cut off at the end of the head an error instead of
    // something kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString head = decoder.decode(QByteArrayView(bytes.constData(), split));
    if (decoder.hasError())
        return std::nullopt;

    const QStringList lines = head.split(QLatin1Char('\n'));
    const QString &start = lines.first();

    // At most two splits at a space, empty pieces left out.
    QStringList parts;
    // "MOO/1  COMPLETE Not Found" gives "MOO/1", "COMPLETE" and "Not Found"; "MOO/1 COMPLETE "
    // gives two parts and is refused below.
    qsizetype pos = 0;
    while (parts.size() < 2) {
        while (pos < start.size() && start.at(pos) == QLatin1Char(' '))
            ++pos;
        if (pos >= start.size())
            break;
        const qsizetype next = start.indexOf(QLatin1Char(' '), pos);
        if (next < 0) {
            parts.append(start.mid(pos));
            pos = start.size();
            break;
        }
        parts.append(start.mid(pos, next - pos));
        pos = next + 1;
    }
    // The rest of the line, spaces and all, is the third part.
    if (parts.size() == 2 && pos < start.size())
        parts.append(start.mid(pos));
    if (parts.size() != 3 || !parts.at(0).startsWith(QLatin1String("MOO/")))
        return std::nullopt;

    MooMessage message;
    message.verb = parts.at(1);
    const QString &path = parts.at(2);
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (message.verb == QLatin1String("REQUEST") && slash >= 0) {
        message.service = path.left(slash);
        message.name = path.mid(slash + 1);
    } else {
        message.name = path;
    }

    qint64 length = 0;
    QString contentType;
    // Keys must match in case, and a repeated header replaces the earlier value.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon);
        const QString value = trimHorizontal(line.mid(colon + 1));
        if (key == QLatin1String("Request-Id"))
            message.requestId = value;
        else if (key == QLatin1String("Content-Length"))
            length = contentLength(value);
        else if (key == QLatin1String("Content-Type"))
            contentType = value;
    }

    const qsizetype bodyStart = split + 2;
    // The length counts bytes. Bytes beyond it are ignored, and comparing before the cast keeps
    // the value within qsizetype.
    if (length >= 1 && contentType == QLatin1String("application/json") && bytes.size() - bodyStart >= length) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(bodyStart, qsizetype(length)));
        if (doc.isObject())
            message.body = doc.object();
    }
    return message;
}

QByteArray MooMessage::encode(const QString &firstLine, const QString &requestId, const std::optional<QJsonObject> &body)
{
    QByteArray out = firstLine.toUtf8() + "\nRequest-Id: " + requestId.toUtf8() + '\n';
    QByteArray json;
    if (body)
        json = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    // An empty object still counts as a body: it is written as "{}" with length 2.
    if (!json.isEmpty())
        out += "Content-Length: " + QByteArray::number(json.size()) + "\nContent-Type: application/json\n";
    out += '\n';
    out += json;
    return out;
}
