#pragma once

// Real Debian media players as MPRIS peers on a private session bus: VLC
// (cvlc with its D-Bus control) and mpd with mpDris2. Each plays local files
// only, with its sound going nowhere.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateBus;

// Policy rules for a PrivateBus that a player run as another user may join.
inline const QString anyUserMayConnect = QStringLiteral("    <allow user=\"*\"/>\n");

class RealPlayer {
public:
    virtual ~RealPlayer() = default;
    // Why it cannot run here (empty: it can).
    virtual QString missing() const = 0;
    // Starts playing the files (from the first); true once its name is on the bus.
    virtual bool start(const QStringList &files) = 0;
    virtual void quit() = 0;
    virtual QString busName() const = 0;
    // What it calls itself (its MPRIS Identity).
    virtual QString identity() const = 0;
};

// cvlc --intf dummy --control dbus. VLC refuses to run as root, so as root
// it runs as the user lumasong-player (made by scripts/setup.sh).
class VlcPlayer : public RealPlayer {
public:
    static inline const QString user = QStringLiteral("lumasong-player");
    explicit VlcPlayer(const PrivateBus &bus);
    ~VlcPlayer() override;
    QString missing() const override;
    bool start(const QStringList &files) override;
    void quit() override;
    QString busName() const override { return QStringLiteral("org.mpris.MediaPlayer2.vlc"); }
    QString identity() const override { return QStringLiteral("VLC media player"); }

private:
    const PrivateBus &m_bus;
    QTemporaryDir m_home;
    QProcess m_process;
};

// mpd with a null audio output on a socket of its own, and mpDris2 for MPRIS.
class MpdPlayer : public RealPlayer {
public:
    explicit MpdPlayer(const PrivateBus &bus);
    ~MpdPlayer() override;
    QString missing() const override;
    bool start(const QStringList &files) override;
    void quit() override;
    QString busName() const override { return QStringLiteral("org.mpris.MediaPlayer2.mpd"); }
    QString identity() const override { return QStringLiteral("Music Player Daemon"); }

private:
    const PrivateBus &m_bus;
    QTemporaryDir m_dir;
    QProcess m_mpd;
    QProcess m_bridge;
};

// Lets another user read the files and the folders above them that the test made.
void openToOtherUsers(const QStringList &paths);
// Waits until busName is on the bus (true) or timeoutMs passed.
bool waitForName(const PrivateBus &bus, const QString &busName, int timeoutMs = 15000);
