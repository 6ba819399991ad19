#pragma once

#include "itemsecretstore.h"

#include <QJsonArray>

// Secret items in one JSON file that only the user can read: the file is
// written atomically with mode 0600 inside a folder of mode 0700. Used when no
// Secret Service answers on the session bus.
class FileSecretStore : public ItemSecretStore {
public:
    // $XDG_DATA_HOME/Lumasong/secrets.json
    static QString defaultPath();

    explicit FileSecretStore(QString path = defaultPath());

    QString location() const override { return m_path; }
    std::optional<QByteArray> readItem(const QString &service, const QString &account) override;
    void deleteItem(const QString &service, const QString &account) override;
    void addItem(const QString &service, const QString &account, const QString &label,
                 const QByteArray &value) override;

private:
    // The stored items; an empty list when there is no file yet, nothing when
    // the file cannot be read or is not ours to overwrite.
    std::optional<QJsonArray> readItems() const;
    bool writeItems(const QJsonArray &items) const;

    QString m_path;
};
