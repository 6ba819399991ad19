/*
 * Runs one update check to its end and prints the outcome. For an installation it first makes sure
 * that there is an AppImage to replace, then starts the check and waits in a local event loop
 * until finished() delivers the result. Good outcomes go to out with 0, failures to err with 1.
 */
#include "updatecommand.h"

#include "appimageinstaller.h"
#include "textrules.h"
#include "updatecheck.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace UpdateCommand {

int run(Action action, const UpdateConfig &config, const QString &feedSetting, QTextStream &out, QTextStream &err)
{
    UpdateRequest request = config.request(feedSetting);
    if (action == Action::Install) {
        // Only an AppImage replaces itself; any other install belongs to its
        // package manager, so nothing is fetched for it.
        if (!config.isAppImage()) {
            err << QCoreApplication::translate(
                "UpdateCommand",
                "This copy of Lumasong was not started from an AppImage; install updates with your "
                "package manager.")
                << '\n';
            return 1;
        }
        QString problem;
        // An empty target means refusal, with the reason in problem. For a plain check the target
        // stays as config.request() left it.
        request.installTarget = AppImageInstaller::resolveTarget(config.appImagePath, &problem);
        if (request.installTarget.isEmpty()) {
            err << QCoreApplication::translate("UpdateCommand", "The update cannot be installed: %1.").arg(problem)
                << '\n';
            return 1;
        }
    }

    UpdateResult result;
    UpdateCheck check(std::move(request));
    QEventLoop loop;
    // The result is copied out, since it is needed after the signal has returned and the loop has
    // ended.
    QObject::connect(&check, &UpdateCheck::finished, &loop, [&](const UpdateResult &finished) {
        result = finished;
        loop.quit();
    });
    check.start();
    loop.exec();

    switch (result.outcome) {
    case UpdateResult::Outcome::UpToDate:
    case UpdateResult::Outcome::Installed:
    case UpdateResult::Outcome::Available:
        out << TextRules::printable(result.message) << '\n';
        return 0;
    case UpdateResult::Outcome::Failed:
        break;
    }
    err << TextRules::printable(result.message) << '\n';
    return 1;
}

} // namespace UpdateCommand
