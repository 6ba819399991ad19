#pragma once

#include "track.h"

#include <QObject>
#include <QString>

// The tray icon's look: "idle", "playing" or "paused", following the current track.
class MenuBarIconState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol NOTIFY symbolChanged)
public:
    explicit MenuBarIconState(QObject *parent = nullptr) : QObject(parent) {}
    QString symbol() const { return m_symbol; }
    // Only assigns (and notifies) on a real change.
    void update(PlayState state);

Q_SIGNALS:
    void symbolChanged();

private:
    QString m_symbol = QStringLiteral("idle");
};
