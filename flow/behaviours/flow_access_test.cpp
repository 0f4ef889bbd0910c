// The small operations the flow's states lean on: the timer test, the queue test and the
// host-or-offline question.
#include <gtest/gtest.h>

#include "core/time/game_clock.h"
#include "flow/behaviours/fake_flow_game.h"
#include "flow/behaviours/flow_services.h"
#include "ui/managers/ui_message_queue.h"

TEST(FlowAccess, MicrosecondTimerExpiresAtZeroAndBelow)
{
    struct Case
    {
        int64_t count;
        bool expired;
    };
    const Case cases[] = {{1, false},
                          {0, true},
                          {-1, true},
                          {int64_t(0x100000000), false},
                          {int64_t(0xFFFFFFFF), false},
                          {INT64_MIN, true},
                          {INT64_MAX, false}};
    for (const Case& c : cases)
    {
        MicrosecondTimer t;
        t.count = c.count;
        EXPECT_EQ(t.IsExpired(), c.expired) << c.count;
    }
}

TEST(FlowAccess, AQueueIsFullWhenItsCountReachesItsCapacity)
{
    UIMessageQueue q("RoadRules");
    uint32_t handle = 0;
    for (uint32_t i = 0; i < q.GetCapacity(); ++i)
    {
        EXPECT_FALSE(q.IsFull()) << i;
        ASSERT_TRUE(q.PushMessage(handle, i, "RoadRules", nullptr, 0, 99, nullptr));
    }
    EXPECT_TRUE(q.IsFull());
    EXPECT_EQ(q.GetMessageCount(), q.GetCapacity());
    q.RemoveMessage(handle);
    EXPECT_FALSE(q.IsFull());
}

TEST(FlowAccess, HostOrOfflineAsksTheNetwork)
{
    EXPECT_TRUE(FlowServices::IsHostOrOffline()) << "no network module: offline";
    FakeNetwork network;
    EXPECT_TRUE(FlowServices::IsHostOrOffline());
    network.SetOnline(true, false);
    EXPECT_FALSE(FlowServices::IsHostOrOffline());
    network.SetOnline(true, true);
    EXPECT_TRUE(FlowServices::IsHostOrOffline());
    network.module.SetGameAttribute("round", "  -12x");
    EXPECT_EQ(FlowServices::GetGameAttributeNumber("round"), -12);
    EXPECT_EQ(FlowServices::GetGameAttributeNumber("playlist"), 0);
    network.SetOnline(false);
    EXPECT_EQ(FlowServices::GetGameAttributeNumber("round"), 0) << "offline: 0";
}
