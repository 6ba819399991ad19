#pragma once

#include "itemsecretstore.h"

#include <memory>

// Picks the secret store once at start: the keyring when a Secret Service
// answers on the session bus with an unlocked default collection, otherwise
// the file store.
class SecretStoreChooser {
public:
    static std::unique_ptr<ItemSecretStore> choose(const QString &filePath = {}, int timeoutMs = 3000);
};
