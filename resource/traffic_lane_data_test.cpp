#include "resource/traffic_lane_data.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(TrafficLaneDataTest, ReciprocalsAreRefinedToFullPrecision)
{
    for (const float d : {4.0f, 3.0f, -7.5f, 0.001f, 12345.0f})
        EXPECT_FLOAT_EQ(TrafficReciprocal(d), 1.0f / d) << d;
}

TEST(TrafficLaneDataTest, EachSlotFillsItsOwnLane)
{
    TrafficLaneBounds b;
    b.Clear();
    EXPECT_EQ(b.inverseValueSpan.w, 0.0f);
    b.SetLane(1, {2, 9, 9, 9}, {6, 9, 9, 9}, {30, 0, 0, 0}, {10, 0, 0, 0});
    b.SetLane(3, {-1, 0, 0, 0}, {1, 0, 0, 0}, {5, 0, 0, 0}, {1, 0, 0, 0});
    EXPECT_FLOAT_EQ(b.startX.y, 2.0f);
    EXPECT_FLOAT_EQ(b.startValue.y, 10.0f);
    EXPECT_FLOAT_EQ(b.inverseLength.y, 0.25f);
    EXPECT_FLOAT_EQ(b.inverseValueSpan.y, 0.05f);
    EXPECT_FLOAT_EQ(b.startX.w, -1.0f);
    EXPECT_FLOAT_EQ(b.inverseLength.w, 0.5f);
    EXPECT_FLOAT_EQ(b.inverseValueSpan.w, 0.25f);
    // Slots 0 and 2 stay clear; a slot past 3 changes nothing.
    EXPECT_EQ(b.startX.x, 0.0f);
    EXPECT_EQ(b.inverseLength.z, 0.0f);
    const TrafficLaneBounds before = b;
    b.SetLane(4, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0});
    EXPECT_EQ(std::memcmp(&before, &b, sizeof b), 0);
}
} // namespace
