/*
 * Stores secrets as an array of JSON objects in one file, each with a service, an account, a
 * Base64 value and perhaps a label. Nothing is kept in memory: each operation reads the whole
 * file, and a change writes the whole list back through writeItems(). Reading and writing back are
 * separate steps without a lock, so changes must not overlap.
 */
#include "filesecretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const QString itemsKey = QStringLiteral("items");
const QString serviceKey = QStringLiteral("service");
const QString accountKey = QStringLiteral("account");
const QString labelKey = QStringLiteral("label");
const QString valueKey = QStringLiteral("value");

constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The isString() tests matter for empty names: toString() turns a missing member into "", which
// would otherwise match an empty service or account.
bool matches(const QJsonValue &item, const QString &service, const QString &account)
{
    const QJsonObject o = item.toObject();
    return o.value(serviceKey).toString() == service && o.value(accountKey).toString() == account
        && o.value(serviceKey).isString() && o.value(accountKey).isString();
}
} // namespace

QString FileSecretStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Lumasong/secrets.json");
}

FileSecretStore::FileSecretStore(QString path)
    : m_path(std::move(path))
{
}

// The two empty outcomes must stay apart. A missing file gives an empty list that addItem() may
// fill, while a damaged or unreadable one gives nothing, and the callers then stop before
// overwriting it.
std::optional<QJsonArray> FileSecretStore::readItems() const
{
    QFile file(m_path);
    if (!file.exists())
        return QJsonArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonValue items = doc.object().value(itemsKey);
    if (!doc.isObject() || !items.isArray())
        return std::nullopt;
    return items.toArray();
}

bool FileSecretStore::writeItems(const QJsonArray &items) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    // The mode is set at every write, also on a folder that already existed; if that fails,
    // nothing is written.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, folderMode))
        return false;
    // QSaveFile writes to a temporary file that replaces the real one in commit(). Each return
    // before that drops the temporary file and leaves the old items in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets the mode before any secret is written to it.
    if (!file.setPermissions(fileMode))
        return false;
    const QByteArray bytes = QJsonDocument(QJsonObject{{itemsKey, items}}).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size())
        return false;
    if (!file.commit())
        return false;
    // The new items are already in place here, so false means only that the mode could not be set.
    return QFile::setPermissions(m_path, fileMode);
}

std::optional<QByteArray> FileSecretStore::readItem(const QString &service, const QString &account)
{
    const std::optional<QJsonArray> items = readItems();
    if (!items)
        return std::nullopt;
    for (const QJsonValue &item : *items) {
        // The first match decides: if its value is missing or not valid Base64, the answer is
        // nothing, even if a later duplicate is readable.
        if (!matches(item, service, account))
            continue;
        const QJsonValue value = item.toObject().value(valueKey);
        if (!value.isString())
            return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    return std::nullopt;
}

void FileSecretStore::deleteItem(const QString &service, const QString &account)
{
    std::optional<QJsonArray> items = readItems();
    if (!items)
        return;
    QJsonArray kept;
    for (const QJsonValue &item : *items) {
        if (!matches(item, service, account))
            kept.append(item);
    }
    // Removes duplicates too, and writes only when something went, so deleting an absent item does
    // not create the file.
    if (kept.size() != items->size())
        writeItems(kept);
}

void FileSecretStore::addItem(const QString &service, const QString &account, const QString &label,
                              const QByteArray &value)
{
    std::optional<QJsonArray> items = readItems();
    if (!items)
        return;
    // Appends without looking for an older item, which readItem() would find first, so callers
    // delete that one beforehand. Base64 lets a JSON string carry arbitrary bytes.
    QJsonObject item{{serviceKey, service}, {accountKey, account}, {valueKey, QString::fromLatin1(value.toBase64())}};
    if (!label.isEmpty())
        item.insert(labelKey, label);
    items->append(item);
    writeItems(*items);
}
