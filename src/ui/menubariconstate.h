#pragma once

#include "track.h"

#include <QObject>
#include <QString>

class AppState;

// The tray icon's look: "idle", "playing" or "paused", following the play
// state of the current track.
class MenuBarIconState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol NOTIFY symbolChanged)
public:
    explicit MenuBarIconState(const AppState &state, QObject *parent = nullptr);
    QString symbol() const { return m_symbol; }
    // Only assigns (and notifies) on a real change.
    void update(PlayState state);

Q_SIGNALS:
    void symbolChanged();

private:
    QString m_symbol = QStringLiteral("idle");
};
