#include "core/jobs/auto_reset_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using Ot::Jobs::AutoResetEvent;

TEST(AutoResetEvent, SignalBeforeTheWaitIsKeptAndTakenOnce)
{
    AutoResetEvent e;
    e.Create();
    e.Signal();
    e.Signal(); // a second signal before the wait is the same signal
    EXPECT_TRUE(e.Wait(0xFFFFFFFFu));
    EXPECT_FALSE(e.Wait(1)); // the wait cleared it
    e.Signal();
    e.Reset();
    EXPECT_FALSE(e.Wait(1)); // a reset clears a signal nobody took
    e.Signal();
    EXPECT_TRUE(e.Wait(0));
}

TEST(AutoResetEvent, WaitEndsAtItsTimeOutWhenNobodySignals)
{
    AutoResetEvent e;
    e.Create();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.Wait(20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // The time-out leaves the event usable.
    e.Signal();
    EXPECT_TRUE(e.Wait(20));
}

// Two threads hand a turn back and forth, each sleeping without limit on its own event: a signal
// lost between a waiter's last look and its sleep would hang the exchange.
TEST(AutoResetEvent, PingPongLosesNoSignal)
{
    AutoResetEvent ping, pong;
    ping.Create();
    pong.Create();
    constexpr int Rounds = 20000;
    std::atomic<int> seen{0};
    std::thread other(
        [&]
        {
            for (int i = 0; i < Rounds; ++i)
            {
                ASSERT_TRUE(ping.Wait(0xFFFFFFFFu));
                seen.fetch_add(1, std::memory_order_relaxed);
                pong.Signal();
            }
        });
    for (int i = 0; i < Rounds; ++i)
    {
        ping.Signal();
        ASSERT_TRUE(pong.Wait(0xFFFFFFFFu));
        EXPECT_EQ(seen.load(std::memory_order_relaxed), i + 1);
    }
    other.join();
}

TEST(AutoResetEvent, SignalWithFlagSetsTheFlagBeforeTheWaiterWakes)
{
    AutoResetEvent e;
    e.Create();
    uint32_t flag = 0;
    std::atomic<uint32_t> flagSeen{2};
    std::thread waiter(
        [&]
        {
            e.Wait(0xFFFFFFFFu);
            flagSeen.store(__atomic_load_n(&flag, __ATOMIC_SEQ_CST));
            e.Close(); // waits for the signaller to have left the event
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    e.SignalWithFlag(&flag);
    waiter.join();
    EXPECT_EQ(flagSeen.load(), 1u);
    EXPECT_FALSE(e.IsCreated());
}

TEST(AutoResetEvent, SignalWakesAnOwnerThatSignalLaterLeftAsleep)
{
    AutoResetEvent e;
    e.Create();
    std::atomic<int> wakes{0};
    std::atomic<bool> stop{false};
    std::thread owner(
        [&]
        {
            while (!stop.load())
                if (e.Wait(60000))
                    wakes.fetch_add(1);
        });
    // Marked signalled while the owner sleeps, and not woken: only true once it is asleep.
    bool marked = false;
    for (int attempt = 0; attempt < 500 && !marked; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        marked = e.SignalLater();
    }
    ASSERT_TRUE(marked);
    const int before = wakes.load();
    e.Signal(); // a quit or a wake of all threads: it must not be swallowed by the earlier mark
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wakes.load() == before && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(wakes.load(), before);
    stop = true;
    e.Signal();
    owner.join();
    e.Close();
}

TEST(AutoResetEvent, SignalLaterWithNobodyAsleepMarksTheEventOnce)
{
    AutoResetEvent e;
    e.Create();
    EXPECT_FALSE(e.SignalLater()) << "no owner asleep: nobody has to be woken";
    EXPECT_FALSE(e.SignalLater()) << "already signalled";
    EXPECT_TRUE(e.Wait(0)) << "the mark is kept for the owner's next wait";
    EXPECT_FALSE(e.Wait(0)) << "and taken once";
    e.Close();
}

TEST(AutoResetEvent, WakeOwnerWakesAnOwnerAsleepWithoutAMarkAndMarksOneAwake)
{
    AutoResetEvent e;
    e.Create();
    // Awake: nobody to wake, but the owner's next wait takes the signal at once.
    EXPECT_FALSE(e.WakeOwner());
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
    // Asleep with no mark on the event: the wake-up must end the wait, not put it back to sleep.
    bool sawAsleep = false;
    for (int round = 0; round < 50 && !sawAsleep; ++round)
    {
        std::atomic<int> result{-1};
        std::thread owner([&] { result = e.Wait(60000) ? 1 : 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sawAsleep = e.WakeOwner(); // false: not asleep yet, and the mark ends its wait at once
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (result.load() == -1 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(result.load(), 1) << "the owner slept on after its wake-up";
        if (result.load() == -1)
            e.Signal();
        owner.join();
    }
    EXPECT_TRUE(sawAsleep);
    e.Close();
}
