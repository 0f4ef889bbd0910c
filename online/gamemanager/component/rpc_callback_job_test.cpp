#include "online/gamemanager/component/gamemanager_component.h"

#include "online/client/core/fake_service.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The job of a command without a reply message: its callback gets (error, job id) once, whatever
// ends the request, and its target is the job's associated object.
namespace Fenra::Testing
{
namespace
{
struct Counter
{
    virtual ~Counter() = default;
    int padding = 0;
};

// The callback's target has two bases; the member function belongs to the second, so the call
// goes to an object address other than the target's.
struct Outcomes
{
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    const void* seenThis = nullptr;
    void onDone(uint32_t error, uint32_t jobId)
    {
        seenThis = this;
        calls.emplace_back(error, jobId);
    }
};

struct Target final : Counter, Outcomes
{
};

std::vector<std::pair<uint32_t, uint32_t>> g_plainCalls;
void PlainDone(uint32_t error, uint32_t jobId)
{
    g_plainCalls.emplace_back(error, jobId);
}

class RpcCallbackJobTest : public ::testing::Test
{
protected:
    uint32_t Send(const RpcCallbackJob::Callback& callback)
    {
        auto* job = makeJob<RpcCallbackJob>(uint16_t(4), uint16_t(14), callback, nullptr, &service);
        uint32_t id = 0;
        service.sendRequest(&id, 4, 14, nullptr, job, 0, 10000);
        return id;
    }
    RpcCallbackJob::Callback Bound()
    {
        return RpcCallbackJob::Callback::bind<&Target::onDone>(&target);
    }

    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FakeService service;
    Target target;
};
} // namespace

TEST_F(RpcCallbackJobTest, EveryEndOfTheRequestReachesTheCallbackOnceWithItsJobId)
{
    const struct
    {
        const char* name;
        uint32_t failSend; // 0: the request is sent
        int ending;        // 0 reply, 1 time-out, 2 cancel
        uint32_t error;
    } cases[] = {
        {"reply", 0, 0, 0},
        {"time-out", 0, 1, 0x80040000u},
        {"lost connection", 0, 2, 0x80050000u},
        {"not connected", 0x80060000u, 1, 0x80060000u},
        {"not sent", 0x80020000u, 1, 0x80020000u},
    };
    for (const auto& c : cases)
    {
        target.calls.clear();
        if (c.failSend != 0)
            service.failNextSend(c.failSend);
        const uint32_t id = Send(Bound());
        ASSERT_NE(id, 0u) << c.name;
        auto* job = static_cast<RpcJob*>(service.getScheduler().getJob(id));
        ASSERT_NE(job, nullptr) << c.name;
        EXPECT_TRUE(job->isAssociatedWith(&target)) << "the target is the job's associated object";
        // A sent request's job holds the time-out until an outcome is known; one that could not be
        // sent holds the reason already.
        EXPECT_EQ(job->error, c.failSend != 0 ? c.failSend : 0x80040000u) << c.name;
        if (c.ending == 0)
        {
            ASSERT_TRUE(service.reply(id, nullptr));
        }
        else if (c.ending == 2)
        {
            ASSERT_TRUE(service.getScheduler().cancelJob(id, c.error));
        }
        service.idle(c.ending == 1 ? 10001 : 0);
        // Nothing more comes, however long the service runs.
        service.idle(30000);
        service.idle(30000);
        ASSERT_EQ(target.calls.size(), 1u) << c.name;
        EXPECT_EQ(target.calls[0].first, c.error) << c.name;
        EXPECT_EQ(target.calls[0].second, id) << c.name;
        EXPECT_EQ(target.seenThis, static_cast<const void*>(static_cast<Outcomes*>(&target)))
            << "the member function runs on the adjusted object";
        EXPECT_NE(target.seenThis, static_cast<const void*>(&target));
        EXPECT_EQ(service.getScheduler().getJob(id), nullptr) << c.name << ": the job is gone";
    }
    EXPECT_EQ(allocator.liveCount(), 0u) << "every job went back to its allocator";
}

TEST_F(RpcCallbackJobTest, APlainFunctionGetsTheSameAndAnEmptyCallbackDropsTheOutcome)
{
    g_plainCalls.clear();
    const uint32_t plain = Send(RpcCallbackJob::Callback(&PlainDone));
    ASSERT_TRUE(service.replyError(plain, 0x00020004u, nullptr));
    ASSERT_EQ(g_plainCalls.size(), 1u);
    EXPECT_EQ(g_plainCalls[0], std::make_pair(0x00020004u, plain));

    const uint32_t empty = Send(RpcCallbackJob::Callback());
    ASSERT_NE(empty, 0u);
    auto* job = static_cast<RpcJob*>(service.getScheduler().getJob(empty));
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(job->isAssociatedWith(&target)) << "an empty record gives no associated object";
    service.idle(10001);
    EXPECT_EQ(g_plainCalls.size(), 1u);
    EXPECT_EQ(service.getScheduler().getJob(empty), nullptr);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(RpcCallbackJobTest, AJobRemovedWithItsTargetDeliversNothing)
{
    const uint32_t id = Send(Bound());
    EXPECT_TRUE(service.getScheduler().removeJobsForProvider(&target));
    service.idle(20000);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(service.getScheduler().getJob(id), nullptr);
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace Fenra::Testing
