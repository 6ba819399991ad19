#pragma once

// An Ed25519 key pair made for one test run, standing in for the release key.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class TestSigner {
public:
    TestSigner();
    ~TestSigner();
    TestSigner(const TestSigner &) = delete;
    TestSigner &operator=(const TestSigner &) = delete;

    bool isValid() const { return m_key != nullptr; }
    QByteArray publicKeyBase64() const;
    // Base64 of the raw 64-byte signature of data.
    QByteArray sign(const QByteArray &data) const;
    // Base64 of the release signature of package as version with this length:
    // what the release tool puts in lumasong:releaseSignature.
    QByteArray signRelease(const QString &version, qint64 length, const QByteArray &package) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

// A release in a test appcast.
struct TestRelease {
    struct Package {
        QString type;
        QString url;
        QString length;
        QString signature;
        QString releaseSignature;
    };
    QString version;
    QString shortVersion;
    QString notes;
    QString link;
    QList<Package> packages;
};

// The RSS document an appcast with these releases is.
QByteArray testAppcast(const QList<TestRelease> &releases, const QString &channelLink = QString());

// Small files for install tests.
bool writeTestFile(const QString &path, const QByteArray &bytes);
QByteArray readTestFile(const QString &path);
