#include "httprequest.h"

#include "textrules.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace HttpHead {

bool isComplete(const QByteArray &buffer)
{
    return buffer.contains("\r\n\r\n") || buffer.contains("\n\n");
}

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start)
                lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

void readTarget(const QString &target, HttpRequest &request)
{
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return;
    if (url.hasQuery()) {
        const QUrlQuery items(url.query(QUrl::FullyEncoded));
        const auto pairs = items.queryItems(QUrl::FullyEncoded);
        for (const auto &pair : pairs) {
            const QString name = QUrl::fromPercentEncoding(pair.first.toUtf8()).toLower();
            request.query.insert(name, QUrl::fromPercentEncoding(pair.second.toUtf8()));
        }
    }
    const QString path = url.path(QUrl::FullyDecoded);
    request.path = path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

bool isAcceptableHost(const QString &value)
{
    for (QChar c : value) {
        if (c.isLetter() || c.isDigit())
            continue;
        switch (c.unicode()) {
        case '.': case '-': case ':': case '[': case ']': case '_':
            continue;
        default:
            return false;
        }
    }
    return true;
}

HttpRequest parseText(const QString &text)
{
    HttpRequest request;
    const QStringList lines = nonEmptyLines(text);
    if (lines.isEmpty())
        return request;

    const QStringList words = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty())
        request.method = words.at(0);
    if (words.size() >= 2)
        readTarget(words.at(1), request);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = TextRules::trimSpacesAndTabs(line.left(colon)).toLower();
        const QString value = TextRules::trimSpacesAndTabs(line.mid(colon + 1));
        if (name == QLatin1String("x-lumasong-display") || name == QLatin1String("x-lumasong-device"))
            request.displayHeader = value;
        else if (name == QLatin1String("host") && isAcceptableHost(value))
            request.host = value;
        else if (name == QLatin1String("if-none-match"))
            request.ifNoneMatch = value;
    }
    return request;
}

std::optional<HttpRequest> parse(const QByteArray &buffer)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(buffer);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return parseText(text);
}

QString clientAddress(const QString &hostText)
{
    QString address = hostText;
    const qsizetype percent = address.indexOf(QLatin1Char('%'));
    if (percent >= 0)
        address.truncate(percent);
    if (address.startsWith(QLatin1String("::ffff:"), Qt::CaseInsensitive))
        address.remove(0, 7);
    return address;
}

} // namespace HttpHead
