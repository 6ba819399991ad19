#include "updatebuild.h"

#include <QtGlobal>

namespace UpdateBuild {

QString version()
{
    return QStringLiteral(LUMASONG_VERSION);
}

QString buildNumber()
{
    return QStringLiteral(LUMASONG_BUILD_NUMBER);
}

QUrl feed()
{
    return QUrl(QStringLiteral(LUMASONG_UPDATE_FEED_URL), QUrl::StrictMode);
}

UpdateSigningKey releaseKey()
{
    // CMake checks the key's form; an unusable one verifies nothing.
    return UpdateSigningKey::fromBase64(LUMASONG_UPDATE_PUBLIC_KEY).value_or(UpdateSigningKey());
}

UpdaterConfig config(bool headless)
{
    UpdaterConfig config;
    config.builtInFeed = feed();
    config.key = releaseKey();
    config.version = version();
    config.appImagePath = qEnvironmentVariable("APPIMAGE");
    config.automaticChecksByDefault = !headless;
    return config;
}

} // namespace UpdateBuild
