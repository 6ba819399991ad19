/*
 * Picks the one release in an appcast to offer and checks its details. The choice first finds the
 * newest item that has the wanted package type and beats the running version, then tests its
 * address, size and both signatures in turn, stopping at the first refusal. Signatures are checked
 * here only for form. The other two methods build the byte strings that identify a package and
 * that its release signature covers.
 */
#include "updateoffer.h"

#include "releaseversion.h"
#include "updatesigningkey.h"
#include "updateurlpolicy.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// The first enclosure of the type wins; the returned pointer is into item and is valid no longer
// than it.
const AppcastEnclosure *enclosureOfType(const AppcastItem &item, const QString &type)
{
    for (const AppcastEnclosure &enclosure : item.enclosures) {
        if (enclosure.type == type)
            return &enclosure;
    }
    return nullptr;
}

QUrl webLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return UpdateUrlPolicy::isWebLink(url) ? url : QUrl();
}

} // namespace

// Encoded addresses, digits and base64 contain no spaces, so the separators keep the four parts
// distinct.
QByteArray UpdateOffer::packageId() const
{
    return packageUrl.toEncoded() + ' ' + QByteArray::number(length) + ' ' + signature.toBase64() + ' '
        + releaseSignature.toBase64();
}

QByteArray UpdateOffer::releaseStatement(QByteArrayView sha256) const
{
    // sha256 is the raw digest: its 32 bytes become 64 hex digits, and no newline follows them.
    return version.toUtf8() + '\n' + QByteArray::number(length) + '\n' + sha256.toByteArray().toHex();
}

UpdateOffer::Choice UpdateOffer::choose(const Appcast &appcast, const QString &runningVersion,
                                        const QString &packageType, qint64 maxPackageBytes)
{
    Choice choice;
    const AppcastItem *best = nullptr;
    const AppcastEnclosure *bestEnclosure = nullptr;
    for (const AppcastItem &item : appcast.items) {
        const AppcastEnclosure *enclosure = enclosureOfType(item, packageType);
        if (!enclosure || !ReleaseVersion::isValid(item.version))
            continue;
        if (ReleaseVersion::compare(item.version, runningVersion) <= 0)
            continue; // never a downgrade, nor the same version again
        // Strictly greater, so of two items with equal versions the first in the feed is kept.
        if (!best || ReleaseVersion::compare(item.version, best->version) > 0) {
            best = &item;
            bestEnclosure = enclosure;
        }
    }
    if (!best)
        return choice;

    UpdateOffer &offer = choice.offer;
    offer.version = best->version;
    offer.displayVersion = best->displayVersion();
    offer.releaseNotes = webLink(best->releaseNotesLink);
    offer.downloadPage = webLink(best->link);
    if (offer.downloadPage.isEmpty())
        offer.downloadPage = webLink(appcast.link);
    offer.packageUrl = QUrl(bestEnclosure->url, QUrl::StrictMode);

    const QString refusedPrefix
        = QCoreApplication::translate("UpdateOffer", "Refused Lumasong %1: ").arg(offer.displayVersion);
    // From here on only the newest fit is judged: if 2.1 is refused, an acceptable 2.0 in the same
    // feed is not offered instead.
    if (const QString why = UpdateUrlPolicy::refusal(offer.packageUrl); !why.isEmpty()) {
        choice.refusal = refusedPrefix
            + QCoreApplication::translate("UpdateOffer", "its package address %1 was refused: %2.")
                  .arg(bestEnclosure->url, why);
        return choice;
    }
    bool lengthOk = false;
    offer.length = bestEnclosure->length.toLongLong(&lengthOk);
    // A missing or non-numeric length fails the conversion; zero and negative sizes are refused
    // too.
    if (!lengthOk || offer.length <= 0) {
        choice.refusal = refusedPrefix
            + QCoreApplication::translate("UpdateOffer", "the update feed gives no valid size for its package.");
        return choice;
    }
    // A package of exactly maxPackageBytes is still accepted.
    if (offer.length > maxPackageBytes) {
        choice.refusal = refusedPrefix
            + QCoreApplication::translate("UpdateOffer", "its package (%1) is larger than the %2 allowed.")
                  .arg(QLocale::c().formattedDataSize(offer.length), QLocale::c().formattedDataSize(maxPackageBytes));
        return choice;
    }
    offer.signature = UpdateSigningKey::signatureFromBase64(bestEnclosure->edSignature.toLatin1());
    if (offer.signature.isEmpty()) {
        choice.refusal = refusedPrefix
            + QCoreApplication::translate("UpdateOffer",
                                          "its package has no valid Ed25519 signature in the update feed.");
        return choice;
    }
    offer.releaseSignature = UpdateSigningKey::signatureFromBase64(bestEnclosure->releaseSignature.toLatin1());
    if (offer.releaseSignature.isEmpty()) {
        choice.refusal = refusedPrefix
            + QCoreApplication::translate("UpdateOffer",
                                          "its package has no valid release signature "
                                          "(lumasong:releaseSignature) in the update feed.");
        return choice;
    }
    choice.available = true;
    return choice;
}
