#pragma once

#include <QByteArray>
#include <QString>

// The display registry and firmware store as the core and the feed see them.
class FirmwareRegistry {
public:
    virtual ~FirmwareRegistry() = default;
    virtual void start() = 0;
    // A request carried the display header; address is the client's IP.
    virtual void noteDisplay(const QString &header, const QString &address) = 0;
    // The feed's displays answer as compact JSON: the release of each board,
    // the check's status and the records.
    virtual QByteArray displaysBody() const = 0;
};
