#include "plextokensaver.h"

#include "secretstore.h"

#include <QFutureWatcher>
#include <QtConcurrent>

BackgroundTokenSaver::BackgroundTokenSaver(SecretStore &store)
    : m_store(store)
{
    m_queue.setMaxThreadCount(1);
}

BackgroundTokenSaver::~BackgroundTokenSaver()
{
    m_queue.waitForDone();
}

void BackgroundTokenSaver::save(const QString &token, QObject *context, std::function<void(bool saved)> done)
{
    // The watcher lives on the main thread with the context, so the answer
    // arrives there, and not at all once the context is gone.
    auto *watcher = new QFutureWatcher<bool>(context);
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, context, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    SecretStore &store = m_store;
    watcher->setFuture(QtConcurrent::run(&m_queue, [&store, token] { return store.savePlexToken(token); }));
}
