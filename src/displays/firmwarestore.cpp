/*
 * Brings the list of displays and the firmware releases together: it describes both as JSON,
 * decides which displays can be updated, and sends updates and resets to them. Changes in the
 * registry and the releases arrive as signals, which are passed on and also empty the cached JSON.
 * An update takes the board's release, verifies its image from disk and posts it; the answer comes
 * later and is recorded under the display's MAC address. A reset works the same way without an
 * image, and removes the display when it succeeds.
 */
#include "firmwarestore.h"

#include "displayrequests.h"
#include "firmwareimage.h"
#include "firmwareversion.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

FirmwareStore::FirmwareStore(QNetworkAccessManager *network, Clock &clock, Options options, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_options(options)
    , m_registry(clock)
    , m_releases(network, clock, std::move(options.releases))
{
    // Images that displays on the list still run are kept when older ones go.
    m_releases.setVersionsInUse([this](DisplayBoard board) {
        // Asked while older images are being removed, so it reads the list as it is at that
        // moment. Several displays with the same version give duplicates, which do no harm because
        // the list is only searched.
        QStringList versions;
        for (const DisplayInfo &display : displays()) {
            if (display.board == board)
                versions.append(display.version);
        }
        return versions;
    });
    connect(&m_registry, &DisplayRegistry::displaysChanged, this, &FirmwareStore::displaysChanged);
    connect(&m_registry, &DisplayRegistry::removed, this, &FirmwareStore::displayRemoved);
    // Whether a display can be updated depends on the releases too.
    connect(&m_releases, &FirmwareReleases::releasesChanged, this, &FirmwareStore::releasesChanged);
    connect(&m_releases, &FirmwareReleases::checkStatusChanged, this, &FirmwareStore::checkStatusChanged);
    connect(&m_releases, &FirmwareReleases::checkFinished, this, &FirmwareStore::checkFinished);
    // Connected in the constructor, so these run before the slots that others connect later to the
    // same signals. A listener that calls displaysBody() from its slot therefore gets a newly
    // rendered body. Data added to the document needs one of these signals when it changes, or the
    // old body stays.
    for (auto changed : {&FirmwareStore::displaysChanged, &FirmwareStore::releasesChanged,
                         &FirmwareStore::checkStatusChanged})
        connect(this, changed, this, [this] { m_displaysBody.clear(); });
}

void FirmwareStore::start()
{
    m_releases.start();
}

void FirmwareStore::noteDisplay(const QString &header, const QString &address)
{
    m_registry.noteDisplay(header, address);
}

QJsonObject FirmwareStore::displayRecord(const DisplayInfo &display) const
{
    return QJsonObject{{QStringLiteral("name"), display.name},
                       {QStringLiteral("version"), display.version},
                       {QStringLiteral("ip"), display.ip},
                       {QStringLiteral("mac"), display.mac},
                       {QStringLiteral("status"), display.activity.text()},
                       {QStringLiteral("update"), updateAvailable(display)},
                       {QStringLiteral("board"), DisplayBoards::jsonName(display.board)}};
}

QJsonObject FirmwareStore::displaysDocument(bool withOnline) const
{
    QJsonArray records;
    for (const DisplayInfo &display : displays()) {
        QJsonObject record = displayRecord(display);
        if (withOnline)
            record.insert(QStringLiteral("online"), isOnline(display));
        records.append(record);
    }
    // The key is present even when no release is known; its value is then null.
    const auto version = [this](DisplayBoard board) {
        const auto found = release(board);
        return found ? QJsonValue(found->version) : QJsonValue(QJsonValue::Null);
    };
    return {{QStringLiteral("firmware"), version(DisplayBoard::waveshare)},
            {QStringLiteral("firmware_oled"), version(DisplayBoard::oled)},
            {QStringLiteral("check"), checkStatus()},
            {QStringLiteral("displays"), records}};
}

// An empty array stands for "not rendered yet". That cannot be mistaken for a result, since the
// rendered object has its four keys even when there are no displays.
QByteArray FirmwareStore::displaysBody() const
{
    // Rendered once per change: displays poll often, and made-up ones can make the list long.
    if (m_displaysBody.isEmpty())
        m_displaysBody = QJsonDocument(displaysDocument(false)).toJson(QJsonDocument::Compact);
    return m_displaysBody;
}

int FirmwareStore::compareVersions(const QString &a, const QString &b)
{
    return FirmwareVersion::compare(a, b);
}

quint16 FirmwareStore::chipID(const QByteArray &image)
{
    return FirmwareImage::chipID(image);
}

bool FirmwareStore::updateAvailable(const DisplayInfo &display) const
{
    const auto found = release(display.board);
    // Only a display with an older version than the release qualifies; an equal or newer one does
    // not, and without a release for the board nothing does.
    return found && compareVersions(display.version, found->version) < 0;
}

QList<DisplayInfo> FirmwareStore::updatableDisplays() const
{
    QList<DisplayInfo> list;
    for (const DisplayInfo &display : onlineDisplays()) {
        // A busy display is left out, so updateAll() does not send it a second image.
        if (updateAvailable(display) && !display.activity.isBusy())
            list.append(display);
    }
    return list;
}

// Reads and checks the file anew on each call, because it can change on disk after it was stored.
// A file that cannot be read gives none but leaves the release in place; one that no longer passes
// makes the release be forgotten, which also tells the listeners.
std::optional<QByteArray> FirmwareStore::verifiedImage(DisplayBoard board)
{
    const auto found = release(board);
    if (!found)
        return std::nullopt;
    const auto image = FirmwareImage::readFile(found->file);
    if (!image)
        return std::nullopt;
    if (!FirmwareImage::passes(*image, found->sha256, board)) {
        m_releases.forget(board);
        return std::nullopt;
    }
    return image;
}

void FirmwareStore::update(const DisplayInfo &display)
{
    // found is a copy, so it stays valid even if verifiedImage() forgets the release. In that case
    // image is empty and nothing is sent.
    const auto found = release(display.board);
    const auto image = verifiedImage(display.board);
    if (found && image)
        upload(display, *found, *image);
}

void FirmwareStore::updateAll()
{
    // Each board's image is read and verified once for all its displays.
    QMap<DisplayBoard, std::optional<QByteArray>> images;
    // The loop runs over a list of its own, so the activity changes made by upload() do not
    // disturb it.
    for (const DisplayInfo &display : updatableDisplays()) {
        // A missing image is stored as well, so a board whose file fails is not read again for its
        // next display. Three displays of one board cost one read, whether it succeeds or not.
        if (!images.contains(display.board))
            images.insert(display.board, verifiedImage(display.board));
        const auto found = release(display.board);
        // value() returns a copy, which the const reference keeps alive until the end of this
        // round.
        const auto &image = images.value(display.board);
        if (found && image)
            upload(display, *found, *image);
    }
}

void FirmwareStore::upload(const DisplayInfo &display, const FirmwareRelease &release, const QByteArray &image)
{
    const QUrl target = DisplayRequests::url(display.ip, QStringLiteral("/update"), m_options.displayPort);
    // Leaves before the activity is set; otherwise the display would show an update for which no
    // answer could ever arrive.
    if (!target.isValid())
        return;
    setActivity(display.mac, DisplayActivity::of(DisplayActivity::Kind::updating));
    const QByteArray boundary = DisplayRequests::newBoundary();
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
    // Redirects are not followed, so the image goes to the display's own address only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = DisplayRequests::uploadBody(boundary, QFileInfo(release.file).fileName(), image);
    // The answer comes after this function has returned, when the display passed in may be gone.
    // The handler therefore keeps the MAC address and not the reference.
    const QString mac = display.mac;
    // Only the start of the answer is needed for a reason, so a long one is cut off here, whereas
    // the firmware downloads treat it as a failure.
    BoundedReply::watch(m_network->post(request, body), DisplayRequests::maxReasonBytes,
                        BoundedReply::Overflow::Truncate, m_options.updateTimeoutMs, this,
                        [this, mac](const BoundedReply::Result &answer) {
                            using Kind = DisplayActivity::Kind;
                            // The two known status codes are tested before the transport error,
                            // since Qt reports a 401 as an error of the reply too. Tested later,
                            // it would appear as a general failure and not as a display with a
                            // password.
                            if (answer.status == 401)
                                return setActivity(mac, DisplayActivity::of(Kind::updatePassword));
                            if (answer.status == 200)
                                return setActivity(mac, DisplayActivity::of(Kind::restarting));
                            if (answer.transportError)
                                return setActivity(mac, DisplayActivity::of(Kind::updateFailed, answer.errorText));
                            const QString reason = DisplayRequests::reason(answer.body);
                            // The display's own words come first; without them the status has to
                            // do, for example "HTTP 500".
                            setActivity(mac, DisplayActivity::of(Kind::updateFailed,
                                                                 reason.isEmpty() ? QStringLiteral("HTTP ")
                                                                         + QString::number(answer.status)
                                                                                  : reason));
                        });
}

void FirmwareStore::reset(const DisplayInfo &display)
{
    const QUrl target = DisplayRequests::url(display.ip, QStringLiteral("/factory"), m_options.displayPort);
    if (!target.isValid())
        return;
    // Set only once the address is known to be valid, as in upload().
    setActivity(display.mac, DisplayActivity::of(DisplayActivity::Kind::resetting));
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QString mac = display.mac;
    // The request has no body; the path alone asks for the reset.
    BoundedReply::watch(m_network->post(request, QByteArray()), DisplayRequests::maxReasonBytes,
                        BoundedReply::Overflow::Truncate, m_options.resetTimeoutMs, this,
                        [this, mac](const BoundedReply::Result &answer) {
                            using Kind = DisplayActivity::Kind;
                            if (answer.status == 401)
                                return setActivity(mac, DisplayActivity::of(Kind::resetPassword));
                            // Only a 200 takes the display off the list. After the other outcomes
                            // it stays there with an activity that says what happened.
                            if (answer.status == 200)
                                return m_registry.remove(mac);
                            if (answer.transportError)
                                return setActivity(mac, DisplayActivity::of(Kind::notReachable, answer.errorText));
                            // Just the number is handed over, for example "500", unlike upload(),
                            // which puts "HTTP " in front of it.
                            setActivity(mac, DisplayActivity::of(Kind::resetFailed, QString::number(answer.status)));
                        });
}
