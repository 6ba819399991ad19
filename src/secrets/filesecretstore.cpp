/*
 * Stores secrets as Base64 values in one JSON file, each item identified by service and account.
 * Lookups go through readFile(), whose state separates a missing file from one that cannot be read
 * or parsed. Changes run as a full cycle: itemsToChange() loads the list, without() drops the old
 * entry, and writeItems() replaces the file as a whole. A damaged file is renamed before a change
 * goes on, so its contents are not overwritten. The cycle takes no lock, so changes must not
 * overlap.
 */
#include "filesecretstore.h"

#include "logcategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

#include <unistd.h>

namespace {
const QString itemsKey = QStringLiteral("items");
const QString serviceKey = QStringLiteral("service");
const QString accountKey = QStringLiteral("account");
const QString labelKey = QStringLiteral("label");
const QString valueKey = QStringLiteral("value");
constexpr int maxSetAside = 1000;

constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The execute bit on a folder is what lets its owner reach the files inside.
constexpr QFileDevice::Permissions folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool matches(const QJsonValue &item, const QString &service, const QString &account)
{
    const QJsonObject o = item.toObject();
    // toString() gives an empty string for a missing or non-string value; the isString() checks
    // keep such an item from matching an empty name.
    return o.value(serviceKey).toString() == service && o.value(accountKey).toString() == account
        && o.value(serviceKey).isString() && o.value(accountKey).isString();
}

// Drops every match, so duplicates of an entry go together, and keeps all other items unchanged
// and in order.
QJsonArray without(const QJsonArray &items, const QString &service, const QString &account)
{
    QJsonArray kept;
    for (const QJsonValue &item : items) {
        if (!matches(item, service, account))
            kept.append(item);
    }
    return kept;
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

FileSecretStore::Contents FileSecretStore::readFile()
{
    QFile file(m_path);
    if (!file.exists())
        return {FileState::Missing, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {FileState::Unreadable, {}};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {FileState::Unreadable, {}};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // object() is empty when the document is not an object, so this lookup can come before the
    // isObject() check.
    const QJsonValue items = doc.object().value(itemsKey);
    if (doc.isObject() && items.isArray())
        return {FileState::Parsed, items.toArray()};
    // Lookups can hit the same damaged file again and again; the flag limits this to one warning
    // until setAside() has moved the file away.
    if (!m_warnedDamaged) {
        m_warnedDamaged = true;
        qCWarning(lumasongSecrets).noquote() << QStringLiteral("The secrets file %1 is damaged and cannot be read. Saving a secret "
                                               "again (the Plex token: lumasong --set-plex-token) keeps it aside "
                                               "and starts a new one.")
                                    .arg(m_path);
    }
    return {FileState::Damaged, {}};
}

// Gives the list a change may start from, or none when the file must be left alone. A missing file
// counts as an empty list. An unreadable one gives none, since its secrets may be intact and
// writing would replace them.
std::optional<QJsonArray> FileSecretStore::itemsToChange()
{
    Contents contents = readFile();
    switch (contents.state) {
    case FileState::Missing:
    case FileState::Parsed:
        return contents.items;
    case FileState::Unreadable:
        return std::nullopt;
    case FileState::Damaged:
        break;
    }
    const std::optional<QString> aside = setAside();
    if (!aside) {
        addNotice(
            QCoreApplication::translate("FileSecretStore", "The secrets file %1 is damaged and could not be set aside.")
                .arg(m_path));
        return std::nullopt;
    }
    addNotice(QCoreApplication::translate("FileSecretStore",
                                          "The secrets file %1 was damaged and could not be read; it is kept as %2.")
                  .arg(m_path, *aside));
    return QJsonArray();
}

std::optional<QString> FileSecretStore::setAside()
{
    // Takes the first free number, so after ".damaged-1" the next file becomes ".damaged-2". A
    // failed rename ends the search at once.
    for (int n = 1; n <= maxSetAside; ++n) {
        const QString aside = m_path + QStringLiteral(".damaged-%1").arg(n);
        if (QFileInfo::exists(aside))
            continue;
        // A rename keeps the file's mode and never replaces an existing file.
        if (QFile::rename(m_path, aside)) {
            // A file damaged later is a new case and should be warned about again.
            m_warnedDamaged = false;
            return aside;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Writes to a temporary file that takes the old one's place only in commit(), so a failure before
// that leaves the old secrets as they were.
bool FileSecretStore::writeItems(const QJsonArray &items) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    // The mode is set on an existing folder too, which closes it to other users; the path should
    // therefore lie in a folder meant for this store.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, folderMode))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets the mode before any secret is written to it.
    if (!file.setPermissions(fileMode))
        return false;
    const QByteArray bytes = QJsonDocument(QJsonObject{{itemsKey, items}}).toJson(QJsonDocument::Indented);
    // A full disk may show only when the buffer is flushed or the data is
    // synced, and commit() does not report either in every Qt version: check
    // both here, so a cut-off file never takes the place of the old one.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // A failure here also gives false, although the new contents are already in place.
    return QFile::setPermissions(m_path, fileMode);
}

// Absent is reported only when the file is missing or was parsed without a match. Everything else
// that prevents an answer is unknown, so a caller can tell "no secret" from "could not look".
SecretLookup FileSecretStore::readItem(const QString &service, const QString &account)
{
    const Contents contents = readFile();
    if (contents.state == FileState::Missing)
        return SecretLookup::absent();
    if (contents.state != FileState::Parsed)
        return SecretLookup::unknown();
    for (const QJsonValue &item : contents.items) {
        if (!matches(item, service, account))
            continue;
        const QJsonValue value = item.toObject().value(valueKey);
        if (!value.isString())
            return SecretLookup::unknown();
        // Strict decoding makes a damaged value unknown; the lenient default would skip bad
        // characters and return wrong bytes.
        const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return SecretLookup::unknown();
        return SecretLookup::found(*decoded);
    }
    return SecretLookup::absent();
}

bool FileSecretStore::writeItem(const QString &service, const QString &account, const QString &label,
                                const QByteArray &value)
{
    const std::optional<QJsonArray> items = itemsToChange();
    if (!items)
        return false;
    // Base64 lets a JSON string carry arbitrary bytes.
    QJsonObject item{{serviceKey, service}, {accountKey, account}, {valueKey, QString::fromLatin1(value.toBase64())}};
    if (!label.isEmpty())
        item.insert(labelKey, label);
    // Removing before appending replaces an existing entry, label included, and moves it to the
    // end.
    QJsonArray changed = without(*items, service, account);
    changed.append(item);
    return writeItems(changed);
}

bool FileSecretStore::removeItem(const QString &service, const QString &account)
{
    const std::optional<QJsonArray> items = itemsToChange();
    if (!items)
        return false;
    const QJsonArray kept = without(*items, service, account);
    // When nothing matched, the sizes are equal and the call succeeds without writing, so removing
    // from a missing file does not create one.
    return kept.size() == items->size() || writeItems(kept);
}
