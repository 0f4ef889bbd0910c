#include "core/jobs/continuation.h"

#include "core/jobs/job_pool.h"
#include "core/jobs/job_test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

using namespace Ot::Jobs;

namespace
{
class ContinuationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pool.Init(&allocator, sizeof(ContinuationNode) + 8, 16, 4096, 4096));
    }
    void TearDown() override
    {
        pool.Destroy();
        EXPECT_EQ(allocator.Outstanding(), 0);
    }

    ContinuationNode* Node(std::vector<int>* log, int value)
    {
        auto* n = static_cast<ContinuationNode*>(pool.AcquireCached());
        PrepareContinuationNode(
            n, &pool,
            [](void* context, ContinuationNode*, uintptr_t argument)
            { static_cast<std::vector<int>*>(context)->push_back(int(argument)); },
            log, uintptr_t(value));
        return n;
    }

    jobs_test::RecordingAllocator allocator;
    Detail::FixedPool pool;
};

TEST_F(ContinuationTest, FiringTakesTheChainAndMovesTheSequenceOn)
{
    std::vector<int> log;
    ContinuationList list;
    list.Push(Node(&log, 1));
    list.Push(Node(&log, 2));
    EXPECT_TRUE(list.HasNodes());
    EXPECT_EQ(list.Sequence(), 0u);
    list.Fire();
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    EXPECT_EQ(list.Sequence(), 1u);
    EXPECT_FALSE(list.HasNodes());
    list.Fire(); // an empty list only moves on
    EXPECT_EQ(list.Sequence(), 2u);
}

TEST_F(ContinuationTest, ConditionalHangFiresAtOnceWhenTheSequenceMoved)
{
    std::vector<int> log;
    ContinuationList list;
    EXPECT_TRUE(list.HangConditional(Node(&log, 1), 0));
    EXPECT_TRUE(log.empty());
    list.Fire();
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_FALSE(list.HangConditional(Node(&log, 2), 0));
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_FALSE(list.HasNodes());
}

TEST_F(ContinuationTest, ANodeFiredFromTwoThreadsRunsOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        static std::atomic<int> calls;
        calls = 0;
        auto* n = static_cast<ContinuationNode*>(pool.Acquire());
        PrepareContinuationNode(
            n, nullptr, [](void*, ContinuationNode*, uintptr_t) { ++calls; }, nullptr, 0);
        std::atomic<int> ready{0};
        auto fire = [&]
        {
            ++ready;
            while (ready.load() < 2)
            {
            }
            FireContinuationNode(n);
        };
        std::thread a(fire), b(fire);
        a.join();
        b.join();
        ASSERT_EQ(calls.load(), 1) << "round " << round;
        FireContinuationNode(n); // a third try changes nothing either
        ASSERT_EQ(calls.load(), 1);
        pool.Release(n);
    }
}

TEST_F(ContinuationTest, CancelledNodeReturnsWithoutItsFunction)
{
    std::vector<int> log;
    ContinuationList list;
    ContinuationNode* n = Node(&log, 1);
    const uint32_t sequence = ContinuationNodeSequence(n);
    list.Push(n);
    EXPECT_TRUE(CancelContinuationNode(n, sequence));
    list.Fire();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(CancelContinuationNode(n, sequence)); // its life is over
}

TEST_F(ContinuationTest, ReusedNodeIgnoresTheFireOfItsPreviousLife)
{
    std::vector<int> log;
    ContinuationNode* n = Node(&log, 1);
    FireContinuationNode(n); // back in the pool
    ContinuationNode* again = Node(&log, 2);
    ASSERT_EQ(again, n);
    EXPECT_EQ(ContinuationNodeSequence(again) & 3u, 0u);
    FireContinuationNode(again);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(ContinuationTest, SignalWaitableFiresHungNodesAndLaterOnesAtOnce)
{
    std::vector<int> log;
    SignalWaitable w;
    w.AddContinuationNode(Node(&log, 1));
    EXPECT_FALSE(w.IsSignalled());
    w.Signal();
    EXPECT_TRUE(w.IsSignalled());
    w.AddContinuationNode(Node(&log, 2));
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    w.Reset();
    EXPECT_FALSE(w.IsSignalled());
}

TEST(TokenTest, SharedCounterActsAtTheFiringThatReachesZero)
{
    struct Case
    {
        uint32_t counter;
        int firingsBeforeAct;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}};
    for (const Case& c : cases)
    {
        uint32_t counter = c.counter;
        uint32_t value = 0;
        const Token t = MakeStore32Token(&value, 77, &counter);
        for (int i = 1; i <= c.firingsBeforeAct; ++i)
        {
            EXPECT_EQ(value, 0u) << "counter " << c.counter << " firing " << i;
            FireToken(t);
        }
        EXPECT_EQ(value, 77u) << "counter " << c.counter;
    }
}

TEST(TokenTest, KindsCallStoreOrDoNothing)
{
    static uintptr_t called;
    called = 0;
    FireToken(MakeCallToken([](uintptr_t a) { called = a; }, 1234));
    EXPECT_EQ(called, 1234u);
    uintptr_t word = 0;
    FireToken(MakeStoreWordToken(&word, uintptr_t(0x123456789abcull)));
    EXPECT_EQ(word, uintptr_t(0x123456789abcull));
    FireToken(Token{}); // kind 0
    Token releaseNothing;
    releaseNothing.kind = JobTokenReleaseHold;
    FireToken(releaseNothing); // names no job: ignored
}

TEST(FixedPoolTest, GrowsInBlocksAndIndexesRoundTrip)
{
    jobs_test::RecordingAllocator allocator;
    Detail::FixedPool pool;
    ASSERT_TRUE(pool.Init(&allocator, 64, 128, 256, 512)); // 4 elements, then 8 per block
    std::vector<void*> taken;
    for (int i = 0; i < 12; ++i)
    {
        void* e = pool.Acquire();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Detail::FixedPool::FromIndex(Detail::FixedPool::IndexOf(e)), e);
        taken.push_back(e);
    }
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_TRUE(allocator.Has("JMAAT", 256, 128));
    EXPECT_TRUE(allocator.Has("JMAAT", 512, 128));
    for (void* e : taken)
        pool.Release(e);
    EXPECT_EQ(pool.TryAcquire(), taken.back()); // last released, first out
    allocator.FailAt(int64_t(allocator.RequestCount()));
    pool.Destroy();
    EXPECT_EQ(allocator.Outstanding(), 0);
    EXPECT_FALSE(pool.Init(nullptr, 64, 128, 256, 512));
}
TEST(FixedPoolTest, GrowsPastAThousandBlocksOfOneElement)
{
    jobs_test::RecordingAllocator allocator;
    Detail::FixedPool pool;
    ASSERT_TRUE(pool.Init(&allocator, 64, 16, 64, 64));
    EXPECT_EQ(pool.MaximumBlocks(), 1u << 24); // one element a block: all 24 bits name blocks
    std::vector<void*> taken;
    for (int i = 0; i < 3000; ++i)
    {
        void* e = pool.Acquire();
        ASSERT_NE(e, nullptr) << i;
        taken.push_back(e);
    }
    EXPECT_EQ(pool.BlockCount(), 3000u);
    for (void* e : taken)
        ASSERT_EQ(Detail::FixedPool::FromIndex(Detail::FixedPool::IndexOf(e)), e);
    pool.Destroy();
    EXPECT_EQ(allocator.Outstanding(), 0);

    // A cap still stops it, and a pool at its cap answers null rather than reuse an index.
    ASSERT_TRUE(pool.Init(&allocator, 64, 16, 64, 64, 2));
    EXPECT_NE(pool.Acquire(), nullptr);
    EXPECT_NE(pool.Acquire(), nullptr);
    EXPECT_EQ(pool.Acquire(), nullptr);
    pool.Destroy();
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// Elements a free list holds right now, taken and given back in the same order.
uint32_t CountFree(Detail::FixedPool& pool)
{
    std::vector<void*> all;
    while (void* e = pool.TryAcquire())
        all.push_back(e);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        pool.Release(*it);
    return uint32_t(all.size());
}

// Each test initialises the pool its own way; the fixture checks that nothing outlives it.
class FixedPoolCacheTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        pool.Destroy();
        EXPECT_EQ(allocator.Outstanding(), 0);
    }

    jobs_test::RecordingAllocator allocator;
    Detail::FixedPool pool;
};

TEST_F(FixedPoolCacheTest, AThreadKeepsAtMostTwoRunsAndHandsTheOlderRunBack)
{
    ASSERT_TRUE(pool.Init(&allocator, 64, 128, 64 * 64, 64 * 64)); // 64 elements a block
    constexpr uint32_t Run = Detail::FixedPool::CacheRun;
    constexpr uint32_t Capacity = Detail::FixedPool::CacheCapacity;
    std::thread worker(
        [&]
        {
            void* first = pool.AcquireCached();
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(CountFree(pool), 64 - Run); // one run came off the list
            std::vector<void*> taken{first};
            for (uint32_t i = 1; i < Capacity + 1; ++i)
                taken.push_back(pool.AcquireCached());
            EXPECT_EQ(CountFree(pool), 64 - 3 * Run);
            for (void* e : taken)
                pool.ReleaseCached(e);
            // Capacity + 1 released: the older run of a full cache went back, one element more
            // than a run stays.
            EXPECT_EQ(CountFree(pool), 64 - 3 * Run + Run);
            // The element released last comes back first, from the cache.
            EXPECT_EQ(pool.AcquireCached(), taken.back());
            pool.ReleaseCached(taken.back());
        });
    worker.join();
    EXPECT_EQ(CountFree(pool), 64u); // the ending thread gave its cache back
}

TEST_F(FixedPoolCacheTest, ACacheThatOutlivesItsPoolServesTheNextPoolAtTheSameAddress)
{
    ASSERT_TRUE(pool.Init(&allocator, 64, 128, 4096, 4096));
    void* old = pool.AcquireCached();
    pool.ReleaseCached(old); // stays in this thread's cache
    pool.Destroy();          // its memory goes with the pool
    ASSERT_TRUE(pool.Init(&allocator, 128, 128, 4096, 4096));
    std::set<void*> fresh;
    while (void* e = pool.TryAcquire())
        fresh.insert(e);
    for (void* e : fresh)
        pool.Release(e);
    ASSERT_EQ(fresh.size(), 4096u / 128);
    for (int i = 0; i < 3; ++i)
    {
        void* e = pool.AcquireCached();
        EXPECT_EQ(fresh.count(e), 1u); // never the stale element cached from the old pool
        pool.ReleaseCached(e);
    }
    Detail::FixedPool::FlushThreadCache();
    EXPECT_EQ(CountFree(pool), 4096u / 128);
}

TEST_F(FixedPoolCacheTest, ThreadsTradingElementsNeverShareOne)
{
    // Elements taken on one thread are given back on another, as job records are: each element
    // is owned by one thread at a time, and none is lost.
    ASSERT_TRUE(pool.Init(&allocator, 64, 128, 4096, 4096));
    constexpr int Threads = 4;
    constexpr int Rounds = 20000;
    std::atomic<int> clashes{0};
    std::atomic<void*> handOff[Threads] = {};
    auto work = [&](int me)
    {
        for (int r = 0; r < Rounds; ++r)
        {
            auto* e = static_cast<uint32_t*>(pool.AcquireCached());
            if (e == nullptr)
            {
                ++clashes;
                continue;
            }
            // Word 2 marks the owner; a second owner at once would find it set.
            if (__atomic_exchange_n(&e[2], uint32_t(me + 1), __ATOMIC_ACQ_REL) != 0)
                ++clashes;
            __atomic_store_n(&e[2], 0u, __ATOMIC_RELEASE);
            // Give it to the next thread to release, and release what the previous one left.
            void* mine = handOff[(me + 1) % Threads].exchange(e);
            if (mine != nullptr)
                pool.ReleaseCached(mine);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    for (std::atomic<void*>& h : handOff)
        if (void* e = h.exchange(nullptr))
            pool.Release(e);
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(CountFree(pool), pool.BlockCount() * (4096u / 64));
}
} // namespace
