/*
 * Schedules callbacks on a scheduler through scheduleRegisteredCallback and runs its idle passes
 * by hand, checking what was delivered after each step. The listener writes a call down as one
 * line of text, so a single comparison covers the values, their order and the number of calls. The
 * size of the scheduler's callback registry is checked beside it, because a waiting job holds one
 * entry there that must go when the job runs, is cancelled or is removed. The address of the
 * scene's owner is the provider by which the cancel and remove calls find their jobs.
 */
#include "online/client/core/registered_callback_job.h"

#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

// Results delivered on a later scheduler pass: what the callback hears, and what cancelling or
// removing the job, or the callback, does to it.
namespace Fenra::Testing
{
namespace
{
// Bound by address: the callback reads number at delivery, so the object must live until the pass
// that runs the job.
struct FakeGame
{
    int number;
};

class DeferredListener
{
public:
    void two(uint32_t error, FakeGame* game) { calls.push_back(text(error) + " game " + std::to_string(game->number)); }
    void wide(uint32_t error, uint32_t player, uint64_t id)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "%08" PRIx32 " player %08" PRIx32 " id %016" PRIx64, error, player, id);
        calls.push_back(line);
    }
    void four(uint32_t error, uint32_t first, FakeGame* game, uint32_t last)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "%08" PRIx32 " %08" PRIx32 " game %d %08" PRIx32, error, first,
                      game->number, last);
        calls.push_back(line);
    }

    std::vector<std::string> calls;

private:
    // Eight hex digits, filled with zeros: 0x00FD0004 becomes "00fd0004".
    static std::string text(uint32_t error)
    {
        char line[16];
        std::snprintf(line, sizeof(line), "%08" PRIx32, error);
        return line;
    }
};

class DeferredScene
{
public:
    // Members are built in this order and destroyed in reverse, so the allocator and the memory
    // groups on it outlast the scheduler.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FenraJobScheduler scheduler;
    DeferredListener listener;
    FakeGame game{7};
    int owner = 0;

    uint32_t scheduleWide(uint32_t error)
    {
        // The start value would show up in the comparison below if the function returned an id
        // without writing it.
        uint32_t jobId = 0xDEADu;
        // The digits of both values differ from place to place, so a swapped, shortened or shifted
        // value changes the recorded text.
        const uint32_t returned = scheduleRegisteredCallback(
            scheduler, &jobId, Functor<uint32_t, uint32_t, uint64_t>::bind<&DeferredListener::wide>(&listener), error,
            0xA1B2C3D4u, 0x8070605040302010ull, &owner, 0, 0);
        EXPECT_EQ(returned, jobId);
        return jobId;
    }
    void pass() { scheduler.idle(0, 0); }
};
} // namespace

TEST(RegisteredCallbackTest, ValuesArriveInOrderOnTheNextPassNeverInsideTheCall)
{
    DeferredScene scene;
    // Parked before the jobs, so it holds the registry's first id: a job that has run must leave it.
    const uint32_t parked = scene.scheduler.callbacks().add(
        Functor<uint32_t, FakeGame*>::bind<&DeferredListener::two>(&scene.listener));
    uint32_t firstId = 0;
    scheduleRegisteredCallback(scene.scheduler, &firstId,
                               Functor<uint32_t, FakeGame*>::bind<&DeferredListener::two>(&scene.listener),
                               0x00FD0004u, &scene.game, nullptr, 0, 0);
    const uint32_t secondId = scene.scheduleWide(0x40040000u);
    uint32_t thirdId = 0;
    // A pointer between two 32-bit values: an argument stored with the wrong size or place would
    // spoil the ones after it.
    scheduleRegisteredCallback(
        scene.scheduler, &thirdId,
        Functor<uint32_t, uint32_t, FakeGame*, uint32_t>::bind<&DeferredListener::four>(&scene.listener), 0u,
        0x11223344u, &scene.game, 0xFFFFFFFFu, &scene.owner, 0, 0);
    EXPECT_NE(firstId, 0u);
    EXPECT_NE(secondId, 0u);
    EXPECT_NE(thirdId, 0u);
    EXPECT_NE(firstId, secondId);
    EXPECT_TRUE(scene.listener.calls.empty());
    // The parked callback and one entry for each of the three jobs.
    EXPECT_EQ(scene.scheduler.callbacks().size(), 4u);

    scene.pass();
    const std::vector<std::string> expected = {
        "00fd0004 game 7",
        "40040000 player a1b2c3d4 id 8070605040302010",
        "00000000 11223344 game 7 ffffffff",
    };
    EXPECT_EQ(scene.listener.calls, expected);
    EXPECT_EQ(scene.scheduler.callbacks().size(), 1u);
    FunctorBase stillParked;
    EXPECT_TRUE(scene.scheduler.callbacks().fetch(parked, stillParked, false));
    EXPECT_EQ(scene.scheduler.getJob(secondId), nullptr);
    // A job that stayed in the scheduler after its run would call the listener a fourth time here.
    scene.pass();
    EXPECT_EQ(scene.listener.calls.size(), 3u) << "ran twice";
}

TEST(RegisteredCallbackTest, ARequestedJobIdIsTheOneGiven)
{
    DeferredScene scene;
    uint32_t reserved = 0;
    scene.scheduler.reserveJobId(&reserved);
    ASSERT_NE(reserved, 0u);
    uint32_t jobId = 0;
    // The reserved id is the last argument, where the other tests pass 0 to have one chosen.
    scheduleRegisteredCallback(scene.scheduler, &jobId,
                               Functor<uint32_t, FakeGame*>::bind<&DeferredListener::two>(&scene.listener),
                               0x00050004u, &scene.game, nullptr, 0, reserved);
    // Bits outside kJobIdMask are left out of the comparison, as they are not part of the number
    // asked for.
    EXPECT_EQ(jobId & kJobIdMask, reserved & kJobIdMask);
    scene.pass();
    EXPECT_EQ(scene.listener.calls, std::vector<std::string>{"00050004 game 7"});
}

TEST(RegisteredCallbackTest, CancellingDeliversTheCancellationOnceAndRemovingDeliversNothing)
{
    DeferredScene scene;
    const uint32_t cancelledId = scene.scheduleWide(0x00650004u);
    // The cancellation calls back before it returns: the given 0x80050000 takes the place of the
    // scheduled 0x00650004, while the player and the id arrive as bound.
    EXPECT_TRUE(scene.scheduler.cancelJobsForProvider(&scene.owner, 0x80050000u));
    EXPECT_EQ(scene.listener.calls,
              std::vector<std::string>{"80050000 player a1b2c3d4 id 8070605040302010"});
    EXPECT_EQ(scene.scheduler.callbacks().size(), 0u);
    EXPECT_EQ(scene.scheduler.getJob(cancelledId), nullptr);
    scene.pass();
    EXPECT_EQ(scene.listener.calls.size(), 1u);

    scene.listener.calls.clear();
    // The same job again, now removed: its registry entry goes as before, but the listener hears
    // nothing.
    scene.scheduleWide(0x00D00004u);
    EXPECT_EQ(scene.scheduler.callbacks().size(), 1u);
    EXPECT_TRUE(scene.scheduler.removeJobsForProvider(&scene.owner));
    EXPECT_EQ(scene.scheduler.callbacks().size(), 0u);
    scene.pass();
    EXPECT_TRUE(scene.listener.calls.empty());
}

TEST(RegisteredCallbackTest, ACallbackTakenOutOfTheRegistryMakesTheRunANoOp)
{
    DeferredScene scene;
    const uint32_t jobId = scene.scheduleWide(0x01920004u);
    // The template arguments are the values after the error. The cast is unchecked, so they must
    // match what scheduleWide binds.
    auto* job = static_cast<RegisteredCallbackJob<uint32_t, uint64_t>*>(scene.scheduler.getJob(jobId));
    ASSERT_NE(job, nullptr);
    // An unrelated callback registered meanwhile must survive the job.
    const uint32_t other = scene.scheduler.callbacks().add(
        Functor<uint32_t, FakeGame*>::bind<&DeferredListener::two>(&scene.listener));
    // Takes away the registry entry alone. The job stays scheduled and must find out on its run
    // that its id leads nowhere.
    scene.scheduler.callbacks().remove(job->getCallbackId());
    scene.pass();
    EXPECT_TRUE(scene.listener.calls.empty());
    EXPECT_EQ(scene.scheduler.getJob(jobId), nullptr);
    FunctorBase kept;
    EXPECT_TRUE(scene.scheduler.callbacks().fetch(other, kept, false));
    EXPECT_EQ(scene.scheduler.callbacks().size(), 1u);
}

TEST(RegisteredCallbackTest, AJobThatCannotBeMadeRegistersAndSchedulesNothing)
{
    DeferredScene scene;
    scene.allocator.refuse = true;
    // A start value other than 0, so the check below proves that the failed call wrote 0 itself.
    uint32_t jobId = 0xDEADu;
    EXPECT_EQ(scheduleRegisteredCallback(scene.scheduler, &jobId,
                                         Functor<uint32_t, FakeGame*>::bind<&DeferredListener::two>(&scene.listener),
                                         0x01FB0004u, &scene.game, nullptr, 0, 0),
              0u);
    // Allocation works again before the pass, so a silent listener cannot be put down to a refused
    // allocation.
    scene.allocator.refuse = false;
    EXPECT_EQ(jobId, 0u);
    EXPECT_EQ(scene.scheduler.callbacks().size(), 0u);
    scene.pass();
    EXPECT_TRUE(scene.listener.calls.empty());
}
} // namespace Fenra::Testing
