#pragma once

#include "updateoffer.h"
#include "updatesigningkey.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// How long a check may wait. Each transfer has an overall deadline, so a
// server trickling a byte now and then cannot hold it open, and a silence
// limit. The package's deadline grows with its size.
struct UpdateDeadlines {
    int feedMs = 30'000;
    int feedSilenceMs = 15'000;
    int packageBaseMs = 60'000;
    qint64 packageMinBytesPerSecond = 64 * 1024;
    int packageSilenceMs = 60'000;

    int packageMs(qint64 length) const;
};

struct UpdateRequest {
    static constexpr qint64 defaultMaxFeedBytes = 4 * 1024 * 1024;
    static constexpr qint64 defaultMaxPackageBytes = 512 * 1024 * 1024;

    QUrl feed;
    QString runningVersion;     // compared with the items' sparkle:version
    QString displayVersion;     // shown in "up to date (…)"
    QString packageType;        // the enclosure type this installation takes
    UpdateSigningKey key;
    QString downloadDirectory;  // where a package is kept while it is checked
    QString installTarget;      // when set: the AppImage to replace once verified
    QByteArray verifiedPackage; // UpdateOffer::packageId of a package already verified
    qint64 maxFeedBytes = defaultMaxFeedBytes;
    qint64 maxPackageBytes = defaultMaxPackageBytes;
    UpdateDeadlines deadlines;
};

struct UpdateResult {
    enum class Outcome { UpToDate, Available, Installed, Failed };
    Outcome outcome = Outcome::Failed;
    QString message;   // for the user
    UpdateOffer offer; // the release found, when one was
    bool hasOffer = false;
};

Q_DECLARE_METATYPE(UpdateResult)

// One update check: loads the feed, picks the release for this installation,
// downloads its package, verifies its two Ed25519 signatures (the package's
// bytes, and its version, size and digest together) and, for an AppImage
// install, puts it in place. Without a usable release key nothing is fetched:
// nothing could be verified. Runs in the thread it lives in (an event
// loop is needed); finished() comes once, never from inside start().
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(UpdateRequest request, QObject *parent = nullptr);
    ~UpdateCheck() override;

    void start();

    // The answer of a build without a release key.
    static QString noReleaseKeyMessage();

Q_SIGNALS:
    void finished(const UpdateResult &result);

private:
    QNetworkReply *get(const QUrl &url, int silenceMs, int deadlineMs);
    // Ends the reply under way: why it failed, or empty with its last bytes in *rest.
    QString endReply(const QString &whatFailed, QByteArray *rest);
    void onFeedFinished();
    void startPackage();
    void takePackageData(const QByteArray &data);
    void onPackageFinished();
    void succeed(UpdateResult::Outcome outcome, const QString &message);
    void fail(const QString &message);
    void finish(UpdateResult result);
    QString packageFailurePrefix() const;

    UpdateRequest m_request;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_feed;
    UpdateOffer m_offer;
    bool m_hasOffer = false;
    std::unique_ptr<QTemporaryFile> m_package;
    qint64 m_received = 0;
    QString m_abortReason; // set before a reply is aborted on purpose
    int m_silenceMs = 0;   // the limits of the reply under way
    int m_deadlineMs = 0;
    bool m_done = false;
};
