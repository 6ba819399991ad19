#include "boundedcall.h"

#include <gio/gio.h>

#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

bool BoundedCall::run(int timeoutMs, Work work)
{
    const std::shared_ptr<GCancellable> cancellable(g_cancellable_new(), g_object_unref);
    // The thread owns the task and with it the work and its captures, so
    // nothing it uses goes away when the caller stops waiting.
    std::packaged_task<void()> task([work = std::move(work), cancellable] { work(cancellable.get()); });
    std::future<void> done = task.get_future();
    try {
        std::thread(std::move(task)).detach();
    } catch (const std::system_error &) {
        return false;
    }
    if (done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready)
        return true;
    g_cancellable_cancel(cancellable.get());
    return false;
}
