#pragma once

#include "displayregistry.h"
#include "firmwarereleases.h"
#include "firmwareregistry.h"

#include <QJsonObject>
#include <QObject>
#include <optional>

class Clock;
class QNetworkAccessManager;

// The displays on the network and the firmware for them: the registry of
// displays, the releases kept per board, and the update and reset of one
// display. All of it lives on the main thread; only transfers run elsewhere.
class FirmwareStore : public QObject, public FirmwareRegistry {
    Q_OBJECT
    Q_PROPERTY(QString checkStatus READ checkStatus NOTIFY checkStatusChanged)
    Q_PROPERTY(int updatableCount READ updatableCount NOTIFY displaysChanged)

public:
    struct Options {
        FirmwareReleases::Options releases;
        quint16 displayPort = 80; // the displays' own web server
        int updateTimeoutMs = 120000;
        int resetTimeoutMs = 8000;
    };

    FirmwareStore(QNetworkAccessManager *network, Clock &clock, Options options, QObject *parent = nullptr);

    // What the core and the feed use.
    void start() override;
    void noteDisplay(const QString &header, const QString &address) override;
    QByteArray displaysBody() const override;

    // The registry.
    const QList<DisplayInfo> &displays() const { return m_registry.displays(); }
    std::optional<DisplayInfo> display(const QString &mac) const { return m_registry.display(mac); }
    QList<DisplayInfo> onlineDisplays() const { return m_registry.onlineDisplays(); }
    bool isOnline(const DisplayInfo &display) const { return m_registry.isOnline(display.mac); }
    void setActivity(const QString &mac, const DisplayActivity &activity) { m_registry.setActivity(mac, activity); }
    void remove(const DisplayInfo &display) { m_registry.remove(display.mac); }
    QJsonObject displayRecord(const DisplayInfo &display) const;
    QString checkStatus() const { return m_releases.checkStatus(); }
    // The releases, the last check and every display: the feed's /displays
    // answer, and with each display's "online" for the command line.
    QJsonObject displaysDocument(bool withOnline) const;

    // The releases.
    void check() { m_releases.check(); }
    std::optional<FirmwareRelease> release(DisplayBoard board) const { return m_releases.release(board); }
    std::optional<QDateTime> lastCheck() const { return m_releases.lastCheck(); }
    FirmwareReleases &releases() { return m_releases; }
    bool updateAvailable(const DisplayInfo &display) const;
    static int compareVersions(const QString &a, const QString &b);
    static quint16 chipID(const QByteArray &image);

    // Update and reset; their progress and result become the display's status.
    void update(const DisplayInfo &display);
    // The online displays that an update-all would update, in list order.
    QList<DisplayInfo> updatableDisplays() const;
    int updatableCount() const { return int(updatableDisplays().size()); }
    void updateAll();
    void reset(const DisplayInfo &display);

Q_SIGNALS:
    void displaysChanged();
    void releasesChanged();
    void checkStatusChanged();
    void checkFinished();
    // Left the list by "remove" or after a factory reset; a display set-up
    // should not offer it again at once.
    void displayRemoved(const QString &mac);

private:
    // The release's image when it still is what was verified; a file changed
    // on disk makes the release unavailable instead.
    std::optional<QByteArray> verifiedImage(DisplayBoard board);
    void upload(const DisplayInfo &display, const FirmwareRelease &release, const QByteArray &image);

    QNetworkAccessManager *m_network;
    // The /displays answer as last rendered; empty once anything in it changed.
    mutable QByteArray m_displaysBody;
    Options m_options;
    DisplayRegistry m_registry;
    FirmwareReleases m_releases;
};
