#pragma once

#include "clock.h"
#include "displayinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <memory>

// The displays that have asked for the feed, learnt from their request
// header. In memory only: the list starts empty at every launch.
class DisplayRegistry : public QObject {
    Q_OBJECT
public:
    // Any LAN host can make up MAC addresses: beyond this many displays, the
    // one heard from longest ago makes room for a new one.
    static constexpr int maxDisplays = 256;
    // A display is online when its latest request is younger than this.
    static constexpr int onlineSeconds = 600;
    // How long after taking an image a display has to come back with a new
    // version before its update counts as not confirmed.
    static constexpr int restartConfirmSeconds = 120;

    explicit DisplayRegistry(Clock &clock, QObject *parent = nullptr);
    ~DisplayRegistry() override;

    // A feed request carried the display header; address is the client's IP.
    void noteDisplay(const QString &header, const QString &address);

    const QList<DisplayInfo> &displays() const { return m_displays; }
    std::optional<DisplayInfo> display(const QString &mac) const;
    QList<DisplayInfo> onlineDisplays() const;
    bool isOnline(const QString &mac) const;

    // Sets the activity of the entry with this MAC address, if there is one.
    // "Restarting" starts the wait for the display to confirm its new version.
    void setActivity(const QString &mac, const DisplayActivity &activity);
    // Drops every entry with this MAC address and its last request time.
    void remove(const QString &mac);

Q_SIGNALS:
    // The list itself changed (an entry added, removed or altered); a display
    // that polls again unchanged does not raise it.
    void displaysChanged();
    void removed(const QString &mac);

private:
    qsizetype indexOf(const QString &mac) const;
    void makeRoom();
    void scheduleRestartCheck();
    void endOverdueRestarts();

    Clock &m_clock;
    QList<DisplayInfo> m_displays;
    QHash<QString, QDateTime> m_seen;
    // When each display that took an image must have come back by.
    QHash<QString, QDateTime> m_restartDeadlines;
    std::unique_ptr<Clock::Timer> m_restartTimer;
};
