/*
 * Runs jobs as queued events on a context object that lives on the worker thread, whose event loop
 * takes them in posting order.
 */
#include "scriptqueue.h"

#include <QSemaphore>

ScriptQueue::ScriptQueue(const QString &label)
{
    m_thread.setObjectName(label);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

ScriptQueue::~ScriptQueue()
{
    m_thread.quit();
    m_thread.wait();
    // The thread has ended, so its objects may be deleted from here.
    delete m_context;
}

void ScriptQueue::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

void ScriptQueue::drain()
{
    // Waiting on the worker itself would block the loop that has to run the releasing job.
    if (QThread::currentThread() == &m_thread)
        return;
    QSemaphore done;
    post([&done] { done.release(); });
    done.acquire();
}
