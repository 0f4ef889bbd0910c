#include "online/client/core/job_scheduler.h"

#include "online/client/core/hub_test_support.h"

#include <gtest/gtest.h>

namespace Fenra::Testing
{
class JobSchedulerTest : public ::testing::Test
{
protected:
    RecordingJob* job(const std::string& name) { return makeJob<RecordingJob>(name, &log); }
    uint32_t schedule(const std::string& name, uint32_t delay, void* associated = nullptr,
                      uint32_t requested = 0)
    {
        return scheduler.scheduleJob(nullptr, job(name), associated, delay, requested);
    }
    // The log without the "gone" lines.
    std::vector<std::string> ran() const
    {
        std::vector<std::string> out;
        for (const std::string& entry : log.entries)
            if (entry.size() < 5 || entry.compare(entry.size() - 5, 5, " gone") != 0)
                out.push_back(entry);
        return out;
    }

    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    ManualTick tick{1000};
    JobLog log;
    FenraJobScheduler scheduler;
};

TEST_F(JobSchedulerTest, IdsCountUpWrapToOneAndMarkTimedJobs)
{
    uint32_t written = 0;
    EXPECT_EQ(scheduler.scheduleJob(&written, job("a"), nullptr, 0, 0), 1u);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(schedule("b", 50), 2u | kTimedJobBit);
    EXPECT_EQ(schedule("c", 0, nullptr, 0x1234), 0x1234u) << "a requested id is taken";
    EXPECT_EQ(schedule("d", 0, nullptr, kTimedJobBit), 3u) << "the timed bit alone asks for a new id";
    EXPECT_EQ(schedule("e", 10, nullptr, 0x2222 | kTimedJobBit), 0x2222u | kTimedJobBit);
    scheduler.setNextJobId(kJobIdMask);
    EXPECT_EQ(scheduler.reserveJobId(nullptr), kJobIdMask);
    EXPECT_EQ(scheduler.reserveJobId(&written), 1u);
    EXPECT_EQ(written, 1u);
    // Look-ups ignore the timed bit.
    ASSERT_NE(scheduler.getJob(2), nullptr);
    EXPECT_EQ(scheduler.getJob(2), scheduler.getJob(2 | kTimedJobBit));
    EXPECT_EQ(scheduler.getJob(0), nullptr);
    EXPECT_EQ(scheduler.getJob(99), nullptr);
}

TEST_F(JobSchedulerTest, AJobDueAtTRunsOnTheFirstPassAtTPlusOne)
{
    struct Case
    {
        uint32_t start;
        uint32_t delay;
    };
    for (const Case& c :
         {Case{1000, 10}, Case{0xFFFFFFF0u, 0x20}, Case{0xFFFFFFFFu, 1}, Case{5, 0x7FFFFFF0u}})
    {
        log.entries.clear();
        tick.set(c.start);
        schedule("job", c.delay);
        const uint32_t due = c.start + c.delay;
        scheduler.idle(due - 1, 0);
        scheduler.idle(due, 0);
        EXPECT_TRUE(ran().empty()) << std::hex << c.start;
        scheduler.idle(due + 1, 0);
        EXPECT_EQ(ran(), (std::vector<std::string>{"job"})) << std::hex << c.start;
    }
}

TEST_F(JobSchedulerTest, TimedJobsRunByDueTimeAndEqualDueTimesKeepTheirOrder)
{
    schedule("late", 30);
    schedule("first", 10);
    schedule("second", 10);
    schedule("now", 0);
    schedule("middle", 20);
    scheduler.idle(1000 + 25, 0);
    EXPECT_EQ(ran(), (std::vector<std::string>{"now", "first", "second", "middle"}));
    scheduler.idle(1000 + 31, 0);
    EXPECT_EQ(ran().back(), "late");
}

TEST_F(JobSchedulerTest, DueTimesAcrossTheTickWrapKeepTheirOrder)
{
    // Scheduled just before the tick wraps: the job due after the wrap has the smaller number.
    tick.set(0xFFFFFF00u);
    schedule("after wrap", 0x200);
    schedule("before wrap", 0x10);
    scheduler.idle(0xFFFFFF11u, 0);
    EXPECT_EQ(ran(), (std::vector<std::string>{"before wrap"}));
    scheduler.idle(0x101, 0);
    EXPECT_EQ(ran(), (std::vector<std::string>{"before wrap", "after wrap"}));
}

TEST_F(JobSchedulerTest, JobsScheduledWhileJobsRunWaitForTheNextPass)
{
    RecordingJob* outer = job("outer");
    outer->onExecute = [&](RecordingJob&)
    {
        schedule("inner now", 0);
        schedule("inner timed", 5);
        EXPECT_TRUE(scheduler.isExecuting());
    };
    scheduler.scheduleJob(nullptr, outer, nullptr, 0, 0);
    scheduler.idle(1000, 0);
    EXPECT_EQ(ran(), (std::vector<std::string>{"outer"}));
    scheduler.idle(1000, 0);
    EXPECT_EQ(ran(), (std::vector<std::string>{"outer", "inner now"}));
    scheduler.idle(1000 + 6, 0);
    EXPECT_EQ(ran(), (std::vector<std::string>{"outer", "inner now", "inner timed"}));
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(JobSchedulerTest, ARunningJobIsFoundButLeftAlone)
{
    RecordingJob* self = job("self");
    bool found = false;
    self->onExecute = [&](RecordingJob& running)
    {
        found = scheduler.cancelJob(running.id, 0x80050000u);
        EXPECT_EQ(scheduler.getJob(running.id), &running);
        EXPECT_TRUE(scheduler.removeJob(running.id));
    };
    scheduler.scheduleJob(nullptr, self, nullptr, 0, 0);
    scheduler.idle(1000, 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"self", "self gone"}));
}

// A running job with the id is passed over by the single-job variants: the job they take is
// the next one with the id, a twin behind it or the one it scheduled again under its own id.
TEST_F(JobSchedulerTest, ASingleJobRemoveOrCancelPassesOverTheRunningJobWithTheId)
{
    RecordingJob* first = job("first");
    bool removed = false, cancelled = false, stillFound = false;
    first->onExecute = [&](RecordingJob& running)
    {
        schedule("again", 0, nullptr, 0x60);
        removed = scheduler.removeJob(0x60);
        cancelled = scheduler.cancelJob(0x60, 0x80050000u);
        EXPECT_EQ(scheduler.getJob(0x60), &running) << "only the running job is left";
        stillFound = scheduler.removeJob(0x60);
    };
    scheduler.scheduleJob(nullptr, first, nullptr, 0, 0x60);
    schedule("twin", 0, nullptr, 0x60);
    schedule("other", 0, nullptr, 0x50);
    scheduler.idle(1000, 0);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(stillFound);
    // The twin went without a cancel, the job scheduled again was cancelled, the other id ran.
    EXPECT_EQ(ran(), (std::vector<std::string>{"first", "again cancel 80050000", "other"}));
    scheduler.idle(1000, 0);
    EXPECT_EQ(ran().size(), 3u);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(JobSchedulerTest, CancelAndRemoveFindJobsInEveryListAndStopAtTheFirstWhenAskedForOne)
{
    const uint32_t timed = schedule("timed", 100);
    schedule("twin 1", 0, nullptr, 0x40);
    schedule("twin 2", 0, nullptr, 0x40);
    EXPECT_TRUE(scheduler.cancelJob(timed, 0x80050000u));
    EXPECT_TRUE(scheduler.cancelJob(0x40, 0x800E0000u));
    EXPECT_EQ(ran(), (std::vector<std::string>{"timed cancel 80050000", "twin 1 cancel 800E0000"}));
    EXPECT_TRUE(scheduler.removeJob(0x40));
    EXPECT_FALSE(scheduler.removeJob(0x40));
    EXPECT_FALSE(scheduler.cancelJob(0, 1));
    EXPECT_EQ(ran().size(), 2u) << "removing calls no cancel";
}

TEST_F(JobSchedulerTest, JobsGoByOwnerAndMessageId)
{
    int owner = 0, other = 0;
    auto owned = [&](const std::string& name, const void* token, uint32_t message)
    {
        RecordingJob* j = job(name);
        j->ownerToken = token;
        j->messageId = message;
        scheduler.scheduleJob(nullptr, j, nullptr, 100, 0);
    };
    owned("a1", &owner, 1);
    owned("a2", &owner, 2);
    owned("b1", &other, 1);
    owned("a2 again", &owner, 2);
    EXPECT_TRUE(scheduler.cancelJobs(&owner, 2, 7));
    EXPECT_EQ(ran(), (std::vector<std::string>{"a2 cancel 7", "a2 again cancel 7"}));
    EXPECT_FALSE(scheduler.removeJobs(&owner, 2));
    EXPECT_TRUE(scheduler.cancelJobs(&owner, 8));
    EXPECT_EQ(ran().back(), "a1 cancel 8");
    EXPECT_TRUE(scheduler.removeJobs(&other));
    EXPECT_EQ(ran().size(), 3u);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(JobSchedulerTest, CancellingForAProviderCallsEachOnceAndDropsItsCallbacks)
{
    int provider = 0, bystander = 0;
    RecordingJob* first = job("first");
    // The first cancel cancels the provider's other jobs and schedules a fresh one for it.
    first->onCancel = [&](RecordingJob&)
    {
        scheduler.cancelJobsForProvider(&provider, 0x80050000u);
        schedule("fresh", 0, &provider);
    };
    scheduler.scheduleJob(nullptr, first, &provider, 0, 0);
    schedule("timed", 50, &provider);
    schedule("other", 0, &bystander);
    schedule("ready", 0, &provider);
    struct Holder
    {
        void call() {}
    };
    scheduler.callbacks().add(Functor<>::bind<&Holder::call>(reinterpret_cast<Holder*>(&provider)));
    scheduler.callbacks().add(Functor<>::bind<&Holder::call>(reinterpret_cast<Holder*>(&bystander)));
    EXPECT_TRUE(scheduler.cancelJobsForProvider(&provider, 0x80050000u));
    EXPECT_EQ(ran(), (std::vector<std::string>{"first cancel 80050000", "ready cancel 80050000",
                                               "timed cancel 80050000"}));
    EXPECT_EQ(scheduler.callbacks().size(), 1u);
    scheduler.idle(1000, 0);
    EXPECT_EQ(ran().back(), "fresh") << "a job made during the sweep is not swept";
    EXPECT_TRUE(scheduler.removeJobsForProvider(&bystander) == false);
}

TEST_F(JobSchedulerTest, RemovingForAProviderTakesAllItsJobsWithoutCallingThem)
{
    int provider = 0, bystander = 0;
    schedule("ready", 0, &provider);
    schedule("timed", 40, &provider);
    schedule("other", 0, &bystander);
    struct Holder
    {
        void call() {}
    };
    scheduler.callbacks().add(Functor<>::bind<&Holder::call>(reinterpret_cast<Holder*>(&provider)));
    EXPECT_TRUE(scheduler.removeJobsForProvider(&provider));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"ready gone", "timed gone"}));
    EXPECT_EQ(scheduler.callbacks().size(), 0u);
    scheduler.idle(1000 + 50, 0);
    EXPECT_EQ(ran(), (std::vector<std::string>{"other"}));
}

TEST_F(JobSchedulerTest, DeferredCallsRunWithTheirArgumentAndDieWithTheScheduler)
{
    struct Receiver
    {
        uint32_t got = 0;
        int plain = 0;
        void take(uint32_t value) { got = value; }
        void poke() { ++plain; }
    } receiver;
    scheduler.scheduleDeferredCall(nullptr, Functor<uint32_t>::bind<&Receiver::take>(&receiver), &receiver, 0, 77u);
    scheduler.scheduleDeferredCall(nullptr, Functor<>::bind<&Receiver::poke>(&receiver), &receiver, 10);
    scheduler.idle(1000, 0);
    EXPECT_EQ(receiver.got, 77u);
    EXPECT_EQ(receiver.plain, 0);
    {
        FenraJobScheduler doomed;
        doomed.scheduleJob(nullptr, job("left"), nullptr, 5, 0);
    }
    EXPECT_EQ(log.entries, (std::vector<std::string>{"left gone"}));
    scheduler.idle(1011, 0);
    EXPECT_EQ(receiver.plain, 1);
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace Fenra::Testing
