#pragma once

// The test fixture around the firmware releases: a fake website on
// 127.0.0.1, a temporary firmware folder, and a network access manager that
// counts what is asked of it.

#include "manualclock.h"
#include "fakehttppeer.h"
#include "firmwarefixtures.h"
#include "firmwarereleases.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

class CountingNetwork : public QNetworkAccessManager {
public:
    QList<QUrl> asked;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        asked.append(request.url());
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

struct FirmwareWebsite {
    QTemporaryDir dir;
    FakeHttpPeer website;
    CountingNetwork network;
    ManualClock clock;

    FirmwareWebsite() { website.listen(); }

    QString root() const { return dir.filePath(QStringLiteral("firmware")); }
    static QByteArray manifestPath(DisplayBoard board)
    {
        return board == DisplayBoard::oled ? "/firmware/oled/latest.json" : "/firmware/latest.json";
    }
    QString folder(DisplayBoard board) const
    {
        return board == DisplayBoard::oled ? root() + QStringLiteral("/oled") : root();
    }

    FirmwareReleases::Options options(int manifestTimeoutMs = 20000, int imageTimeoutMs = 20000)
    {
        FirmwareReleases::Options options;
        options.root = root();
        options.manifestSetting = [this](DisplayBoard board) {
            return website.url(QString::fromLatin1(manifestPath(board)));
        };
        options.manifestTimeoutMs = manifestTimeoutMs;
        options.imageTimeoutMs = imageTimeoutMs;
        return options;
    }

    // Publishes a release for the board: its manifest and its image. Returns the manifest.
    QByteArray publish(DisplayBoard board, const QString &version, const QByteArray &image)
    {
        const QString file = QStringLiteral("fw-") + version + QStringLiteral(".bin");
        const QByteArray imagePath = "/files/" + DisplayBoards::jsonName(board).toUtf8() + "/" + file.toUtf8();
        const QByteArray manifest =
            FirmwareFixtures::manifest(version, file, website.url(QString::fromLatin1(imagePath)), image);
        website.answer(manifestPath(board), 200, manifest);
        website.answer(imagePath, 200, image);
        return manifest;
    }

    // Runs a check and waits until every board has an answer.
    static bool check(FirmwareReleases &releases)
    {
        QSignalSpy finished(&releases, &FirmwareReleases::checkFinished);
        releases.check();
        return finished.wait(30000);
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
