/*
 * Turns the bytes of a manifest into a FirmwareManifest or into nothing; there is no partly filled
 * result. parse() takes the first release and passes its file name and address through the two
 * checks above it, so callers can join the name to a folder and fetch the address without testing
 * them again.
 */
#include "firmwaremanifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QString> stringOf(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    // A missing key gives an undefined value, which is no string either, so it ends here too.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

bool FirmwareManifest::isPlainFileName(const QString &name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "../a".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")))
        return false;
    // The store's own manifest copy and the OLED board's folder live beside the files.
    if (name.compare(QLatin1String("latest.json"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("oled"), Qt::CaseInsensitive) == 0)
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\'')
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool FirmwareManifest::isFetchableUrl(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

std::optional<FirmwareManifest> FirmwareManifest::parse(const QByteArray &bytes)
{
    if (bytes.size() > maxBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Bytes that are not JSON give a null document, which is no object.
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue releases = document.object().value(QLatin1String("releases"));
    if (!releases.isArray() || releases.toArray().isEmpty())
        return std::nullopt;
    // Only the first release is used, but one element of another type rejects the whole manifest.
    for (const QJsonValue &element : releases.toArray()) {
        if (!element.isObject())
            return std::nullopt;
    }
    const QJsonObject first = releases.toArray().first().toObject();
    const auto version = stringOf(first, QLatin1String("version"));
    const auto file = stringOf(first, QLatin1String("file"));
    const auto url = stringOf(first, QLatin1String("url"));
    const auto sha256 = stringOf(first, QLatin1String("sha256"));
    if (!version || !file || !url || !sha256 || !isPlainFileName(*file))
        return std::nullopt;
    const QUrl address(*url, QUrl::StrictMode);
    if (!isFetchableUrl(address))
        return std::nullopt;
    // Notes are optional: when missing or not a string they become empty.
    return FirmwareManifest{*version, *file, address, *sha256,
                            stringOf(first, QLatin1String("notes")).value_or(QString())};
}
