/*
 * Turns the bytes of one request head into an HttpRequest. parse() decodes the buffer as UTF-8 and
 * gives the text to parseText(), which takes the request line from the first non-empty line and
 * matches the others against a short list of header names. A target goes through one of two
 * readers, a quick split by hand or QUrl, and both must give the same result for a target the
 * quick one accepts. Fields that the head does not set keep the defaults of HttpRequest. The
 * functions share no state, and isComplete() is a separate test that parse() does not make itself.
 */
#include "httprequest.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <cstring>

namespace HttpHead {

bool isComplete(const QByteArray &buffer)
{
    return buffer.contains("\r\n\r\n") || buffer.contains("\n\n");
}

namespace {

// CR and LF each count as a break of their own, so CR LF yields an empty line in between, which
// forEachLine() skips.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Calls `take` with each non-empty line, in order, until it returns false.
template<typename Take>
void forEachLine(QStringView text, Take take)
{
    qsizetype start = 0;
    // The loop runs one step past the end so that a last line without a break is delivered too;
    // the size test comes first and keeps at() within range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start && !take(text.sliced(start, i - start)))
                return;
            start = i + 1;
        }
    }
}

QStringView trimmed(QStringView text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// Whether a header name, lower-cased, is `lowered`. Every head is read, so
// ASCII names are compared in place; others take the full lower-casing.
bool isHeaderName(QStringView name, QLatin1StringView lowered)
{
    for (QChar c : name) {
        // Case folding and lower-casing differ outside ASCII: the long s, U+017F, folds to "s" but
        // is already lower case.
        if (c.unicode() >= 0x80)
            return name.toString().toLower() == lowered;
    }
    return name.compare(lowered, Qt::CaseInsensitive) == 0;
}

// Views into the line being parsed, valid only as long as its text; a missing word is an empty
// view.
struct RequestLine {
    QStringView method;
    QStringView target;
    QStringView version;
};

// The first three words of a line split at spaces.
RequestLine firstWords(QStringView line)
{
    QStringView words[3];
    int found = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size() && found < 3; ++i) {
        if (i == line.size() || line.at(i) == QLatin1Char(' ')) {
            // Runs of spaces count as one, so "GET  /a" still gives "GET" and "/a"; words after
            // the third are ignored.
            if (i > start)
                words[found++] = line.sliced(start, i - start);
            start = i + 1;
        }
    }
    return {words[0], words[1], words[2]};
}

// A method is an HTTP token: letters, digits and a few marks.
bool isToken(QStringView word)
{
    for (QChar c : word) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            continue;
        // The range test must come before the narrowing to char, or U+0121 would become 0x21 and
        // pass as "!". NUL needs its own test because strchr() also finds the terminator.
        if (u >= 0x80 || !std::strchr("!#$%&'*+-.^_`|~", char(u)) || u == 0)
            return false;
    }
    return true;
}

// "HTTP/" and a version of one digit, a full stop and one digit.
bool isHttpVersion(QStringView word)
{
    // The size is tested first, so the fixed positions exist. isDigit() accepts digits of other
    // scripts as well, hence the additional limits to ASCII.
    return word.size() == 8 && word.startsWith(QLatin1String("HTTP/")) && word.at(5).isDigit()
        && word.at(5).unicode() < 0x80 && word.at(6) == QLatin1Char('.') && word.at(7).isDigit()
        && word.at(7).unicode() < 0x80;
}

// Whether a target is read the same by splitting it by hand as through QUrl:
// a path from "/" (not "//", which QUrl takes for an authority) and query
// items of a name and at most one "=", made of characters that need no
// decoding. Most requests of displays look like that.
bool isPlainTarget(QStringView target)
{
    if (target.isEmpty() || target.front() != QLatin1Char('/') || target.startsWith(QLatin1String("//")))
        return false;
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    for (qsizetype i = 0; i < target.size(); ++i) {
        const char16_t c = target.at(i).unicode();
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain)
            continue;
        if (question < 0 || i < question)
            return false; // the path holds only plain characters
        if (c != '?' && c != '=' && c != '&')
            return false;
        if (i == question)
            continue;
        // No empty item, no item without a name, no second "=" in one.
        const QChar before = target.at(i - 1);
        // This is past the question mark, so there is a character before. "/a?=1" and "/a?b&&c"
        // stop here and go through QUrl.
        if ((c == '&' || c == '=') && (before == QLatin1Char('&') || before == QLatin1Char('?')))
            return false;
        if (c == '?' || (c == '&' && i == target.size() - 1))
            return false;
        if (c == '=') {
            const qsizetype next = target.indexOf(QLatin1Char('&'), i + 1);
            const qsizetype second = target.indexOf(QLatin1Char('='), i + 1);
            // In "/a?b=1=2" the "=" at 4 finds another at 6 with no "&" between, so the target is
            // not plain; in "/a?b=1&c=2" the "&" at 6 comes before the "=" at 8.
            if (second >= 0 && (next < 0 || second < next))
                return false;
        }
    }
    return true;
}

// Needs a target that isPlainTarget() accepted, as nothing is decoded here. insert() replaces, so
// "/a?b=1&B=2" leaves b with "2".
void readPlainTarget(QStringView target, HttpRequest &request)
{
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    request.path = (question < 0 ? target : target.first(question)).toString();
    if (question < 0)
        return;
    qsizetype start = question + 1;
    while (start < target.size()) {
        qsizetype end = target.indexOf(QLatin1Char('&'), start);
        if (end < 0)
            end = target.size();
        const QStringView item = target.sliced(start, end - start);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            request.query.insert(item.toString().toLower(), QString());
        else
            request.query.insert(item.first(equals).toString().toLower(), item.sliced(equals + 1).toString());
        start = end + 1;
    }
}

void readTarget(const QString &target, HttpRequest &request)
{
    if (isPlainTarget(target)) {
        readPlainTarget(target, request);
        return;
    }
    const QUrl url(target, QUrl::StrictMode);
    // An invalid target leaves the path at "/" and the query empty.
    if (!url.isValid())
        return;
    if (url.hasQuery()) {
        // Items are split while still encoded and decoded once afterwards, so "a=1%262" stays one
        // item with the value "1&2". A "+" is not turned into a space.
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
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (first) {
            first = false;
            const RequestLine words = firstWords(line);
            if (!words.method.isEmpty())
                request.method = words.method.toString();
            if (!words.target.isEmpty())
                readTarget(words.target.toString(), request);
            // A missing version is accepted, but "GET /a b" is malformed because "b" stands where
            // the version belongs. The headers are read in either case.
            request.malformed =
                !isToken(words.method) || (!words.version.isEmpty() && !isHttpVersion(words.version));
            return true;
        }
        // Only the first colon separates, so "Host: a:8080" keeps its port.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return true;
        const QStringView name = trimmed(line.first(colon));
        // Called only for the names wanted below, so other headers cost no string.
        const auto value = [&] { return trimmed(line.sliced(colon + 1)).toString(); };
        if (isHeaderName(name, QLatin1StringView("x-lumasong-display"))
            || isHeaderName(name, QLatin1StringView("x-lumasong-device"))) {
            request.displayHeader = value();
        } else if (isHeaderName(name, QLatin1StringView("host"))) {
            const QString host = value();
            // A refused value leaves the host as it was, "" unless an earlier line set it.
            if (isAcceptableHost(host))
                request.host = host;
        } else if (isHeaderName(name, QLatin1StringView("if-none-match"))) {
            request.ifNoneMatch = value();
        } else if (isHeaderName(name, QLatin1StringView("origin"))) {
            request.origin = value();
        } else if (isHeaderName(name, QLatin1StringView("sec-fetch-site"))) {
            request.fetchSite = value().toLower();
        }
        return true;
    });
    return request;
}

std::optional<HttpRequest> parse(const QByteArray &buffer)
{
    // Stateless makes a sequence cut off at the end of the buffer an error instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work on conversion to QString, so hasError() means something only after
    // this line.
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
