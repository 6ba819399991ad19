/*
 * Runs one update check as a chain of network callbacks. start loads the feed, onFeedFinished
 * chooses an offer from it, startPackage streams that package into a temporary file, and
 * onPackageFinished verifies it and, if asked, installs it. Only one reply is under way at a time,
 * and m_reply, m_abortReason and the two stored limits describe it. A callback that stops a reply
 * sets m_abortReason first, and endReply hands that text back as the failure. Outcomes pass
 * through succeed or fail to finish, which queues the result.
 */
#include "updatecheck.h"

#include "appcast.h"
#include "appimageinstaller.h"
#include "replydeadline.h"
#include "updateurlpolicy.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <limits>

namespace {

constexpr int maxRedirects = 5;

QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes);
}

QString secondsText(int ms)
{
    // Dividing by a double keeps fractions: 1500 ms reads "1.5", 30000 ms reads "30".
    return QLocale::c().toString(ms / 1000.0);
}

} // namespace

int UpdateDeadlines::packageMs(qint64 length) const
{
    // With the default 64 KiB/s, a 64 MiB package gets 1,024,000 ms on top of the 60,000 ms base,
    // about 18 minutes. A rate of zero or less leaves only the base, which also avoids dividing by
    // zero.
    const qint64 transfer = packageMinBytesPerSecond > 0 ? length * 1000 / packageMinBytesPerSecond : 0;
    return int(qMin<qint64>(packageBaseMs + transfer, std::numeric_limits<int>::max()));
}

QString UpdateCheck::noReleaseKeyMessage()
{
    return QCoreApplication::translate(
        "UpdateCheck", "Lumasong cannot check for updates: this build has no release key to verify them with.");
}

UpdateCheck::UpdateCheck(UpdateRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
}

UpdateCheck::~UpdateCheck()
{
    // abort() can emit finished() right here, so onFeedFinished or onPackageFinished may still
    // run. The members are still alive at this point, and a result queued by finish() is dropped
    // with this object.
    if (m_reply)
        m_reply->abort();
}

void UpdateCheck::start()
{
    if (!m_request.key.isValid()) {
        fail(noReleaseKeyMessage());
        return;
    }
    // get() checks only the addresses it is redirected to, so the first one has to be checked
    // here.
    if (const QString why = UpdateUrlPolicy::refusal(m_request.feed); !why.isEmpty()) {
        fail(QCoreApplication::translate("UpdateCheck", "The update feed %1 was refused: %2.")
                 .arg(m_request.feed.toDisplayString(), why));
        return;
    }
    m_network = new QNetworkAccessManager(this);
    m_reply = get(m_request.feed, m_request.deadlines.feedSilenceMs, m_request.deadlines.feedMs);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_feed += m_reply->readAll();
        // Checked as the data arrives, so an oversized feed is cut off early instead of being
        // collected whole. The reason is set before abort(), which can run onFeedFinished at once.
        if (m_feed.size() > m_request.maxFeedBytes) {
            m_abortReason = QCoreApplication::translate("UpdateCheck", "The update feed is larger than the %1 allowed.")
                                .arg(sizeText(m_request.maxFeedBytes));
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::onFeedFinished);
}

// Starts a transfer with both limits armed and the redirect check attached. The caller stores the
// reply in m_reply and connects its own handlers.
QNetworkReply *UpdateCheck::get(const QUrl &url, int silenceMs, int deadlineMs)
{
    QNetworkRequest request(url);
    // Every hop is held to the same address rules as the first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setTransferTimeout(silenceMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lumasong/%1").arg(m_request.displayVersion));
    QNetworkReply *reply = m_network->get(request);
    ReplyDeadline::arm(reply, deadlineMs);
    // Kept for endReply, which names the limit that ran out.
    m_silenceMs = silenceMs;
    m_deadlineMs = deadlineMs;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &to) {
        if (const QString why = UpdateUrlPolicy::refusal(to); !why.isEmpty()) {
            // m_hasOffer tells the two transfers apart: it is still false while the feed loads and
            // is set before the package is requested.
            const QString what = m_hasOffer
                ? packageFailurePrefix() + QCoreApplication::translate("UpdateCheck", "its package")
                : QCoreApplication::translate("UpdateCheck", "The update feed");
            m_abortReason = QCoreApplication::translate("UpdateCheck", "%1 redirects to %2, which was refused: %3.")
                                .arg(what, to.toDisplayString(), why);
            reply->abort();
            return;
        }
        // Under the user-verified policy the reply follows a redirect only after this signal, so
        // returning earlier leaves the new address unvisited.
        Q_EMIT reply->redirectAllowed();
    });
    return reply;
}

QString UpdateCheck::endReply(const QString &whatFailed, QByteArray *rest)
{
    QNetworkReply *reply = m_reply;
    // This runs inside the reply's own finished() signal, so the reply may only be deleted later;
    // the local pointer stays usable below. Clearing m_reply tells takePackageData that there is
    // nothing left to abort.
    reply->deleteLater();
    m_reply = nullptr;
    // The order of these checks matters. A deliberate abort also shows up as a cancelled
    // operation, so without this check first it would be reported as silence; the overall deadline
    // is told apart from silence next.
    if (!m_abortReason.isEmpty())
        return m_abortReason;
    if (ReplyDeadline::passed(reply))
        return QCoreApplication::translate("UpdateCheck", "%1: it did not arrive within %2 seconds.")
            .arg(whatFailed, secondsText(m_deadlineMs));
    // The transfer time-out ends a silent transfer as if it were cancelled.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        return QCoreApplication::translate("UpdateCheck", "%1: nothing arrived for %2 seconds.")
            .arg(whatFailed, secondsText(m_silenceMs));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Comes before the general error check because an HTTP failure such as 404 also sets a network
    // error, and the status says more. A transfer that breaks off after a 200 falls through to the
    // check below.
    if (status.isValid() && status.toInt() != 200)
        return QCoreApplication::translate("UpdateCheck", "%1: the server answered HTTP %2.")
            .arg(whatFailed)
            .arg(status.toInt());
    if (reply->error() != QNetworkReply::NoError)
        return QStringLiteral("%1: %2.").arg(whatFailed, reply->errorString());
    *rest = reply->readAll();
    return {};
}

void UpdateCheck::onFeedFinished()
{
    QByteArray rest;
    if (const QString problem
        = endReply(QCoreApplication::translate("UpdateCheck", "The update feed could not be loaded"), &rest);
        !problem.isEmpty())
        return fail(problem);
    m_feed += rest;
    // The last bytes come through endReply and not through readyRead, so the limit is applied
    // again to the total. A feed of exactly the limit passes.
    if (m_feed.size() > m_request.maxFeedBytes)
        return fail(QCoreApplication::translate("UpdateCheck", "The update feed is larger than the %1 allowed.")
                        .arg(sizeText(m_request.maxFeedBytes)));

    QString problem;
    const std::optional<Appcast> appcast = Appcast::parse(m_feed, &problem);
    if (!appcast)
        return fail(
            QCoreApplication::translate("UpdateCheck", "The update feed is not a valid appcast: %1.").arg(problem));

    const UpdateOffer::Choice choice = UpdateOffer::choose(*appcast, m_request.runningVersion,
                                                           m_request.packageType, m_request.maxPackageBytes);
    // Three cases are told apart: neither an offer nor a refusal means up to date, a refusal means
    // a release was found but cannot be used, and otherwise there is a package to verify.
    if (!choice.available && choice.refusal.isEmpty())
        return succeed(
            UpdateResult::Outcome::UpToDate,
            QCoreApplication::translate("UpdateCheck", "Lumasong is up to date (%1)").arg(m_request.displayVersion));
    // Stored before the refusal is reported, so that a failed result still carries the release it
    // is about.
    m_offer = choice.offer;
    m_hasOffer = true;
    if (!choice.refusal.isEmpty())
        return fail(choice.refusal);
    // A package that was verified before need not be downloaded again just to announce it. An
    // install always downloads, because finish deletes a package that was only checked.
    if (m_request.installTarget.isEmpty() && m_offer.packageId() == m_request.verifiedPackage)
        return succeed(UpdateResult::Outcome::Available, QString());
    startPackage();
}

QString UpdateCheck::packageFailurePrefix() const
{
    return QCoreApplication::translate("UpdateCheck", "Refused Lumasong %1: ").arg(m_offer.displayVersion);
}

// Opens the temporary file before requesting anything, so an unwritable folder fails without a
// download.
void UpdateCheck::startPackage()
{
    const bool installing = !m_request.installTarget.isEmpty();
    const QString folder = installing ? QFileInfo(m_request.installTarget).absolutePath() : m_request.downloadDirectory;
    // Beside the AppImage, so that the final rename stays within one file system.
    const QString pattern = installing
        ? QStringLiteral("%1/.%2.update-XXXXXX").arg(folder, QFileInfo(m_request.installTarget).fileName())
        : QStringLiteral("%1/lumasong-update-XXXXXX").arg(folder);
    m_package = std::make_unique<QTemporaryFile>(pattern);
    if (!m_package->open()) {
        return fail(
            QCoreApplication::translate("UpdateCheck", "The package for Lumasong %1 cannot be written in %2: %3.")
                .arg(m_offer.displayVersion, folder, m_package->errorString()));
    }
    m_received = 0;
    m_reply = get(m_offer.packageUrl, m_request.deadlines.packageSilenceMs, m_request.deadlines.packageMs(m_offer.length));
    // Rejects a wrong size as soon as the headers are in. Only a 200 counts, since a redirect or
    // an error page announces its own length; without a Content-Length the received bytes decide
    // later.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200 && announced.isValid() && announced.toLongLong() != m_offer.length) {
            m_abortReason = packageFailurePrefix()
                + QCoreApplication::translate("UpdateCheck", "its package is %1 bytes, but the update feed gives %2.")
                      .arg(announced.toLongLong())
                      .arg(m_offer.length);
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // An error page is not the package; its status ends the download below.
        const QByteArray data = m_reply->readAll();
        if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            takePackageData(data);
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::onPackageFinished);
}

// Appends data to the temporary file and keeps the count. Called both while the download runs and
// from onPackageFinished, where m_reply is already null; there the failure is only left in
// m_abortReason for the caller to read.
void UpdateCheck::takePackageData(const QByteArray &data)
{
    if (!m_abortReason.isEmpty())
        return;
    m_received += data.size();
    // Tested before writing, so the file never grows beyond the length the feed gives.
    if (m_received > m_offer.length) {
        m_abortReason = packageFailurePrefix()
            + QCoreApplication::translate("UpdateCheck",
                                          "its package is larger than the %1 bytes the update feed gives.")
                  .arg(m_offer.length);
        if (m_reply)
            m_reply->abort();
        return;
    }
    if (m_package->write(data) != data.size()) {
        // The text is built before abort(), because abort() can run onPackageFinished at once and
        // finish then destroys m_package. Nothing after the abort may touch the file.
        m_abortReason
            = QCoreApplication::translate("UpdateCheck", "The package for Lumasong %1 cannot be written to %2: %3.")
                  .arg(m_offer.displayVersion, m_package->fileName(), m_package->errorString());
        if (m_reply)
            m_reply->abort();
    }
}

void UpdateCheck::onPackageFinished()
{
    QByteArray rest;
    const QString problem
        = endReply(QCoreApplication::translate("UpdateCheck", "The package for Lumasong %1 could not be downloaded")
                       .arg(m_offer.displayVersion),
                   &rest);
    if (!problem.isEmpty())
        return fail(problem);
    takePackageData(rest); // whatever arrived with the end
    if (!m_abortReason.isEmpty())
        return fail(m_abortReason);
    // Too many bytes were caught by takePackageData, so only a package that is too short is
    // stopped here.
    if (m_received != m_offer.length) {
        return fail(
            packageFailurePrefix()
            + QCoreApplication::translate("UpdateCheck", "its package is %1 bytes, but the update feed gives %2.")
                  .arg(m_received)
                  .arg(m_offer.length));
    }
    // Bytes still in the QFile buffer would be absent from the mapping below.
    if (!m_package->flush()) {
        return fail(
            QCoreApplication::translate("UpdateCheck", "The package for Lumasong %1 cannot be written to %2: %3.")
                .arg(m_offer.displayVersion, m_package->fileName(), m_package->errorString()));
    }

    // Mapping lets the signature and the digest read the file without copying a large package into
    // memory. The received count equals m_offer.length by now, so the mapping covers the whole
    // file.
    uchar *bytes = m_package->map(0, m_offer.length);
    if (!bytes) {
        return fail(
            QCoreApplication::translate("UpdateCheck", "The package for Lumasong %1 cannot be read back from %2: %3.")
                .arg(m_offer.displayVersion, m_package->fileName(), m_package->errorString()));
    }
    const QByteArrayView package(reinterpret_cast<const char *>(bytes), m_offer.length);
    // The view points into the mapping, so both the signature check and the digest must be done
    // before unmap().
    const bool signedByRelease = m_request.key.verify(package, m_offer.signature);
    const QByteArray digest = QCryptographicHash::hash(package, QCryptographicHash::Sha256);
    m_package->unmap(bytes);
    if (!signedByRelease)
        return fail(packageFailurePrefix()
                    + QCoreApplication::translate(
                        "UpdateCheck", "the signature of its package does not match the Lumasong release key."));
    // The first signature vouches only for the bytes. This one ties their digest to the version,
    // so an older, properly signed package cannot pass as a newer release.
    if (!m_request.key.verify(m_offer.releaseStatement(digest), m_offer.releaseSignature)) {
        return fail(
            packageFailurePrefix()
            + QCoreApplication::translate(
                  "UpdateCheck", "its package was not released as version %1 (its release signature does not match).")
                  .arg(m_offer.version));
    }

    // Without an install target the download served only the verification, and finish deletes it.
    if (m_request.installTarget.isEmpty())
        return succeed(UpdateResult::Outcome::Available, QString());
    // Reached only after both signatures matched. On success commit turns off auto-removal, so the
    // reset in finish does not delete the installed file.
    if (const QString why = AppImageInstaller::commit(*m_package, m_request.installTarget); !why.isEmpty()) {
        return fail(QCoreApplication::translate(
                        "UpdateCheck", "Lumasong %1 could not be installed: %2. The installed version is unchanged.")
                        .arg(m_offer.displayVersion, why));
    }
    succeed(UpdateResult::Outcome::Installed,
            QCoreApplication::translate("UpdateCheck", "Lumasong %1 is installed in %2. Restart Lumasong to use it.")
                .arg(m_offer.displayVersion, m_request.installTarget));
}

// For Available the message passed in is replaced, which is why callers give an empty one. The
// link is the release notes if there are any, else the download page, else the package itself.
void UpdateCheck::succeed(UpdateResult::Outcome outcome, const QString &message)
{
    UpdateResult result;
    result.outcome = outcome;
    result.message = message;
    if (outcome == UpdateResult::Outcome::Available) {
        const QUrl link = !m_offer.releaseNotes.isEmpty() ? m_offer.releaseNotes
                        : !m_offer.downloadPage.isEmpty() ? m_offer.downloadPage
                                                          : m_offer.packageUrl;
        result.message = QCoreApplication::translate("UpdateCheck", "Lumasong %1 is available: %2")
                             .arg(m_offer.displayVersion, link.toDisplayString());
    }
    finish(std::move(result));
}

void UpdateCheck::fail(const QString &message)
{
    UpdateResult result;
    result.outcome = UpdateResult::Outcome::Failed;
    result.message = message;
    finish(std::move(result));
}

// The first result wins; a later call returns without effect, so finished() cannot be emitted
// twice.
void UpdateCheck::finish(UpdateResult result)
{
    if (m_done)
        return;
    m_done = true;
    // Nothing of a package that is not installed stays behind.
    m_package.reset();
    result.offer = m_offer;
    result.hasOffer = m_hasOffer;
    // Queued so that a failure inside start() reaches the caller only once control is back in the
    // event loop. The result is captured by value because the local one is gone by then.
    QMetaObject::invokeMethod(this, [this, result] { Q_EMIT finished(result); }, Qt::QueuedConnection);
}
