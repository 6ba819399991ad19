#pragma once

#include <QList>
#include <QString>
#include <optional>

// An update feed: RSS 2.0 with the "sparkle" XML namespace, plus one attribute
// of our own namespace that tools reading only sparkle pass over. Values are
// kept as the feed writes them; choosing and checking an item is UpdateOffer's job.
struct AppcastEnclosure {
    QString type;        // "application/vnd.appimage", "application/vnd.debian.binary-package"
    QString url;
    QString length;      // bytes, as written
    QString edSignature; // base64 of the raw Ed25519 signature of the file
    // lumasong:releaseSignature: base64 of the Ed25519 signature of
    // version + "\n" + length + "\n" + hex SHA-256 of the file, which ties the
    // package to the version the feed labels it with.
    QString releaseSignature;
};

struct AppcastItem {
    QString title;
    QString version;            // sparkle:version, compared with the running version
    QString shortVersionString; // sparkle:shortVersionString, shown to the user
    QString releaseNotesLink;
    QString link;               // the release's web page
    QList<AppcastEnclosure> enclosures;

    QString displayVersion() const { return shortVersionString.isEmpty() ? version : shortVersionString; }
};

struct Appcast {
    static constexpr char sparkleNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";
    static constexpr char lumasongNamespace[] = "https://lumasong.app/xml-namespaces/update";

    QString link; // the channel's web page
    QList<AppcastItem> items;

    // The feed, or none with the reason in *error.
    static std::optional<Appcast> parse(const QByteArray &xml, QString *error);
};
