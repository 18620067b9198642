// The executor's order under random delays, and a job beside the caller.
#include "engine/base/OrderedExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

using namespace backtrail::engine;

TEST(OrderedExecutor, HandsJobsBackInOrderUnderRandomDelays)
{
    std::mt19937 random(35);
    for (int round = 0; round < 60; ++round) {
        const int threads = 1 + int(random() % 4);
        const std::size_t jobs = random() % 40;
        const std::size_t ahead = 1 + random() % 5;
        std::vector<int> delays(jobs);
        for (int& delay : delays)
            delay = int(random() % 400);
        std::vector<int> results(jobs, -1);
        std::atomic<int> running {0};
        std::atomic<int> mostRunning {0};
        std::atomic<std::size_t> handedBack {0};
        std::atomic<bool> beyondAhead {false};
        const std::atomic<bool> stop {false};
        {
            OrderedExecutor executor(threads, jobs, ahead, stop, [&](std::size_t k, bool onCaller) {
                EXPECT_EQ(onCaller, threads == 1);
                // A job starts only among the first `ahead` from the one awaited.
                if (k >= handedBack.load() + ahead)
                    beyondAhead = true;
                const int now = ++running;
                int most = mostRunning.load();
                while (now > most && !mostRunning.compare_exchange_weak(most, now)) { }
                std::this_thread::sleep_for(std::chrono::microseconds(delays[k]));
                results[k] = int(k) * 7;
                --running;
            });
            for (std::size_t k = 0; k < jobs; ++k) {
                handedBack = k; // the jobs before it are handed back
                int checks = 0;
                executor.await(k, std::chrono::microseconds(50), [&] { ++checks; });
                // Handed back in order, done, and never again.
                ASSERT_EQ(results[k], int(k) * 7) << "round " << round << " job " << k;
            }
        }
        EXPECT_FALSE(beyondAhead.load()) << "round " << round;
        EXPECT_LE(mostRunning.load(), threads);
    }
    // The easy call: results in order, whatever order they were made in.
    std::vector<std::size_t> order;
    RunInOrder<std::string>(
        3, 50,
        [&](std::size_t k) {
            std::this_thread::sleep_for(std::chrono::microseconds((k * 7919) % 300));
            return std::to_string(k);
        },
        [&](std::size_t k, std::string text) {
            EXPECT_EQ(text, std::to_string(k));
            order.push_back(k);
        });
    ASSERT_EQ(order.size(), 50u);
    for (std::size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(order[k], k);
}

TEST(OrderedExecutor, SideJobRunsBesideTheCallerUntilItReturns)
{
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> go {false};
        std::atomic<int> steps {0};
        std::thread::id ranOn;
        SideJob job([&] {
            ranOn = std::this_thread::get_id();
            // It needs the caller, which goes on after making it: on the
            // caller's own thread this would never end.
            while (!go.load())
                std::this_thread::yield();
            steps = round + 1;
        });
        ASSERT_TRUE(job.started());
        go = true;
        job.wait();
        EXPECT_EQ(steps.load(), round + 1);
        EXPECT_NE(ranOn, std::this_thread::get_id());
        job.wait(); // again: nothing to wait for
    }
}
