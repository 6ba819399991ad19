#pragma once

#include "itemsecretstore.h"

#include <QJsonArray>

// Secret items in one JSON file that only the user can read: the file is
// written atomically with mode 0600 inside a folder of mode 0700, and a write
// that does not fully reach the disk leaves the old file as it was. Used when
// no Secret Service answers on the session bus.
//
// A file that cannot be opened is never touched. A file that opens but does
// not parse is renamed aside ("secrets.json.damaged-1", never over an earlier
// one) by the next write, which then starts a new file; the user is told.
class FileSecretStore : public ItemSecretStore {
public:
    // $XDG_DATA_HOME/Lumasong/secrets.json
    static QString defaultPath();

    explicit FileSecretStore(QString path = defaultPath());

    QString location() const override { return m_path; }
    SecretLookup readItem(const QString &service, const QString &account) override;
    bool writeItem(const QString &service, const QString &account, const QString &label,
                   const QByteArray &value) override;
    bool removeItem(const QString &service, const QString &account) override;

private:
    enum class FileState { Missing, Parsed, Unreadable, Damaged };
    struct Contents {
        FileState state;
        QJsonArray items; // when Parsed
    };

    Contents readFile();
    // The items a write starts from: the stored ones, or none once a damaged
    // file has been set aside; nothing when the file cannot be changed.
    std::optional<QJsonArray> itemsToChange();
    // Renames the damaged file to a free name beside it; that name, or nothing.
    std::optional<QString> setAside();
    bool writeItems(const QJsonArray &items) const;

    QString m_path;
    bool m_warnedDamaged = false;
};
