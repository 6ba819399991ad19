#pragma once

#include "boundedreply.h"
#include "displayboard.h"
#include "firmwaremanifest.h"
#include "firmwarerelease.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <set>

class Clock;
class QNetworkAccessManager;

// The newest firmware of each board: read from the website's manifest at
// start and once a day, downloaded, checked, and kept in the firmware folder.
class FirmwareReleases : public QObject {
    Q_OBJECT
public:
    static constexpr int checkIntervalSeconds = 86400;

    struct Options {
        QString root; // the firmware folder; the OLED board's files go in its "oled" subfolder
        QString websiteBase = QStringLiteral("https://lumasong.app/");
        // The user's manifest address for a board ("" when unset); asked at every check.
        std::function<QString(DisplayBoard)> manifestSetting;
        int manifestTimeoutMs = 15000;
        int imageTimeoutMs = 600000;    // the whole download
        int imageIdleTimeoutMs = 60000; // no byte for this long ends it sooner
        // The firmware versions known displays of a board run: their images are kept.
        std::function<QStringList(DisplayBoard)> versionsInUse;
    };

    // Beside latest.json in a board's folder: the version of every image stored there.
    static QString versionsFileName() { return QStringLiteral("versions.json"); }

    static QString initialStatus();
    static QString checkingStatus();
    // A check status (in English, as checkStatus() gives it) in the session's
    // language, for a person to read.
    static QString shownStatus(const QString &status);

    FirmwareReleases(QNetworkAccessManager *network, Clock &clock, Options options, QObject *parent = nullptr);

    // Loads what is stored, checks, and checks again every day.
    void start();
    void check();
    void loadStored(DisplayBoard board);

    std::optional<FirmwareRelease> release(DisplayBoard board) const;
    // The stored file no longer matches its digest: it must not be offered.
    void forget(DisplayBoard board);
    QString checkStatus() const { return m_checkStatus; }
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }
    QString boardStatus(DisplayBoard board) const { return m_statuses.value(board); }
    // False when the latest check of some board failed (an empty website counts as no failure).
    bool lastCheckSucceeded() const { return m_failed.empty(); }
    bool isChecking() const { return !m_checking.empty(); }

    QUrl manifestURL(DisplayBoard board) const;
    void setVersionsInUse(std::function<QStringList(DisplayBoard)> versionsInUse)
    {
        m_options.versionsInUse = std::move(versionsInUse);
    }
    // The board's folder, made when asked for.
    QString folder(DisplayBoard board) const;

Q_SIGNALS:
    void releasesChanged();
    void checkStatusChanged();
    // No board's check is under way any more.
    void checkFinished();

private:
    void checkBoard(DisplayBoard board);
    void onManifest(DisplayBoard board, const BoundedReply::Result &answer);
    void download(DisplayBoard board, const FirmwareManifest &manifest, const QByteArray &manifestBytes);
    void adopt(DisplayBoard board, const std::optional<QString> &failure, const FirmwareManifest &manifest,
               const QByteArray &manifestBytes);
    void fail(DisplayBoard board, const QString &text);
    void setBoardStatus(DisplayBoard board, const QString &text);
    void setRelease(DisplayBoard board, const std::optional<FirmwareRelease> &release);
    void noteVersion(DisplayBoard board, const QString &file, const QString &version);
    void pruneImages(DisplayBoard board, const QString &current);

    QNetworkAccessManager *m_network;
    Clock &m_clock;
    Options m_options;
    QMap<DisplayBoard, FirmwareRelease> m_releases;
    QMap<DisplayBoard, QString> m_statuses;
    QString m_checkStatus = initialStatus();
    std::optional<QDateTime> m_lastCheck;
    // One check per board at a time, so an older answer cannot land over newer bytes.
    std::set<DisplayBoard> m_checking;
    std::set<DisplayBoard> m_failed;
    QTimer m_timer;
    bool m_started = false;
};
