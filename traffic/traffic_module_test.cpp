#include "traffic/traffic_module.h"

#include <gtest/gtest.h>

#include <memory>

namespace traffic_module_test
{
template <class Command> void Post(ModuleCommandBuffer& inbox, const Command& command)
{
    ASSERT_NE(inbox.PostCopy(&command, sizeof command, false), nullptr);
}

ModuleCommandHeader Head(uint32_t id)
{
    ModuleCommandHeader h;
    h.id = id;
    return h;
}

TEST(TrafficModuleInbox, TheCommandsSetTheirStateInPostingOrder)
{
    auto traffic = std::make_unique<TrafficModule>();
    auto inbox = std::make_unique<TrafficInbox>();
    Post(*inbox, TrafficKillAtLocationCommand{Head(kTrafficEnableKillAtLocation), {1, 2, 3, 1}, 1, 1});
    Post(*inbox, TrafficKillLocationCommand{Head(kTrafficSetKillLocation), {4, 5, 6, 1}});
    TrafficClearInRadiusCommand clear{};
    clear.header = Head(kTrafficClearInRadius);
    clear.position = {7, 0, 8, 1};
    clear.radius = 120.0f;
    clear.time[0] = 5;
    clear.time[1] = 2;
    clear.flag = 1;
    Post(*inbox, clear);
    Post(*inbox, TrafficTwoValuesCommand{Head(kTrafficCommand3), 0.5f, 0.25f, 1});
    Post(*inbox, TrafficDensityCommand{Head(kTrafficSetDensity), 0.3f, 1});
    Post(*inbox, TrafficPlainCommand{Head(kTrafficStart)});
    Post(*inbox, TrafficHitVehicleCommand{Head(kTrafficSetHitVehicle), 8, 9});
    TrafficByteValueCommand value{};
    value.header = Head(kTrafficCommand15);
    value.flag = 1;
    value.value[0] = 1;
    value.value[1] = 0x80000000u;
    Post(*inbox, value);
    traffic->ProcessCommands(*inbox);
    const TrafficCommandState& s = traffic->commandState;
    EXPECT_EQ(inbox->GetCount(), 0);
    EXPECT_EQ(s.killLocation.x, 4.0f) << "command 1 moves the location";
    EXPECT_EQ(s.killEnabled, 1u) << "and leaves the flags";
    EXPECT_EQ(s.killFlag, 1u);
    EXPECT_EQ(s.clearPending, 1u);
    EXPECT_EQ(s.clearRadius, 120.0f);
    EXPECT_EQ(s.clearTime, 0x200000005ull);
    EXPECT_EQ(s.values[1], 0.25f);
    EXPECT_EQ(s.density, 0.3f);
    EXPECT_EQ(s.running, 1u);
    EXPECT_EQ(s.hitVehicle[1], 9u);
    EXPECT_EQ(s.lastValue, 0x8000000000000001ull);

    Post(*inbox, TrafficTwoValuesCommand{Head(kTrafficCommand3), 0.5f, 0.25f, 0});
    Post(*inbox, TrafficDensityCommand{Head(kTrafficSetDensity), 0.3f, 0});
    Post(*inbox, TrafficPlainCommand{Head(kTrafficStop)});
    Post(*inbox, TrafficPlainCommand{Head(kTrafficReset)});
    Post(*inbox, TrafficPlainCommand{Head(kTrafficCommand13)});
    TrafficRoadblockVehicleCommand roadblock{};
    roadblock.header = Head(kTrafficSpawnRoadblockVehicle);
    Post(*inbox, roadblock);
    Post(*inbox, TrafficPlacementCommand{Head(kTrafficCommand12), {}, 1, 2});
    TrafficWordPlacementCommand word{};
    word.header = Head(kTrafficCommand14);
    Post(*inbox, word);
    traffic->ProcessCommands(*inbox);
    EXPECT_EQ(s.roadblocksQueued, 1u);
    EXPECT_EQ(s.placementsQueued, 2u) << "12 and 14";
    EXPECT_EQ(s.values[0], -1.0f);
    EXPECT_EQ(s.values[1], -1.0f);
    EXPECT_EQ(s.density, 1.0f);
    EXPECT_EQ(s.running, 0u);
    EXPECT_EQ(s.resets, 1u);
    EXPECT_EQ(s.listRemovals, 1u);

    // A command shorter than its record is skipped.
    const ModuleCommandHeader shortDensity = Head(kTrafficSetDensity);
    Post(*inbox, shortDensity);
    traffic->ProcessCommands(*inbox);
    EXPECT_EQ(s.density, 1.0f);
}
} // namespace traffic_module_test
