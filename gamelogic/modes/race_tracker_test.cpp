/*
 * Checks how the race tracker turns a distance into a proximity. One slot is fed a table of
 * distances at range 500. The same mode then loses its running state, its measuring flag and its
 * target in turn, with a proximity of 0 expected each time.
 */
#include "gamelogic/modes/race_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace race_tracker_test
{
TEST(GameModeRaceTracker, TargetProximityFallsFromOneAtTheTargetToZeroAtItsRange)
{
    GameMode mode;
    GameMode::TargetRecord target{500.0f};
    mode.runState = 4;
    mode.currentTarget = &target;
    mode.measuresDistance = 1;
    struct Case
    {
        float distance;
        float proximity;
    };
    // With range 500, -50 gives 1 + 0.1 = 1.1, cut to 1, and 600 gives -0.2, which its sign makes
    // 0. 3.4028235e38 equals kNoDistance and returns before the division.
    const Case cases[] = {{0.0f, 1.0f},   {250.0f, 0.5f}, {125.0f, 0.75f}, {500.0f, 0.0f},
                          {600.0f, 0.0f}, {-50.0f, 1.0f}, {3.4028235e38f, 0.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const Case& c : cases)
    {
        mode.distanceToTarget[3] = c.distance;
        EXPECT_FLOAT_EQ(mode.GetTargetProximity(3), c.proximity) << c.distance;
    }
    EXPECT_EQ(mode.GetTargetProximity(5), 0.0f) << "a competitor without a distance";
    EXPECT_EQ(mode.GetTargetProximity(8), 0.0f) << "outside the slots";
    EXPECT_EQ(mode.GetTargetProximity(-1), 0.0f);

    // While the race does not run, and without a target that applies (range 0).
    mode.distanceToTarget[3] = 100.0f;
    for (uint32_t state : {0u, 3u, 5u})
    {
        mode.runState = state;
        EXPECT_EQ(mode.GetTargetProximity(3), 0.0f) << state;
    }
    mode.runState = 4;
    mode.measuresDistance = 0;
    // 1 - 100 / 0 is negative infinity, whose sign bit gives 0.
    EXPECT_EQ(mode.GetTargetProximity(3), 0.0f) << "r = 0 with d > 0";
    mode.measuresDistance = 1;
    mode.currentTarget = nullptr;
    EXPECT_EQ(mode.GetTargetProximity(3), 0.0f);
    mode.distanceToTarget[3] = 0.0f;
    EXPECT_EQ(mode.GetTargetProximity(3), 0.0f) << "0 / 0 is no proximity";
}
} // namespace race_tracker_test
