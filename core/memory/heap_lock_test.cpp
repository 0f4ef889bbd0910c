#include "core/memory/heap_lock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(HeapLock, OwnerTakesItAgainAndOthersWaitForTheLastLeave)
{
    HeapLock lock;
    lock.lock();
    lock.lock(); // recursive for its owner
    std::atomic<bool> taken{false};
    std::thread other(
        [&]
        {
            lock.lock();
            taken = true;
            lock.unlock();
        });
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load()) << "taken while the owner still held one level";
    lock.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST(HeapLock, KeepsOneHolderUnderContentionWithSleepers)
{
    // Holds long enough that waiters run out of spins and sleep; a plain counter and an
    // inside-flag show any overlap.
    HeapLock lock;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    constexpr int Threads = 6;
    constexpr int Rounds = 3000;
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < Rounds; ++i)
                {
                    lock.lock();
                    if (inside.fetch_add(1) != 0)
                        ++overlaps;
                    ++counter;
                    if ((i + t) % 64 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    inside.fetch_sub(1);
                    lock.unlock();
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, long(Threads) * Rounds);
    EXPECT_EQ(overlaps.load(), 0);
    // A lost wake-up would show as waits of a millisecond each; the whole run stays far below
    // what many of those would add up to.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
