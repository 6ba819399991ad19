/*
 * Builds a feed router on top of the app state fixture and lets a test send it requests as plain
 * target strings, so makeFeed has to run before get or json.
 */
#pragma once

// The feed router over the AppState fixture's state, settings and sources.

#include "core/appstatefixture.h"
#include "feedrouter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

struct FeedFixture : AppStateFixture {
    std::unique_ptr<FeedRouter> router;
    QString host = QStringLiteral("lumasong.local:8765"); // the Host header of every request

    void makeFeed(const QVariantMap &presets = {}, HistoryLog *historyLog = nullptr,
                  ArtworkCache *artworkCache = nullptr)
    {
        make(presets, historyLog, artworkCache);
        // Comes after make because it dereferences the state and settings. Without a history log
        // or artwork cache of the caller's, the router gets the fixture's own.
        router = std::make_unique<FeedRouter>(FeedRouter::Parts{*state, *settings, music, spotify, roon,
                                                                historyLog ? *historyLog : history,
                                                                artworkCache ? *artworkCache : artwork, firmware,
                                                                clock});
    }

    HttpAnswer get(const QString &target) { return get(target, host); }
    HttpAnswer get(const QString &target, const QString &hostHeader)
    {
        const QUrl url(target);
        QMap<QString, QString> query;
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto &[name, value] : items)
            query.insert(name.toLower(), value);
        return router->handle(url.path(), query, hostHeader);
    }
    QJsonObject json(const QString &target) { return QJsonDocument::fromJson(get(target).body).object(); }
};
