/*
 * Builds the request for one update check by combining the feed address from the settings with the
 * configuration's own key, version and limits.
 */
#include "updateconfig.h"

#include <QDir>

UpdateRequest UpdateConfig::request(const QString &feedSetting) const
{
    UpdateRequest request;
    const QString chosen = feedSetting.trimmed();
    // A setting of only blanks counts as empty; StrictMode leaves a malformed address as an
    // invalid URL.
    request.feed = chosen.isEmpty() ? builtInFeed : QUrl(chosen, QUrl::StrictMode);
    request.runningVersion = version;
    request.displayVersion = version;
    // Only an AppImage takes an AppImage; every other install is offered the .deb.
    request.packageType = QLatin1String(isAppImage() ? UpdateOffer::appImageType : UpdateOffer::debianPackageType);
    request.key = key;
    request.downloadDirectory = downloadDirectory.isEmpty() ? QDir::tempPath() : downloadDirectory;
    request.maxPackageBytes = maxPackageBytes;
    request.deadlines = deadlines;
    return request;
}
