#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace backtrail::engine {

/// Runs numbered jobs on worker threads and hands them back in their order:
/// the caller awaits job 0, then 1, and so on, and meanwhile the workers run
/// the jobs after it. A worker starts a job only among the first `ahead` jobs
/// from the one awaited, so that finished jobs do not pile up in memory while
/// the caller lags. With one thread (or none) each job runs on the caller's
/// thread as it is awaited.
///
/// The workers start at the first await; a job runs once. Going away, the
/// executor lets the jobs that run finish, starts no other, and joins.
class OrderedExecutor
{
public:
    /// `run(job, onCaller)` does job `job`; `onCaller` is true when it runs
    /// on the caller's thread (one thread). Once `stop` is set the workers
    /// start jobs without regard to `ahead`: a stopped scan's jobs end at
    /// once, and the caller may wait for any of them.
    OrderedExecutor(int threads, std::size_t jobs, std::size_t ahead, const std::atomic<bool>& stop,
                    std::function<void(std::size_t, bool)> run);
    ~OrderedExecutor();
    OrderedExecutor(const OrderedExecutor&) = delete;
    OrderedExecutor& operator=(const OrderedExecutor&) = delete;

    /// Waits until job `job` is done (awaited in order, each at most once),
    /// calling `meanwhile` every `interval` while it waits.
    void await(std::size_t job, std::chrono::nanoseconds interval, const std::function<void()>& meanwhile);
    /// Starts the workers now, rather than at the first await: jobs that
    /// run beside the caller's own work.
    void start();
    /// Starts no more jobs, and waits for those running.
    void finish();
    /// Whether jobs run on worker threads (no thread could be made: on the caller's).
    bool threaded() const { return workers > 1 && !noThreads; }

private:
    void work();
    void startWorkers(); // under lock
    const int workers;
    const std::size_t count;
    const std::size_t ahead;
    const std::atomic<bool>& stopping;
    std::function<void(std::size_t, bool)> job;
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0; // the next job to start (under lock)
    std::size_t awaited = 0; // the job the caller waits for (under lock)
    bool finishing = false; // under lock
    bool noThreads = false; // no worker could be made (set under lock before any job ran)
    std::vector<char> done; // under lock
    std::vector<std::thread> pool;
};

/// One job run beside the caller, on a thread of an executor's, from the
/// moment it is made: a reader that inflates ahead, a writer that drains a
/// queue, a scan behind a window. wait() (or going away) waits for it to
/// return. When no thread could be made the job does not run at all, and
/// started() says so: the caller then does the work another way.
class SideJob
{
public:
    explicit SideJob(std::function<void()> run)
        : executor(2, 1, 1, never, [run = std::move(run)](std::size_t, bool) { run(); })
    {
        executor.start();
    }
    ~SideJob() { wait(); }
    SideJob(const SideJob&) = delete;
    SideJob& operator=(const SideJob&) = delete;

    bool started() const { return executor.threaded(); }
    /// Waits until the job has returned (at once when it never started).
    void wait()
    {
        if (started() && !waited)
            executor.await(0, std::chrono::seconds(1), [] {});
        waited = true;
        executor.finish();
    }

private:
    const std::atomic<bool> never {false};
    bool waited = false;
    OrderedExecutor executor;
};

/// Runs f(0), ..., f(n - 1) on up to `threads` threads and hands each result
/// to take(k, result) in order of k on the caller's thread: the easy way to
/// make rows in parallel and write them in their order. At most `ahead`
/// results (twice the threads when 0) are made beyond the one taken.
template<class Result, class F, class Take>
void RunInOrder(int threads, std::size_t n, F&& f, Take&& take, std::size_t ahead = 0)
{
    std::vector<std::optional<Result>> results(n);
    const std::atomic<bool> never {false};
    OrderedExecutor executor(threads, n, ahead > 0 ? ahead : std::size_t(std::max(threads, 1)) * 2, never,
                             [&](std::size_t k, bool) { results[k].emplace(f(k)); });
    for (std::size_t k = 0; k < n; ++k) {
        executor.await(k, std::chrono::milliseconds(100), [] {});
        take(k, std::move(*results[k]));
        results[k].reset();
    }
}

/// Runs f(0), ..., f(n - 1) on up to `threads` threads, all at once when
/// there are threads enough, and returns when every one has returned.
template<class F> void RunAll(int threads, std::size_t n, F&& f)
{
    const std::atomic<bool> never {false};
    OrderedExecutor executor(threads, n, std::max<std::size_t>(n, 1), never, [&](std::size_t k, bool) { f(k); });
    executor.start();
    for (std::size_t k = 0; k < n; ++k)
        executor.await(k, std::chrono::seconds(1), [] {});
}

} // namespace backtrail::engine
