#pragma once

#include "displayactivity.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <functional>

class FirmwareStore;
struct DisplayInfo;

// The display actions offered to a shell over the local control socket:
// list, update, reset and remove displays, and check for firmware. Each one
// prints the status texts as they come and ends with an exit code.
class DisplayCommands {
public:
    using Print = std::function<void(const QString &line)>;
    using Finish = std::function<void(int exitCode)>;

    static constexpr int success = 0;
    static constexpr int failure = 1;

    explicit DisplayCommands(FirmwareStore &store);

    // The command names this class answers.
    static QStringList names();
    // Runs one request ({"command": …, "mac": …, "json": …}). print and finish
    // run on the main thread and are dropped once context is gone; finish
    // runs exactly once unless it is.
    void run(const QJsonObject &request, QObject *context, Print print, Finish finish);

private:
    void list(bool json, const Print &print, const Finish &finish);
    void update(const QString &mac, QObject *context, const Print &print, const Finish &finish);
    void updateAll(QObject *context, const Print &print, const Finish &finish);
    void reset(const QString &mac, QObject *context, const Print &print, const Finish &finish);
    void remove(const QString &mac, const Print &print, const Finish &finish);
    void check(QObject *context, const Print &print, const Finish &finish);
    // Prints each new status of the displays until every one has left the
    // busy status (or the list); named puts the display before each line.
    void follow(const QStringList &macs, DisplayActivity::Kind busy, bool named, QObject *context,
                const Print &print, const Finish &finish);
    QString line(const DisplayInfo &display) const;

    FirmwareStore &m_store;
};
