#include "secretstorechooser.h"

#include "filesecretstore.h"
#include "libsecretstore.h"

#include <QFileInfo>

namespace {
// A token saved to the file while no keyring ran would otherwise be lost from
// sight once a keyring appears: move it over, and out of the file once the
// keyring holds it.
void moveFileTokenToKeyring(ItemSecretStore &keyring, const QString &filePath)
{
    if (!QFileInfo::exists(filePath))
        return;
    FileSecretStore file(filePath);
    const QString token = file.loadPlexToken();
    if (token.isEmpty() || !keyring.loadPlexToken().isEmpty())
        return;
    keyring.savePlexToken(token);
    if (keyring.loadPlexToken() == token)
        file.savePlexToken(QString());
}
} // namespace

std::unique_ptr<ItemSecretStore> SecretStoreChooser::choose(const QString &filePath, int timeoutMs)
{
    const QString path = filePath.isEmpty() ? FileSecretStore::defaultPath() : filePath;
    if (std::unique_ptr<LibsecretStore> keyring = LibsecretStore::open(timeoutMs)) {
        moveFileTokenToKeyring(*keyring, path);
        return keyring;
    }
    return std::make_unique<FileSecretStore>(path);
}
