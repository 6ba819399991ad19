#pragma once

#include "updater.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class Clock;

// The application's controller around the updater: starts it, tells it where
// the feed is when the user has moved it, mirrors its automatic-checks flag,
// and keeps a quiet notice of an update a scheduled check found instead of
// letting a window pop up. The menu's and the settings window's update
// sections bind to the properties below; their texts are made here.
class Updates : public QObject, public UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(QString pendingVersion READ pendingVersion NOTIFY pendingVersionChanged)
    Q_PROPERTY(bool automaticChecks READ automaticChecks WRITE setAutomaticChecks NOTIFY automaticChecksChanged)
    Q_PROPERTY(bool hasController READ hasController NOTIFY controllerChanged)
    Q_PROPERTY(QString menuNotice READ menuNotice NOTIFY pendingVersionChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY lastCheckedChanged)

public:
    struct Dependencies {
        // Makes the framework's updater, started at once, with Updates as its delegate.
        std::function<std::unique_ptr<Updater>(UpdaterDelegate &)> makeController;
        // The "updateFeedURL" setting.
        std::function<QString()> feedURLSetting;
        // Brings the application in front of others.
        std::function<void()> activate;
        Clock *clock = nullptr;
        // Shown as "Version": anything missing or not text reads "?".
        QVariant shortVersion;
        QVariant buildNumber;
    };

    explicit Updates(Dependencies deps, QObject *parent = nullptr);
    ~Updates() override;

    // Creates and starts the updater once; later calls do nothing.
    void start();

    QString pendingVersion() const { return m_pendingVersion; }
    bool automaticChecks() const { return m_automaticChecks; }
    void setAutomaticChecks(bool on);
    bool hasController() const { return m_controller != nullptr; }
    Updater *controller() const { return m_controller.get(); }

    // "Lumasong 2.1 is available.", or empty when nothing is pending.
    QString menuNotice() const;
    // "1.4.0 (27)".
    QString versionText() const;
    // "Last checked 3 hours ago", or empty before the updater has checked.
    QString lastCheckedText() const;

    // "Update…" and "Check for Updates…".
    Q_INVOKABLE void checkForUpdates();

    // UpdaterDelegate.
    QString feedURLString() const override;
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    bool shouldShowScheduledUpdate(bool immediateFocus) const override { return immediateFocus; }
    void willHandleShowingUpdate(bool handleShowing, const QString &displayVersion) override;
    void didReceiveUserAttention() override;
    void willFinishUpdateSession() override;

Q_SIGNALS:
    void pendingVersionChanged();
    void automaticChecksChanged();
    void controllerChanged();
    void lastCheckedChanged();

private:
    void synchroniseFlag();
    // Sets the pending version on this object's thread, whichever thread calls.
    void setPendingVersion(const QString &version);

    Dependencies m_deps;
    std::unique_ptr<Updater> m_controller;
    QString m_pendingVersion;
    bool m_automaticChecks = true;
};
