/*
 * Moves blocking secret store calls off the caller's thread and brings their results back to it.
 * Public methods copy their arguments into a job for m_queue; those with a callback go through
 * runThenAnswer, which ties the answer to the context object. The jobs hold a reference to the
 * store, so it must outlive this object.
 */
#include "backgroundsecrets.h"

#include "secretstore.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace {
// Runs work on the queue and hands its result to done on the context's
// thread; the watcher lives with the context, so nothing arrives once the
// context is gone.
template <typename Result, typename Work, typename Done>
void runThenAnswer(QThreadPool &queue, QObject *context, Work work, Done done)
{
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    // The future is set after connecting, so that even a job that ends at once is reported.
    watcher->setFuture(QtConcurrent::run(&queue, std::move(work)));
}
}

BackgroundSecrets::BackgroundSecrets(SecretStore &store)
    : m_store(store)
{
    // One thread is what keeps the jobs in order and apart; a higher count would break both.
    m_queue.setMaxThreadCount(1);
}

BackgroundSecrets::~BackgroundSecrets()
{
    // Queued jobs are waited for too. An answer may still arrive afterwards, which works because
    // the watcher belongs to the context.
    m_queue.waitForDone();
}

void BackgroundSecrets::save(const QString &token, QObject *context, std::function<void(bool saved)> done)
{
    SecretStore &store = m_store;
    runThenAnswer<bool>(m_queue, context, [&store, token] { return store.savePlexToken(token); }, std::move(done));
}

void BackgroundSecrets::loadPlexToken(QObject *context, std::function<void(const QString &token)> done)
{
    SecretStore &store = m_store;
    runThenAnswer<QString>(m_queue, context, [&store] { return store.loadPlexToken(); }, std::move(done));
}

void BackgroundSecrets::load(const QStringList &networks, QObject *context,
                             std::function<void(const QHash<QString, QString> &found)> done)
{
    SecretStore &store = m_store;
    auto work = [&store, networks] {
        QHash<QString, QString> found;
        for (const QString &network : networks) {
            if (network.isEmpty() || found.contains(network))
                continue;
            // Networks without a stored password stay out of the result, so callers can tell "none
            // stored" from an empty password.
            if (std::optional<QString> password = store.loadWiFiPassword(network))
                found.insert(network, *password);
        }
        return found;
    };
    runThenAnswer<QHash<QString, QString>>(m_queue, context, std::move(work), std::move(done));
}

void BackgroundSecrets::save(const QString &password, const QString &network)
{
    SecretStore &store = m_store;
    m_queue.start([&store, password, network] { store.saveWiFiPassword(password, network); });
}
