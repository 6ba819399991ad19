#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The WiFi passwords kept for the display setup, reached without blocking the
// UI thread: the keyring may take seconds to answer.
class WiFiPasswords {
public:
    virtual ~WiFiPasswords() = default;
    // done runs on the main thread with the stored password of each of those
    // networks that has one; not at all when context is gone by then.
    virtual void load(const QStringList &networks, QObject *context,
                      std::function<void(const QHash<QString, QString> &found)> done)
        = 0;
    virtual void save(const QString &password, const QString &network) = 0;
};
