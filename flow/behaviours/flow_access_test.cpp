// The small operations the flow's states lean on: the timer test and the host-or-offline
// question (the queues' own fullness is the message manager's, tested there).
#include <gtest/gtest.h>

#include "core/time/game_clock.h"
#include "flow/behaviours/fake_flow_game.h"
#include "flow/behaviours/flow_services.h"

// Pins down where a timer's signed count turns expired, then walks one fake network through
// offline, client and host. The second test's checks depend on their order, since each reads the
// state left by the last SetOnline call.
TEST(FlowAccess, MicrosecondTimerExpiresAtZeroAndBelow)
{
    struct Case
    {
        int64_t count;
        bool expired;
    };
    // The two large counts catch a test of the low 32 bits alone: 0x100000000 would read as 0 and
    // 0xFFFFFFFF as -1, both wrongly expired.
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

TEST(FlowAccess, HostOrOfflineAsksTheNetwork)
{
    EXPECT_TRUE(FlowServices::IsHostOrOffline()) << "no network module: offline";
    FakeNetwork network;
    EXPECT_TRUE(FlowServices::IsHostOrOffline());
    network.SetOnline(true, false);
    EXPECT_FALSE(FlowServices::IsHostOrOffline());
    network.SetOnline(true, true);
    EXPECT_TRUE(FlowServices::IsHostOrOffline());
    // Leading spaces are skipped and parsing stops at the first non-digit, so this reads as -12.
    network.SetGameAttribute("round", "  -12x");
    EXPECT_EQ(FlowServices::GetGameAttributeNumber("round"), -12);
    EXPECT_EQ(FlowServices::GetGameAttributeNumber("playlist"), 0);
    network.SetOnline(false);
    EXPECT_EQ(FlowServices::GetGameAttributeNumber("round"), 0) << "offline: 0";
}
