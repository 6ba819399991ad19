#include "secretstorechooser.h"

#include "filesecretstore.h"
#include "libsecretstore.h"

std::unique_ptr<ItemSecretStore> SecretStoreChooser::choose(const QString &filePath, int timeoutMs)
{
    if (std::unique_ptr<LibsecretStore> keyring = LibsecretStore::open(timeoutMs))
        return keyring;
    return std::make_unique<FileSecretStore>(filePath.isEmpty() ? FileSecretStore::defaultPath() : filePath);
}
