#pragma once

#include "itemsecretstore.h"

#include <memory>

// Picks the secret store once at start: the keyring when a Secret Service
// answers on the session bus with an unlocked default collection, otherwise
// the file store.
class SecretStoreChooser {
public:
    static std::unique_ptr<ItemSecretStore> choose(const QString &filePath = {}, int timeoutMs = 3000);

    // A token saved to the file while no keyring ran would otherwise be lost
    // from sight once a keyring appears: it moves over when the keyring is
    // known to hold no token, and leaves the file once the keyring holds it.
    static void moveFileTokenToKeyring(ItemSecretStore &keyring, const QString &filePath);
};
