/*
 * Decodes Ed25519 keys and signatures from base64 and verifies signatures with OpenSSL. Both
 * decoders go through strictBase64 and then require the exact size. Verification rebuilds an
 * OpenSSL key from the stored raw bytes on each call, and the unique_ptr deleters free it on each
 * way out.
 */
#include "updatesigningkey.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

Pkey makeKey(const QByteArray &raw)
{
    return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char *>(raw.constData()),
                                            size_t(raw.size())));
}

// Blanks and line ends around the text are trimmed, but a stray character inside it gives an empty
// result instead of being skipped.
QByteArray strictBase64(QByteArrayView base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

} // namespace

std::optional<UpdateSigningKey> UpdateSigningKey::fromBase64(QByteArrayView base64)
{
    UpdateSigningKey key;
    key.m_raw = strictBase64(base64);
    // The size is tested first, then OpenSSL must accept the bytes as a key.
    if (!key.isValid() || !makeKey(key.m_raw))
        return std::nullopt;
    return key;
}

QByteArray UpdateSigningKey::signatureFromBase64(QByteArrayView base64)
{
    QByteArray raw = strictBase64(base64);
    return raw.size() == signatureSize ? raw : QByteArray();
}

bool UpdateSigningKey::verify(QByteArrayView message, QByteArrayView signature) const
{
    if (!isValid() || signature.size() != signatureSize)
        return false;
    const Pkey key = makeKey(m_raw);
    const MdCtx context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself (no separate digest), in one pass.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means verified; OpenSSL reports a mismatch as 0, and other errors may be negative.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char *>(signature.data()), size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.data()), size_t(message.size())) == 1;
}
