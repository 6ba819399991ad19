#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The Ed25519 public key that release packages are signed with. Verification
// is OpenSSL's; this class only holds the raw 32-byte key.
class UpdateSigningKey {
public:
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype signatureSize = 64;

    UpdateSigningKey() = default; // verifies nothing

    // Base64 of the raw 32-byte key; none when it is not one.
    static std::optional<UpdateSigningKey> fromBase64(QByteArrayView base64);
    // Base64 of a raw 64-byte signature; empty when it is not one.
    static QByteArray signatureFromBase64(QByteArrayView base64);

    bool isValid() const { return m_raw.size() == keySize; }
    QByteArray toBase64() const { return m_raw.toBase64(); }

    // Whether signature (raw, 64 bytes) is this key's signature of message.
    bool verify(QByteArrayView message, QByteArrayView signature) const;

private:
    QByteArray m_raw;
};
