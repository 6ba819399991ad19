#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

// One request head as the feed server understands it.
struct HttpRequest {
    QString method = QStringLiteral("GET");
    QString path = QStringLiteral("/");
    QMap<QString, QString> query; // names lower-cased, later items win
    QString host;                 // "" when absent or not acceptable
    std::optional<QString> displayHeader;
    std::optional<QString> ifNoneMatch; // the revision a client already has, if it says
    // What a browser says of the page that sent the request: its origin, and
    // how that page's site relates to this server's. Other clients send neither.
    std::optional<QString> origin;
    QString fetchSite; // lower-cased; "" when absent
    // The request line does not read as HTTP (no method token, or a third word
    // that is no HTTP version); answered 400.
    bool malformed = false;
};

namespace HttpHead {
constexpr int readChunk = 8192;
constexpr int maxHeadBytes = 16384;

// The head is complete once CR LF CR LF or LF LF has arrived.
bool isComplete(const QByteArray &buffer);
// Decodes and parses what arrived; nothing when it is not UTF-8 or is empty.
std::optional<HttpRequest> parse(const QByteArray &buffer);
// Parses an already decoded head text.
HttpRequest parseText(const QString &text);
// The text form of a peer's address without interface scope or IPv4-mapped prefix.
QString clientAddress(const QString &hostText);
// Whether a Host header value uses only characters a host name and port can have.
bool isAcceptableHost(const QString &value);
}
