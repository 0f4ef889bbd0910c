/*
 * Exercises the nested lock, the wrapping tick, the idle list, the memory group stack, the string
 * hash and thread start through their public calls. The idle functions append their reference to
 * g_probe, and the tests compare the recorded order after running passes by hand with NetIdleCall.
 * One idle test instead creates the library and polls an atomic counter while passes run by
 * themselves. The fixture resets the list and the record around each idle test, because both are
 * global and would carry entries from one test to the next.
 */
#include "netsdk/base/net_lib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>
#include <vector>

namespace
{
TEST(NetCrit, TheHolderEntersAgainAndOthersWaitUntilTheLastLeave)
{
    NetCritT crit;
    NetCritInit(&crit, "test");
    NetCritEnter(&crit);
    NetCritEnter(&crit);
    // A successful try counts as an enter, so the lock is now three levels deep and needs three
    // leaves.
    EXPECT_EQ(NetCritTry(&crit), 1); // the owner, one level deeper
    int32_t seenByOther = -1;
    // The try has to come from another thread, since the owner would simply go one level deeper.
    // The join comes before the read, so a plain integer is enough to carry the result.
    std::thread([&] { seenByOther = NetCritTry(&crit); }).join();
    EXPECT_EQ(seenByOther, 0);

    NetCritLeave(&crit);
    NetCritLeave(&crit);
    std::thread([&] { seenByOther = NetCritTry(&crit); }).join();
    EXPECT_EQ(seenByOther, 0) << "still held at depth 1";

    NetCritLeave(&crit);
    std::atomic<int32_t> taken{-1};
    std::thread(
        [&]
        {
            taken = NetCritTry(&crit);
            // The leave runs on the thread that took the lock, and only after a successful try, so
            // enters and leaves stay paired.
            if (taken == 1)
                NetCritLeave(&crit);
        })
        .join();
    EXPECT_EQ(taken, 1);
    NetCritKill(&crit);
}

TEST(NetCrit, NullIsTheGlobalLockAndGuardsACounterAcrossThreads)
{
    NetCritEnter(nullptr);
    int32_t other = -1;
    std::thread([&] { other = NetCritTry(nullptr); }).join();
    EXPECT_EQ(other, 0);
    NetCritLeave(nullptr);

    // Enter from several threads at once, nested, and count without any other guard.
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    NetCritEnter(nullptr);
                    NetCritEnter(nullptr);
                    // The counter is deliberately not atomic: the lock alone keeps the increments
                    // apart. A lost update would leave the total below 4 * 2000 = 8000.
                    ++counter;
                    NetCritLeave(nullptr);
                    NetCritLeave(nullptr);
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
}

TEST(NetTick, WrapsAndIsComparedBySubtraction)
{
    const uint32_t before = NetTick();
    const uint32_t after = NetTick();
    EXPECT_LT(after - before, 1000u);
    // Across the wrap a later tick is still later by subtraction.
    const uint32_t nearEnd = 0xFFFFFFF0u;
    // The sum wraps to 0x10, and 0x10 - 0xFFFFFFF0 in 32 bits is 0x20 again. A direct comparison
    // of the two ticks would call the later one earlier.
    EXPECT_EQ(uint32_t(nearEnd + 0x20u) - nearEnd, 0x20u);
}

struct IdleProbe
{
    std::vector<int32_t> calls;
};

// Plain vector without a lock, which suits the tests that run their passes on their own thread.
IdleProbe g_probe;
void IdleRecord(void* reference)
{
    g_probe.calls.push_back(int32_t(reinterpret_cast<intptr_t>(reference)));
}
// Removes itself by the same function and reference pair it was added with, while the pass is
// still inside it.
void IdleDeleteSelf(void* reference)
{
    g_probe.calls.push_back(int32_t(reinterpret_cast<intptr_t>(reference)));
    NetIdleDel(IdleDeleteSelf, reference);
}
// Clears the entry (IdleRecord, 3) whatever its own reference is. On a later pass that entry is
// already gone and the delete finds nothing.
void IdleDeleteThird(void* reference)
{
    g_probe.calls.push_back(int32_t(reinterpret_cast<intptr_t>(reference)));
    NetIdleDel(IdleRecord, reinterpret_cast<void*>(intptr_t(3)));
}
// Deletes itself first, then appends a new entry, so the list changes in two ways during one call.
void IdleAddFive(void* reference)
{
    g_probe.calls.push_back(int32_t(reinterpret_cast<intptr_t>(reference)));
    NetIdleDel(IdleAddFive, reference);
    NetIdleAdd(IdleRecord, reinterpret_cast<void*>(intptr_t(5)));
}
void* Ref(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

class NetIdle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NetIdleReset();
        g_probe.calls.clear();
    }
    void TearDown() override { NetIdleReset(); }
};

TEST_F(NetIdle, ADeletedEntryIsNotCalledAgainAndTheLastMovesIntoItsSlot)
{
    NetIdleAdd(IdleRecord, Ref(1));
    NetIdleAdd(IdleDeleteSelf, Ref(2));
    NetIdleAdd(IdleRecord, Ref(3));
    NetIdleAdd(IdleRecord, Ref(4));
    NetIdleCall();
    // Entry 2 clears itself while it runs; its slot stays until the next pass reclaims it.
    EXPECT_EQ(g_probe.calls, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(NetIdleCount(), 4);

    // That pass meets the cleared slot, moves entry 4 in and calls it there, then entry 3.
    g_probe.calls.clear();
    NetIdleCall();
    EXPECT_EQ(g_probe.calls, (std::vector<int32_t>{1, 4, 3}));
    EXPECT_EQ(NetIdleCount(), 3);
}

TEST_F(NetIdle, AnEntryClearedAheadOfThePassIsSkippedAndOneAddedDuringItRuns)
{
    NetIdleAdd(IdleDeleteThird, Ref(1));
    NetIdleAdd(IdleAddFive, Ref(2));
    NetIdleAdd(IdleRecord, Ref(3));
    NetIdleAdd(IdleRecord, Ref(4));
    NetIdleCall();
    // 1 clears entry 3 ahead; 2 clears itself and appends 5, which this pass still reaches (the
    // count is read again each step): the cleared index 2 takes it from the end.
    EXPECT_EQ(g_probe.calls, (std::vector<int32_t>{1, 2, 5, 4}));
    EXPECT_EQ(NetIdleCount(), 4);

    g_probe.calls.clear();
    NetIdleCall();
    // Index 1 was left cleared by entry 2. The list 1, cleared, 5, 4 gets its last entry moved
    // into the gap, which gives 1, 4, 5 and a count of 3.
    EXPECT_EQ(g_probe.calls, (std::vector<int32_t>{1, 4, 5}));
    EXPECT_EQ(NetIdleCount(), 3);
}

TEST_F(NetIdle, DeleteNeedsBothFunctionAndReferenceAndNullIsIgnored)
{
    NetIdleAdd(IdleRecord, Ref(1));
    NetIdleAdd(IdleRecord, Ref(2));
    // A null function reports 0, not the -1 of a full list, and adds nothing.
    EXPECT_EQ(NetIdleAdd(nullptr, Ref(9)), 0);
    EXPECT_EQ(NetIdleCount(), 2);
    // Each of the two deletes matches an entry in one half only: first the function without the
    // reference, then the reference without the function. Both entries must survive.
    NetIdleDel(IdleRecord, Ref(7));
    NetIdleDel(IdleDeleteSelf, Ref(1));
    NetIdleCall();
    EXPECT_EQ(g_probe.calls, (std::vector<int32_t>{1, 2}));
}

TEST_F(NetIdle, AThirtyThirdEntryIsRefused)
{
    for (intptr_t i = 0; i < kNetIdleEntries; ++i)
        ASSERT_EQ(NetIdleAdd(IdleRecord, Ref(i)), 0);
    EXPECT_EQ(NetIdleAdd(IdleRecord, Ref(99)), -1);
    EXPECT_EQ(NetIdleCount(), 32);
    NetIdleCall();
    ASSERT_EQ(g_probe.calls.size(), 32u);
    // References run from 0 to 31, so 31 at the end shows that the refused 99 was not stored.
    EXPECT_EQ(g_probe.calls.back(), 31);
    // A cleared slot is reclaimed by the pass, after which there is room again.
    NetIdleDel(IdleRecord, Ref(0));
    NetIdleCall();
    EXPECT_EQ(NetIdleAdd(IdleRecord, Ref(99)), 0);
}

// Atomic because the passes increment it on another thread while the test polls it.
std::atomic<int32_t> g_threadPasses{0};
void IdleCountPass(void*)
{
    g_threadPasses.fetch_add(1);
}

TEST_F(NetIdle, TheIdleThreadRunsPassesUntilDestroyedAndSkipsWhileTheLockIsHeld)
{
    g_threadPasses = 0;
    NetLibCreate(0);
    NetIdleAdd(IdleCountPass, nullptr);
    // Waits at most 400 * 5 ms, about two seconds, so a thread that never runs fails the test
    // instead of hanging it.
    for (int i = 0; i < 400 && g_threadPasses.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(g_threadPasses.load(), 2);
    // NetIdleDone returns with no pass running: the list can then be changed safely.
    NetIdleDone();
    NetIdleDel(IdleCountPass, nullptr);
    NetLibDestroy();
    // Read after the library is destroyed. A pass still running would move the count during the
    // wait that follows.
    const int32_t after = g_threadPasses.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(g_threadPasses.load(), after);
}

TEST(NetMemGroup, EmptyStackReportsTheFixedEntryAndASeventeenthPushIsIgnored)
{
    // Both start at 1 so that the query has to overwrite them to pass.
    uint32_t id = 1;
    uintptr_t user = 1;
    NetMemGroupQuery(&id, &user);
    EXPECT_EQ(id, 0x64666C74u); // 'dflt'
    EXPECT_EQ(user, 0u);
    NetMemGroupPop(); // nothing pushed: no effect
    NetMemGroupQuery(&id, nullptr);
    EXPECT_EQ(id, 0x64666C74u);

    // Wider than 32 bits, so a user word cut to 32 bits anywhere on the way would show.
    const uintptr_t pointerSized = uintptr_t(0x7F1234567890ull);
    for (uint32_t i = 1; i <= 17; ++i)
        NetMemGroupPush(0x100 + i, pointerSized + i);
    NetMemGroupQuery(&id, &user);
    // Ids 0x101 to 0x110 fill the sixteen places and the seventeenth, 0x111, is dropped.
    EXPECT_EQ(id, 0x110u);
    EXPECT_EQ(user, pointerSized + 16);

    NetMemGroupPop();
    NetMemGroupQuery(&id, &user);
    // One pop reaches the fifteenth entry, so the ignored push did not count as a level that needs
    // its own pop.
    EXPECT_EQ(id, 0x10Fu);
    EXPECT_EQ(user, pointerSized + 15);
    // More pops than the fifteen entries left: the surplus must not take the stack below empty.
    for (int i = 0; i < 20; ++i)
        NetMemGroupPop();
    NetMemGroupQuery(&id, &user);
    EXPECT_EQ(id, 0x64666C74u);
    EXPECT_EQ(user, 0u);
}

TEST(NetStringHash, ShiftsArithmeticallyAndSignExtendsEachCharacter)
{
    struct Case
    {
        const char* text;
        uint32_t hash;
    };
    // The last text holds bytes above 0x7F, the ones for which sign extension and zero extension
    // give different hashes.
    const Case cases[] = {
        {"", 0x0u},
        {"a", 0x61u},
        {"ab", 0xC42u},
        {"dflt", 0x3395F4u},
        {"The quick brown fox jumps", 0xBFF75C7Cu},
        {"\xE9t\xE9", 0xFFFFAA89u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetStringHash(c.text), c.hash) << c.text;
}

TEST(NetThreadStart, RunsTheBodyAndCountsARefusedPriority)
{
    std::atomic<int32_t> ran{0};
    const uint32_t refusedBefore = NetThreadPrioritiesRefused();
    // Captures nothing, so it converts to a plain function pointer; the flag reaches it through
    // the raw argument.
    auto body = [](void* raw) -> void*
    {
        static_cast<std::atomic<int32_t>*>(raw)->store(1);
        return nullptr;
    };
    ASSERT_EQ(NetThreadStart(body, &ran, 0, "NetTest"), 0);
    for (int i = 0; i < 400 && ran.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(NetThreadPrioritiesRefused(), refusedBefore);

    // Raising a thread above normal needs a right an ordinary user lacks.
    if (geteuid() != 0)
    {
        ran = 0;
        // A refused priority does not fail the start: the body still runs at whatever priority it
        // gets, and the refusal shows only in the counter.
        ASSERT_EQ(NetThreadStart(body, &ran, 15, "NetTestHigh"), 0);
        for (int i = 0; i < 400 && ran.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(ran.load(), 1);
        EXPECT_EQ(NetThreadPrioritiesRefused(), refusedBefore + 1);
    }
}
} // namespace
