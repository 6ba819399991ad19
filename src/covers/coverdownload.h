#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// One GET for a cover picture: the body of a 200 answer, or nothing.
//
// Limits: at most maxBytes of body (a larger answer is a failure, read no
// further), one overall deadline, http and https only. A fetch that carries
// header fields (a server's token) follows redirects only within its own
// origin, so the fields never reach another host.
class CoverDownload {
public:
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;
    using Done = std::function<void(std::optional<QByteArray>)>;

    // Main thread. done runs once, on the main thread, unless context is gone
    // by then; for an address that cannot be fetched it runs before get returns.
    static void get(QNetworkAccessManager &network, const QUrl &url, const QMap<QString, QString> &headers,
                    int deadlineMs, QObject *context, Done done);
};
