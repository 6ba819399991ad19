#pragma once

// Test peers for the players: a private D-Bus session bus, a real mpv with its
// MPRIS plugin playing tagged tones the test makes, and a scriptable fake
// MPRIS player (in this process) that can answer, hang or quit mid-call.

#include "privatebus.h"
#include "stopprocess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

// Makes a few seconds of tone with title, artist, album, album artist, date, genre
// and track number tags. Returns the file path or an empty text.
QString makeTaggedTone(const QString &dir, const QString &name, double seconds, const QVariantMap &tags);


// mpv with the MPRIS plugin on the given bus, playing the given files.
class MpvPlayer {
public:
    static QString pluginPath();
    MpvPlayer(const QString &busAddress, const QStringList &files, const QStringList &extraArgs = {});
    ~MpvPlayer();
    // Waits for org.mpris.MediaPlayer2.mpv on the bus.
    bool waitUntilOnBus(const PrivateBus &bus, int timeoutMs = 10000);
    void kill();
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// Reads one MPRIS player property (plainly converted) through the test's connection.
QVariant mprisProperty(QDBusConnection &bus, const QString &busName, const QString &property);

// A fake MPRIS player on its own connection to the bus.
class FakeMprisPlayer : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Leaving: answers as a player whose object is already gone while its name
    // is not (GDBus's "Object does not exist at path"); Failing: answers every
    // call with an error of its own making.
    enum class Mode { Answer, Hang, QuitOnCall, Leaving, Failing };
    FakeMprisPlayer(const PrivateBus &bus, const QString &suffix, Mode mode);
    ~FakeMprisPlayer() override;

    bool isRegistered() const { return m_registered; }
    void setProperties(const QVariantMap &properties) { m_properties = properties; }
    // The player's Identity; without one, asking for it fails as with players that have none.
    void setIdentity(const QString &identity) { m_identity = identity; }
    // Sends PropertiesChanged for these properties.
    void announce(const QVariantMap &changed);
    // Sends Seeked with this position (microseconds).
    void seeked(qlonglong position);
    void quit();
    int calls() const { return m_calls; }
    QStringList methodsCalled() const { return m_methods; }
    // The arguments of the last call of this method (none when it was not called).
    QVariantList lastArguments(const QString &method) const { return m_arguments.value(method); }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QString m_connectionName;
    QString m_busName;
    Mode m_mode;
    QVariantMap m_properties;
    QString m_identity;
    bool m_registered = false;
    int m_calls = 0;
    QStringList m_methods;
    QHash<QString, QVariantList> m_arguments;
    QList<QDBusMessage> m_unanswered;
};
