#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

// What the application answers for the updater. The updater may call these
// from any thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    // The feed to read instead of the built-in one; empty for the built-in one.
    virtual QString feedURLString() const = 0;
    // Whether a scheduled check may leave an update it found to the application.
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    // Whether the updater itself shows an update a scheduled check found.
    virtual bool shouldShowScheduledUpdate(bool immediateFocus) const = 0;
    // The updater will (or, leaving it to the application, will not) show the update.
    virtual void willHandleShowingUpdate(bool handleShowing, const QString &displayVersion) = 0;
    // The user has turned to the update.
    virtual void didReceiveUserAttention() = 0;
    // The update session ends (installed, dismissed, or nothing to offer).
    virtual void willFinishUpdateSession() = 0;
};

// The self-update framework as the application sees it.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    // A check the user asked for: its outcome is shown whatever it is.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void lastUpdateCheckDateChanged();
};
