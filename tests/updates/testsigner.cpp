/*
 * Makes signed test feeds: a fresh Ed25519 key pair per TestSigner, signatures in Base64 as feed
 * attributes carry them, and the RSS text that holds them. A test signs its package bytes, puts
 * the results in TestRelease::Package fields and hands the releases to testAppcast(), which writes
 * whatever it is given, fit or unfit, so that readers can be tried on both. The two file helpers
 * at the end stand apart from this.
 */
#include "testsigner.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

// Owns the OpenSSL key. EVP_PKEY_free accepts null, so a Key whose pkey was not set yet can be
// destroyed too.
struct TestSigner::Key {
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

TestSigner::TestSigner()
{
    EVP_PKEY *pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    // When generation fails m_key stays null: isValid() is then false, and the key and signature
    // methods return empty arrays.
    if (pkey) {
        m_key = std::make_unique<Key>();
        m_key->pkey = pkey;
    }
}

// Defaulted here, not in the header, because unique_ptr needs the complete Key to delete it.
TestSigner::~TestSigner() = default;

QByteArray TestSigner::publicKeyBase64() const
{
    QByteArray raw(32, '\0');
    size_t size = size_t(raw.size());
    if (!m_key || EVP_PKEY_get_raw_public_key(m_key->pkey, reinterpret_cast<unsigned char *>(raw.data()), &size) != 1)
        return {};
    return raw.left(qsizetype(size)).toBase64();
}

QByteArray TestSigner::sign(const QByteArray &data) const
{
    if (!m_key)
        return {};
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t size = size_t(signature.size());
    // Ed25519 takes no separate digest, hence the null digest argument, and OpenSSL signs with it
    // only in one shot, not through update and final calls.
    const bool ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key->pkey) == 1
        && EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                          reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) == 1;
    EVP_MD_CTX_free(context);
    return ok ? signature.left(qsizetype(size)).toBase64() : QByteArray();
}

QByteArray TestSigner::signRelease(const QString &version, qint64 length, const QByteArray &package) const
{
    // The signed text is three lines without a final newline: version "2.0" and length 3 give
    // "2.0", "3" and the 64 hex digits of the package's SHA-256. The length is the caller's and is
    // not compared with package.size(), so a test can sign a mismatch.
    return sign(version.toUtf8() + '\n' + QByteArray::number(length) + '\n'
                + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
}

QByteArray testAppcast(const QList<TestRelease> &releases, const QString &channelLink)
{
    const auto escaped = [](const QString &text) { return text.toHtmlEscaped().toUtf8(); };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"\n"
                     "     xmlns:lumasong=\"https://lumasong.app/xml-namespaces/update\">\n"
                     "<channel>\n<title>Lumasong</title>\n";
    if (!channelLink.isEmpty())
        xml += "<link>" + escaped(channelLink) + "</link>\n";
    for (const TestRelease &release : releases) {
        xml += "<item>\n<title>Lumasong " + escaped(release.version) + "</title>\n";
        xml += "<sparkle:version>" + escaped(release.version) + "</sparkle:version>\n";
        if (!release.shortVersion.isEmpty())
            xml += "<sparkle:shortVersionString>" + escaped(release.shortVersion) + "</sparkle:shortVersionString>\n";
        if (!release.notes.isEmpty())
            xml += "<sparkle:releaseNotesLink>" + escaped(release.notes) + "</sparkle:releaseNotesLink>\n";
        if (!release.link.isEmpty())
            xml += "<link>" + escaped(release.link) + "</link>\n";
        for (const TestRelease::Package &package : release.packages) {
            xml += "<enclosure url=\"" + escaped(package.url) + "\" length=\"" + escaped(package.length)
                 + "\" type=\"" + escaped(package.type) + "\" sparkle:edSignature=\"" + escaped(package.signature) + "\"";
            // Left out altogether when empty, while sparkle:edSignature is written even when
            // empty.
            if (!package.releaseSignature.isEmpty())
                xml += " lumasong:releaseSignature=\"" + escaped(package.releaseSignature) + "\"";
            xml += "/>\n";
        }
        xml += "</item>\n";
    }
    xml += "</channel>\n</rss>\n";
    return xml;
}

bool writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readTestFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened distinct from an empty one in a comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}
