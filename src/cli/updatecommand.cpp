#include "updatecommand.h"

#include "textrules.h"

#include "appimageinstaller.h"
#include "updatecheck.h"

#include <QDir>
#include <QEventLoop>

namespace UpdateCommand {

int run(Action action, const UpdaterConfig &config, const QString &feedSetting, QTextStream &out, QTextStream &err)
{
    UpdateRequest request;
    const QString chosenFeed = feedSetting.trimmed();
    request.feed = chosenFeed.isEmpty() ? config.builtInFeed : QUrl(chosenFeed, QUrl::StrictMode);
    request.runningVersion = config.version;
    request.displayVersion = config.version;
    const bool appImage = !config.appImagePath.isEmpty();
    request.packageType = QLatin1String(appImage ? UpdateOffer::appImageType : UpdateOffer::debianPackageType);
    request.key = config.key;
    request.downloadDirectory = config.downloadDirectory.isEmpty() ? QDir::tempPath() : config.downloadDirectory;
    request.maxPackageBytes = config.maxPackageBytes;
    if (action == Action::Install && appImage) {
        QString problem;
        request.installTarget = AppImageInstaller::resolveTarget(config.appImagePath, &problem);
        if (request.installTarget.isEmpty()) {
            err << "The update cannot be installed: " << problem << ".\n";
            return 1;
        }
    }

    UpdateResult result;
    UpdateCheck check(std::move(request));
    QEventLoop loop;
    QObject::connect(&check, &UpdateCheck::finished, &loop, [&](const UpdateResult &finished) {
        result = finished;
        loop.quit();
    });
    check.start();
    loop.exec();

    switch (result.outcome) {
    case UpdateResult::Outcome::UpToDate:
    case UpdateResult::Outcome::Installed:
        out << TextRules::printable(result.message) << '\n';
        return 0;
    case UpdateResult::Outcome::Available:
        if (action == Action::Install) {
            // Only an AppImage replaces itself; other installs belong to their package manager.
            const QUrl page = result.offer.downloadPage.isEmpty() ? result.offer.packageUrl : result.offer.downloadPage;
            err << TextRules::printable(result.message) << '\n'
                << "This Lumasong was not started from an AppImage, so it does not install updates itself; "
                   "install it with your package manager or from "
                << page.toDisplayString() << '\n';
            return 1;
        }
        out << TextRules::printable(result.message) << '\n';
        return 0;
    case UpdateResult::Outcome::Failed:
        break;
    }
    err << TextRules::printable(result.message) << '\n';
    return 1;
}

} // namespace UpdateCommand
