/*
 * Drives one FenraJobScheduler by a hand-moved tick and reads back what its deferred calls
 * delivered. The bound methods append text to a LaterCalls object, so the order of the calls and
 * the exact argument values show up as strings. The same object's address serves as the owner when
 * a call is scheduled, which lets the end of the test remove one owner's calls and keep another's.
 */
#include "online/client/core/hub_test_support.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Calls run later by the scheduler: their arguments, their delay, their owner.
namespace Fenra::Testing
{
namespace
{
struct LaterCalls
{
    std::vector<std::string> heard;
    void none() { heard.push_back("none"); }
    void one(uintptr_t word) { heard.push_back("one " + std::to_string(word)); }
    void two(const char* text, uint8_t flag) { heard.push_back(std::string("two ") + text + " " + std::to_string(flag)); }
    void three(uintptr_t word, const std::vector<int>* list, int64_t value)
    {
        heard.push_back("three " + std::to_string(word) + " " + std::to_string(list->size()) + " " +
                        std::to_string(value));
    }
};
} // namespace

TEST(DeferredCalls, ZeroToThreeArgumentsArriveOnALaterPassAndTheOwnerTakesThemAlong)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    ManualTick tick(5000);
    FenraJobScheduler scheduler;
    LaterCalls calls;
    const std::vector<int> list = {4, 5, 6};
    // The highest and the lowest bit are both set: a word cut to 32 bits on its way would arrive
    // as 1 and fail the comparison.
    const uintptr_t wide = uintptr_t(0x8000000000000001ull);

    uint32_t noneId = 0;
    const uint32_t returned =
        scheduler.scheduleDeferredCall(&noneId, Functor<>::bind<&LaterCalls::none>(&calls), &calls, 0);
    EXPECT_EQ(returned, noneId);
    EXPECT_NE(noneId, 0u);
    scheduler.scheduleDeferredCall(nullptr, Functor<uintptr_t>::bind<&LaterCalls::one>(&calls), &calls, 0, wide);
    // The flag 200 does not fit a signed byte, where it would read as -56, so the text also shows
    // that the argument kept its type.
    const uint32_t twoId = scheduler.scheduleDeferredCall(
        nullptr, Functor<const char*, uint8_t>::bind<&LaterCalls::two>(&calls), &calls, 25, "persona", uint8_t(200));
    scheduler.scheduleDeferredCall(
        nullptr, Functor<uintptr_t, const std::vector<int>*, int64_t>::bind<&LaterCalls::three>(&calls), &calls, 0,
        uintptr_t(9), &list, int64_t(-7000000000));
    EXPECT_TRUE(calls.heard.empty()) << "never inside the call";
    EXPECT_NE(scheduler.getJob(twoId), nullptr);
    EXPECT_NE(twoId & kTimedJobBit, 0u);

    scheduler.idle(tick.now(), 0);
    EXPECT_EQ(calls.heard, (std::vector<std::string>{"none", "one " + std::to_string(wide), "three 9 3 -7000000000"}));
    // The call was scheduled at 5000 with a delay of 25. At 5025 it must still wait, and at 5026
    // it runs: the delay has to be exceeded, not just reached.
    tick.advance(25);
    scheduler.idle(tick.now(), 25);
    EXPECT_EQ(calls.heard.size(), 3u) << "due after its delay";
    tick.advance(1);
    scheduler.idle(tick.now(), 1);
    ASSERT_EQ(calls.heard.size(), 4u);
    EXPECT_EQ(calls.heard[3], "two persona 200");
    EXPECT_EQ(scheduler.getJob(twoId), nullptr);

    // Cancelling a deferred call does nothing; removing its owner's jobs discards it unrun.
    const uint32_t cancelled =
        scheduler.scheduleDeferredCall(nullptr, Functor<>::bind<&LaterCalls::none>(&calls), &calls, 0);
    EXPECT_TRUE(scheduler.cancelJob(cancelled, 0x80050000u));
    scheduler.scheduleDeferredCall(nullptr, Functor<uintptr_t>::bind<&LaterCalls::one>(&calls), &calls, 100,
                                   uintptr_t(1));
    LaterCalls other;
    // Same delay but another owner, so this call has to survive the removal and run in the last
    // pass.
    scheduler.scheduleDeferredCall(nullptr, Functor<>::bind<&LaterCalls::none>(&other), &other, 100);
    EXPECT_TRUE(scheduler.removeJobsForProvider(&calls));
    tick.advance(500);
    scheduler.idle(tick.now(), 500);
    EXPECT_EQ(calls.heard.size(), 4u);
    EXPECT_EQ(other.heard, (std::vector<std::string>{"none"}));
    // The scheduler is still alive here, so calls that ran, were cancelled or were removed must
    // all have given back their memory by now.
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace Fenra::Testing
