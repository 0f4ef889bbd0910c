#include "core/jobs/continuation.h"

#include "core/jobs/job_pool.h"
#include "core/jobs/job_test_support.h"

#include <atomic>
#include <gtest/gtest.h>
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
} // namespace
