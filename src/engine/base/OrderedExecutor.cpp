#include "OrderedExecutor.h"

#include <algorithm>
#include <system_error>

namespace backtrail::engine {

OrderedExecutor::OrderedExecutor(int threads, std::size_t jobs, std::size_t readAhead, const std::atomic<bool>& stop,
                                 std::function<void(std::size_t, bool)> run)
    : workers(std::max(threads, 1))
    , count(jobs)
    , ahead(std::max<std::size_t>(readAhead, 1))
    , stopping(stop)
    , job(std::move(run))
    , done(jobs, 0)
{
}

OrderedExecutor::~OrderedExecutor()
{
    finish();
}

void OrderedExecutor::work()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        // (A stop is set without the lock: it is looked at every 10 ms.)
        while (!finishing && next < count && next >= awaited + ahead && !stopping.load(std::memory_order_relaxed))
            changed.wait_for(hold, std::chrono::milliseconds(10));
        if (finishing || next >= count)
            return;
        const std::size_t k = next++;
        hold.unlock();
        job(k, false);
        hold.lock();
        done[k] = 1;
        changed.notify_all();
    }
}

void OrderedExecutor::await(std::size_t k, std::chrono::nanoseconds interval, const std::function<void()>& meanwhile)
{
    if (!threaded()) {
        job(k, true);
        return;
    }
    std::unique_lock<std::mutex> hold(lock);
    // The jobs before k are handed back: the workers may run on.
    awaited = std::max(awaited, k);
    startWorkers();
    if (noThreads) {
        hold.unlock();
        job(k, true);
        return;
    }
    changed.notify_all();
    while (!done[k]) {
        changed.wait_for(hold, interval);
        if (done[k])
            break;
        hold.unlock();
        meanwhile();
        hold.lock();
    }
}

void OrderedExecutor::startWorkers()
{
    if (!pool.empty() || finishing || noThreads)
        return;
    const std::size_t threads = std::min<std::size_t>(std::size_t(workers), count);
    try {
        for (std::size_t w = 0; w < threads; ++w)
            pool.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer workers, or none: then the caller runs each job as it awaits it.
        noThreads = pool.empty();
    }
}

void OrderedExecutor::start()
{
    if (!threaded())
        return;
    const std::lock_guard<std::mutex> hold(lock);
    startWorkers();
}

void OrderedExecutor::finish()
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        finishing = true;
    }
    changed.notify_all();
    for (std::thread& t : pool)
        t.join();
    pool.clear();
}

} // namespace backtrail::engine
