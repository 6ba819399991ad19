#pragma once

#include "updatecheck.h"
#include "updatesigningkey.h"

#include <QString>
#include <QUrl>

// What an installation of Lumasong checks for updates with: the feed and key
// it was built with, what it runs as, and the limits of a check.
struct UpdateConfig {
    QUrl builtInFeed;
    UpdateSigningKey key;       // invalid in a build without a release key: it cannot check
    QString version;            // the running version
    QString buildNumber;
    QString appImagePath;       // the AppImage this process runs from; empty when not run from one
    QString downloadDirectory;  // where packages are checked; empty for the temporary folder
    bool automaticChecksByDefault = true;
    qint64 maxPackageBytes = UpdateRequest::defaultMaxPackageBytes;
    UpdateDeadlines deadlines;

    bool isAppImage() const { return !appImagePath.isEmpty(); }
    // One check of this installation against the feed the setting names (the
    // built-in one when it is empty).
    UpdateRequest request(const QString &feedSetting) const;
};
