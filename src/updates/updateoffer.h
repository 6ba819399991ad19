#pragma once

#include "appcast.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

struct UpdateOfferChoice;

// The release an update feed offers to this installation: the newest item
// newer than the running version that has a package of this installation's
// kind, with that package's address, size and signature checked for form.
struct UpdateOffer {
    static constexpr char appImageType[] = "application/vnd.appimage";
    static constexpr char debianPackageType[] = "application/vnd.debian.binary-package";

    QString version;
    QString displayVersion;
    QUrl releaseNotes; // http(s) or empty
    QUrl downloadPage; // http(s) or empty
    QUrl packageUrl;
    qint64 length = 0;
    QByteArray signature;        // of the package's bytes; raw, 64 bytes
    QByteArray releaseSignature; // of releaseStatement(); raw, 64 bytes

    // Names this exact package: the same address, size and signatures.
    QByteArray packageId() const;
    // What the release signature covers: version, "\n", length, "\n", and the
    // lower-case hex SHA-256 of the package. Only a package released as this
    // version can carry it, so a feed cannot relabel an older one.
    QByteArray releaseStatement(QByteArrayView sha256) const;

    using Choice = UpdateOfferChoice;
    static Choice choose(const Appcast &appcast, const QString &runningVersion,
                         const QString &packageType, qint64 maxPackageBytes);
};

struct UpdateOfferChoice {
    bool available = false; // false with an empty refusal: up to date
    UpdateOffer offer;
    QString refusal;        // why the newest fitting release cannot be taken
};
