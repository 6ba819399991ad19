/*
 * Turns history entries into the JSON text of the history file and back, and replaces that file on
 * disk. encode() and parse() share the same six keys, so what one writes the other accepts.
 * Parsing is all or nothing: a single bad entry rejects the whole array, and the caller can then
 * move the file to the name from asideName().
 */
#include "historyfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimeZone>

namespace {
const QString titleKey = QStringLiteral("title");
const QString artistKey = QStringLiteral("artist");
const QString albumKey = QStringLiteral("album");
const QString sourceKey = QStringLiteral("source");
const QString zoneKey = QStringLiteral("zone");
const QString playedAtKey = QStringLiteral("played_at");
} // namespace

QJsonObject HistoryItem::toJson() const
{
    return QJsonObject{{titleKey, title},   {artistKey, artist}, {albumKey, album},
                       {sourceKey, source}, {zoneKey, zone},     {playedAtKey, playedAt}};
}

std::optional<QList<HistoryItem>> HistoryFile::parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty file is rejected here too, since empty text is not JSON, while "[]" gives an empty
    // list.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<HistoryItem> items;
    items.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        // Empty text passes this check, and members beyond the six are ignored.
        for (const QString &key : {titleKey, artistKey, albumKey, sourceKey, zoneKey, playedAtKey}) {
            if (!o.value(key).isString())
                return std::nullopt;
        }
        items.append(HistoryItem{o.value(titleKey).toString(), o.value(artistKey).toString(),
                                 o.value(albumKey).toString(), o.value(sourceKey).toString(),
                                 o.value(zoneKey).toString(), o.value(playedAtKey).toString()});
    }
    return items;
}

QByteArray HistoryFile::encode(const QList<HistoryItem> &items)
{
    QJsonArray array;
    for (const HistoryItem &item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool HistoryFile::save(const QString &path, const QByteArray &bytes)
{
    // The result is not looked at: a folder that could not be made shows up as a failed open()
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failure. Cancelling drops the temporary file, so path keeps its old
    // content.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // commit() flushes, syncs and renames; a full disk shows up here.
    return file.commit();
}

QString HistoryFile::asideName(const QString &path, const QDateTime &now)
{
    // The quoted 'Z' is literal text and converts nothing, so toUTC() has to come first.
    const QString base = path + QStringLiteral(".bad-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}
