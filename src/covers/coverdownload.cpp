/*
 * Fetches one picture and reports its whole body or nothing. A bad address fails before any
 * request is made; otherwise bytes gather in a buffer shared by the reply's signal handlers, and
 * the finished handler gives the verdict. Both size checks and the loss of the receiver stop the
 * transfer with abort(), which leads to that same handler.
 */
#include "coverdownload.h"

#include "replydeadline.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

void CoverDownload::get(QNetworkAccessManager &network, const QUrl &url, const QMap<QString, QString> &headers,
                        int deadlineMs, QObject *context, Done done)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        done(std::nullopt);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         headers.isEmpty() ? QNetworkRequest::NoLessSafeRedirectPolicy
                                           : QNetworkRequest::SameOriginRedirectPolicy);
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

    QNetworkReply *reply = network.get(request);
    ReplyDeadline::arm(reply, deadlineMs);

    struct Body {
        QByteArray bytes;
        bool tooLarge = false;
    };
    auto body = std::make_shared<Body>();
    const auto take = [reply, body] {
        if (body->tooLarge)
            return;
        body->bytes += reply->readAll();
        if (body->bytes.size() > maxBytes) {
            // Set before abort(), which emits finished at once: that handler calls take again,
            // which returns at this flag.
            body->tooLarge = true;
            body->bytes.clear();
            reply->abort();
        }
    };
    // A declared length of 16777217 stops the transfer early; exactly 16777216 passes. Without a
    // declared length, only the count in take applies.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) {
            body->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, body, take, owner = QPointer<QObject>(context), done = std::move(done)] {
        // The pointer is already null when destroyed is emitted, so the abort made then ends here
        // without calling done.
        if (!owner)
            return;
        // Picks up bytes left since the last readyRead. This can still push the body over the
        // limit, so it comes before the flag is tested.
        take();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200 || body->tooLarge)
            done(std::nullopt);
        else
            done(body->bytes);
    });
    // Without its receiver the answer has nowhere to go.
    QObject::connect(context, &QObject::destroyed, reply, [reply] { reply->abort(); });
}
