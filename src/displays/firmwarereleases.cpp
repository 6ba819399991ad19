/*
 * Keeps one verified release per board and renews it from the board's manifest. A check runs from
 * check() through checkBoard() and onManifest(), by way of download() when the image is not stored
 * yet, and each path from there ends in adopt(), directly or through fail(). Reading, hashing and
 * writing images during a check happen on pool threads, which get copies of what they need; the
 * members are changed only in the continuations that run on this object's thread. A board stays in
 * m_checking from checkBoard() until adopt() is done with it.
 */
#include "firmwarereleases.h"

#include "clock.h"
#include "logcategories.h"
#include "firmwareimage.h"
#include "templatedtext.h"
#include "textrules.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStringList>
#include <QtConcurrent>

namespace {

// A board's part of the check status, in English: what --list-displays --json
// carries. shownStatus() finds the template again to translate it.
const char *const notCheckedText = QT_TRANSLATE_NOOP("FirmwareReleases", "Not checked yet");
const char *const checkingText = QT_TRANSLATE_NOOP("FirmwareReleases", "Checking…");
const char *const notReachableText = QT_TRANSLATE_NOOP("FirmwareReleases", "website not reachable");
const char *const nothingPublishedText = QT_TRANSLATE_NOOP("FirmwareReleases", "nothing published yet");
const char *const answeredText = QT_TRANSLATE_NOOP("FirmwareReleases", "website answered %1");
const char *const notDownloadedText = QT_TRANSLATE_NOOP("FirmwareReleases", "could not download %1");
const char *const failedCheckText = QT_TRANSLATE_NOOP("FirmwareReleases", "%1 failed the check, not used");
const char *const notSavedText = QT_TRANSLATE_NOOP("FirmwareReleases", "could not save %1: %2");

// adopt() recognises this outcome by comparing the text, so a 404 must be reported with exactly
// this string to count as no failure.
const QString nothingPublished = QString::fromUtf8(nothingPublishedText);

QString websiteAnswered(int status)
{
    return QString::fromUtf8(answeredText).arg(status);
}

// Writes the whole file or leaves the old one in place; the error text on failure.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only in commit(). When an earlier
    // step fails, the object is destroyed without a commit and the old file remains. A short write
    // counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

// What became of a downloaded image, worked out off the main thread.
struct SaveOutcome {
    bool passed = false;
    // Set only when the image passed and could not be written; an image that did not pass is never
    // written.
    std::optional<QString> saveError;
};

} // namespace

QString FirmwareReleases::initialStatus()
{
    return QString::fromUtf8(notCheckedText);
}

QString FirmwareReleases::checkingStatus()
{
    return QString::fromUtf8(checkingText);
}

// Undoes what setBoardStatus() joined: the text is cut at the separator, a leading board name is
// replaced by its shown form, and the rest is translated against the templates. "Checking…" on its
// own carries no board name, so board stays empty for it. The separator and the ": " must match
// those in setBoardStatus().
QString FirmwareReleases::shownStatus(const QString &status)
{
    const QList<const char *> templates{notCheckedText, checkingText,      notReachableText, nothingPublishedText,
                                        answeredText,   notDownloadedText, failedCheckText,  notSavedText};
    const QString separator = QStringLiteral(" \u00b7 ");
    QStringList pieces = status.split(separator);
    for (QString &piece : pieces) {
        QString board;
        for (DisplayBoard each : DisplayBoards::all()) {
            const QString named = DisplayBoards::displayName(each) + QStringLiteral(": ");
            if (piece.startsWith(named)) {
                board = DisplayBoards::shownName(each) + QStringLiteral(": ");
                piece.remove(0, named.size());
            }
        }
        piece = board + TemplatedText::translated("FirmwareReleases", templates, piece);
    }
    return pieces.join(separator);
}

FirmwareReleases::FirmwareReleases(QNetworkAccessManager *network, Clock &clock, Options options, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_clock(clock)
    , m_options(std::move(options))
{
    QDir().mkpath(m_options.root);
    // The interval is an int in milliseconds: 86400 s give 86,400,000, well below the limit of
    // 2,147,483,647.
    m_timer.setInterval(checkIntervalSeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, &FirmwareReleases::check);
}

void FirmwareReleases::start()
{
    // A second call does nothing, so the stored files are not read again and the timer keeps its
    // rhythm.
    if (m_started)
        return;
    m_started = true;
    // Stored releases are loaded before the website is asked, so they are available while the
    // check runs and also when it fails.
    for (DisplayBoard board : DisplayBoards::all())
        loadStored(board);
    check();
    m_timer.start();
}

QString FirmwareReleases::folder(DisplayBoard board) const
{
    const QString path = board == DisplayBoard::oled ? m_options.root + QStringLiteral("/oled") : m_options.root;
    QDir().mkpath(path);
    return path;
}

QUrl FirmwareReleases::manifestURL(DisplayBoard board) const
{
    // The setting wins only when it is a complete http or https address. An empty or unusable one
    // falls back to the website, so a mistyped setting does not stop the checks.
    if (m_options.manifestSetting) {
        const QString setting = m_options.manifestSetting(board);
        const QUrl url(setting, QUrl::StrictMode);
        if (!setting.isEmpty() && FirmwareManifest::isFetchableUrl(url))
            return url;
    }
    // The parts are joined as they are, so websiteBase must end with a slash. For the OLED board
    // this gives the base followed by firmware/oled/latest.json.
    return QUrl(m_options.websiteBase
                + (board == DisplayBoard::oled ? QStringLiteral("firmware/oled/") : QStringLiteral("firmware/"))
                + QStringLiteral("latest.json"));
}

std::optional<FirmwareRelease> FirmwareReleases::release(DisplayBoard board) const
{
    const auto found = m_releases.constFind(board);
    if (found == m_releases.cend())
        return std::nullopt;
    return *found;
}

void FirmwareReleases::setRelease(DisplayBoard board, const std::optional<FirmwareRelease> &release)
{
    // All four fields are compared, so a daily check that finds the same release again emits
    // nothing.
    if (this->release(board) == release)
        return;
    if (release)
        m_releases.insert(board, *release);
    else
        m_releases.remove(board);
    Q_EMIT releasesChanged();
}

void FirmwareReleases::forget(DisplayBoard board)
{
    // Only the entry in memory goes; the file stays. The next check tests that file again in
    // onManifest() and downloads a new copy if it still does not match.
    setRelease(board, std::nullopt);
}

void FirmwareReleases::loadStored(DisplayBoard board)
{
    const QString dir = folder(board);
    const auto bytes = FirmwareImage::readFile(dir + QStringLiteral("/latest.json"), FirmwareManifest::maxBytes);
    const auto manifest = bytes ? FirmwareManifest::parse(*bytes) : std::nullopt;
    // Without a usable stored manifest the board simply has no release until a check succeeds. The
    // same holds below when the image is missing or does not pass.
    if (!manifest)
        return;
    // The file must still be what was verified when it was saved.
    const QString path = dir + QLatin1Char('/') + manifest->file;
    const auto image = FirmwareImage::readFile(path);
    if (!image || !FirmwareImage::passes(*image, manifest->sha256, board))
        return;
    setRelease(board, FirmwareRelease{manifest->version, manifest->notes, path, manifest->sha256.toLower()});
}

void FirmwareReleases::check()
{
    // The joined status is replaced at once for all boards, but m_statuses keeps the earlier
    // results. A board whose check is still under way is not started a second time; its running
    // check will report for it.
    m_checkStatus = checkingStatus();
    Q_EMIT checkStatusChanged();
    for (DisplayBoard board : DisplayBoards::all()) {
        if (!m_checking.count(board))
            checkBoard(board);
    }
}

void FirmwareReleases::checkBoard(DisplayBoard board)
{
    // Entered before the request is sent, so that a check() in between leaves this board alone.
    // adopt() takes it out again, so a new path that ends without adopt() would block the board's
    // later checks.
    m_checking.insert(board);
    QNetworkRequest request(manifestURL(board));
    // The manifest has to come from the website itself: an answer from a cache could hide a newer
    // release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    BoundedReply::watch(m_network->get(request), FirmwareManifest::maxBytes, BoundedReply::Overflow::Fail,
                        m_options.manifestTimeoutMs, this,
                        [this, board](const BoundedReply::Result &answer) { onManifest(board, answer); });
}

void FirmwareReleases::onManifest(DisplayBoard board, const BoundedReply::Result &answer)
{
    // The transport error is looked at first, because without an answer there is no status worth
    // reporting.
    if (answer.transportError)
        return fail(board, QString::fromUtf8(notReachableText));
    if (answer.status == 404)
        return fail(board, nothingPublished);
    if (answer.status != 200)
        return fail(board, websiteAnswered(answer.status));
    // A manifest that is too large or cannot be parsed came with status 200, so it is reported as
    // "website answered 200".
    const auto manifest = answer.tooLarge ? std::nullopt : FirmwareManifest::parse(answer.body);
    if (!manifest)
        return fail(board, websiteAnswered(200));

    // A file already stored under that name with the right digest needs no download.
    const QString path = folder(board) + QLatin1Char('/') + manifest->file;
    const QString sha256 = manifest->sha256;
    // This function runs on a pool thread and therefore captures copies and not this. The
    // continuation is given this as its context, so it runs on this object's thread, where the
    // members may be changed.
    QtConcurrent::run([path, sha256, board] {
        const auto stored = FirmwareImage::readFile(path);
        return stored && FirmwareImage::passes(*stored, sha256, board);
    }).then(this, [this, board, manifest = *manifest, bytes = answer.body](bool stored) {
        if (stored)
            adopt(board, std::nullopt, manifest, bytes);
        else
            download(board, manifest, bytes);
    });
}

void FirmwareReleases::download(DisplayBoard board, const FirmwareManifest &manifest, const QByteArray &manifestBytes)
{
    QNetworkRequest request(manifest.url);
    // Two limits work together: this one ends a transfer that stalls, the one given to watch()
    // below ends a download that keeps moving but takes too long. By default they are 60 seconds
    // and 10 minutes.
    request.setTransferTimeout(m_options.imageIdleTimeoutMs);
    const QString path = folder(board) + QLatin1Char('/') + manifest.file;
    auto onImage = [this, board, manifest, manifestBytes, path](const BoundedReply::Result &answer) {
        // An empty body with status 200 is reported as a failed download, not as a failed check.
        if (answer.transportError || answer.status != 200 || answer.tooLarge || answer.body.isEmpty())
            return fail(board, QString::fromUtf8(notDownloadedText).arg(manifest.version));
        // Hashing and writing up to 16 MiB stay off the main thread.
        QtConcurrent::run([image = answer.body, sha256 = manifest.sha256, board, path] {
            SaveOutcome outcome;
            // The image is checked before it is written, so a bad download never replaces a file
            // stored under the same name.
            outcome.passed = FirmwareImage::passes(image, sha256, board);
            if (outcome.passed)
                outcome.saveError = writeAtomically(path, image);
            return outcome;
        }).then(this, [this, board, manifest, manifestBytes](const SaveOutcome &outcome) {
            if (!outcome.passed)
                return fail(board, QString::fromUtf8(failedCheckText).arg(manifest.version));
            if (outcome.saveError)
                return fail(board, QString::fromUtf8(notSavedText).arg(manifest.version, *outcome.saveError));
            adopt(board, std::nullopt, manifest, manifestBytes);
        });
    };
    BoundedReply::watch(m_network->get(request), FirmwareImage::maxBytes, BoundedReply::Overflow::Fail,
                        m_options.imageTimeoutMs, this, onImage);
}

void FirmwareReleases::fail(DisplayBoard board, const QString &text)
{
    // adopt() reads neither the manifest nor its bytes when a failure is given, so empty ones will
    // do.
    adopt(board, text, {}, {});
}

// The common end of a board's check, for success and failure. m_failed and the release are brought
// up to date before setBoardStatus() emits its signal, so a listener sees lastCheckSucceeded() and
// release() already matching the new status. The board leaves m_checking only afterwards, so
// isChecking() is still true for that listener.
void FirmwareReleases::adopt(DisplayBoard board, const std::optional<QString> &failure,
                             const FirmwareManifest &manifest, const QByteArray &manifestBytes)
{
    if (failure) {
        // A release found earlier stays available.
        if (*failure == nothingPublished)
            m_failed.erase(board);
        else
            m_failed.insert(board);
        setBoardStatus(board, *failure);
    } else {
        // The image is stored already. The manifest is kept only for loading at
        // the next start, and a failed write is not fatal; older images go only
        // once it is written, so that the stored release stays whole.
        noteVersion(board, manifest.file, manifest.version);
        // writeAtomically() returns the error text, so "not" means the manifest was written.
        // noteVersion() has to run before this, because pruneImages() reads the list it wrote.
        if (!writeAtomically(folder(board) + QStringLiteral("/latest.json"), manifestBytes))
            pruneImages(board, manifest.file);
        setRelease(board, FirmwareRelease{manifest.version, manifest.notes,
                                          folder(board) + QLatin1Char('/') + manifest.file, manifest.sha256.toLower()});
        m_failed.erase(board);
        setBoardStatus(board, manifest.version);
    }
    m_checking.erase(board);
    // With several boards under way, only the last one to end emits the signal.
    if (m_checking.empty())
        Q_EMIT checkFinished();
}

void FirmwareReleases::noteVersion(DisplayBoard board, const QString &file, const QString &version)
{
    const QString path = folder(board) + QLatin1Char('/') + versionsFileName();
    const auto bytes = FirmwareImage::readFile(path, FirmwareManifest::maxBytes);
    // A missing or unreadable list, or one that is not a JSON object, becomes an empty object and
    // is built up anew.
    QJsonObject versions = bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
    if (versions.value(file).toString() == version)
        return;
    versions.insert(file, version);
    writeAtomically(path, QJsonDocument(versions).toJson(QJsonDocument::Compact));
}

// Deletes the board's older images, keeping the current one and those whose
// version a known display still runs. The OLED folder inside the touch
// display's is no file and stays.
void FirmwareReleases::pruneImages(DisplayBoard board, const QString &current)
{
    const QString dir = folder(board);
    const QString versionsPath = dir + QLatin1Char('/') + versionsFileName();
    const auto bytes = FirmwareImage::readFile(versionsPath, FirmwareManifest::maxBytes);
    const QJsonObject versions = bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
    // Without the callback no version counts as in use, and only the current image is kept.
    const QStringList inUse = m_options.versionsInUse ? m_options.versionsInUse(board) : QStringList();
    QJsonObject kept;
    const QStringList files = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &file : files) {
        if (file == QLatin1String("latest.json") || file == versionsFileName())
            continue;
        // An image with no recorded version reads as empty and is removed unless it is the current
        // one. For example, with a.bin as 1.0, b.bin as 1.1 and c.bin as the current 1.2, a
        // display still on 1.0 keeps a.bin, while b.bin goes.
        const QString version = versions.value(file).toString();
        const bool runs = !version.isEmpty() && inUse.contains(version);
        if (file == current || runs) {
            if (!version.isEmpty())
                kept.insert(file, version);
            continue;
        }
        QFile::remove(dir + QLatin1Char('/') + file);
    }
    // kept has entries only for files that remain, so versions of images deleted here or earlier
    // drop out. An unchanged list is not written again.
    if (kept != versions)
        writeAtomically(versionsPath, QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

void FirmwareReleases::setBoardStatus(DisplayBoard board, const QString &text)
{
    m_statuses.insert(board, text);
    // The text can carry what the website sent; the log gets it without control characters.
    qCDebug(lumasongDisplays).noquote() << "firmware check," << DisplayBoards::displayName(board) + QLatin1Char(':')
                                        << TextRules::printable(text);
    // Set for failures as well: it tells when a board's check last ended, not when one last
    // succeeded.
    m_lastCheck = m_clock.now();
    QStringList pieces;
    // The pieces follow the order of DisplayBoards::all(), not the order of the answers. A board
    // whose check is still running appears with its result from the check before, and one that has
    // never ended a check is left out. The first board to finish thus replaces "Checking…" for
    // all.
    for (DisplayBoard each : DisplayBoards::all()) {
        const auto status = m_statuses.constFind(each);
        if (status != m_statuses.cend())
            pieces.append(DisplayBoards::displayName(each) + QStringLiteral(": ") + *status);
    }
    m_checkStatus = pieces.join(QStringLiteral(" \u00b7 "));
    Q_EMIT checkStatusChanged();
}
