/*
 * Opens the keyring store if it can, first moving over a token left in the file, and otherwise
 * builds the file store on that path.
 */
#include "secretstorechooser.h"

#include "filesecretstore.h"
#include "libsecretstore.h"

#include <QFileInfo>

void SecretStoreChooser::moveFileTokenToKeyring(ItemSecretStore &keyring, const QString &filePath)
{
    if (!QFileInfo::exists(filePath))
        return;
    FileSecretStore file(filePath);
    const std::optional<QString> token = file.readPlexToken();
    if (!token || token->isEmpty())
        return;
    // A keyring that did not answer may hold a newer token: only a known
    // empty one is filled.
    const std::optional<QString> inKeyring = keyring.readPlexToken();
    if (!inKeyring || !inKeyring->isEmpty())
        return;
    // The file's copy goes only after the keyring reads back the same token; a failed write or an
    // unanswered read-back leaves it in the file.
    if (keyring.writePlexToken(*token) && keyring.readPlexToken() == token)
        file.writePlexToken(QString());
}

std::unique_ptr<ItemSecretStore> SecretStoreChooser::choose(const QString &filePath, int timeoutMs)
{
    const QString path = filePath.isEmpty() ? FileSecretStore::defaultPath() : filePath;
    if (std::unique_ptr<LibsecretStore> keyring = LibsecretStore::open(timeoutMs)) {
        moveFileTokenToKeyring(*keyring, path);
        return keyring;
    }
    return std::make_unique<FileSecretStore>(path);
}
