#include "tools/world_data/race_loop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace race_loop_test
{
// The loop's pieces end where the district's roads put them: each piece's first point, its way
// and its distance along the loop, the loop's length, and the point after it the start again.
TEST(RaceLoop, ThePiecesMeetWhereTheDistrictPutsThem)
{
    EXPECT_NEAR(WorldData::LoopLength(), 2160.1218f, 1e-2f);
    const struct
    {
        uint32_t piece;
        float x, z, dx, dz, distance;
    } want[] = {{0, 12, 30, 0, -1, 0},           {1, 12, -400, 0, -1, 430},       {2, 62, -450, 1, 0, 508.5398f},
                {3, 370, -450, 1, 0, 816.5398f}, {4, 450, -370, 0, 1, 942.2035f}, {5, 450, 200, 0, 1, 1512.2035f},
                {6, 400, 250, -1, 0, 1590.7433f}, {7, 170, 250, -1, 0, 1820.7433f}, {8, 130, 210, 0, -1, 1883.5752f},
                {9, 130, 80, 0, -1, 2013.5752f},  {10, 100, 50, -1, 0, 2060.6991f}, {11, 32, 50, -1, 0, 2128.6991f}};
    for (const auto& w : want)
    {
        SCOPED_TRACE("piece " + std::to_string(w.piece));
        EXPECT_NEAR(WorldData::LoopPieceStart(w.piece), w.distance, 1e-2f);
        const WorldData::LoopPoint p = WorldData::LoopPointAt(w.distance + 1e-3f);
        EXPECT_EQ(p.piece, w.piece);
        EXPECT_NEAR(p.x, w.x, 1e-2f);
        EXPECT_NEAR(p.z, w.z, 1e-2f);
        EXPECT_NEAR(p.dx, w.dx, 1e-3f);
        EXPECT_NEAR(p.dz, w.dz, 1e-3f);
        EXPECT_EQ(WorldData::IsLoopBend(w.piece), w.piece % 2 == 1);
    }
    EXPECT_FALSE(WorldData::IsLoopBend(12));
    // Round past its end and back before its start.
    const WorldData::LoopPoint again = WorldData::LoopPointAt(WorldData::LoopLength() + 10.0f);
    EXPECT_NEAR(again.x, 12.0f, 1e-2f);
    EXPECT_NEAR(again.z, 20.0f, 1e-2f);
    const WorldData::LoopPoint before = WorldData::LoopPointAt(-10.0f);
    EXPECT_EQ(before.piece, 11u);
    // Half round the right-hand bend, 30 m about (100, 80): 45 degrees on from (130, 80).
    const WorldData::LoopPoint right = WorldData::LoopPointAt(2013.5752f + 23.5619f);
    EXPECT_NEAR(right.x, 100.0f + 30.0f * std::sqrt(0.5f), 1e-2f);
    EXPECT_NEAR(right.z, 80.0f - 30.0f * std::sqrt(0.5f), 1e-2f);
    EXPECT_NEAR(right.dx, -std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(right.dz, -std::sqrt(0.5f), 1e-3f);
}

// The points: each piece's ends among them, none further apart than asked, a closed loop's last
// the start again at the loop's length.
TEST(RaceLoop, PointsKeepTheirSpacingAndClose)
{
    const std::vector<WorldData::LoopPoint> points = WorldData::LoopPoints(20.0f, true);
    ASSERT_EQ(points.size(), 115u);
    for (size_t i = 1; i < points.size(); ++i)
    {
        EXPECT_LE(std::hypot(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z), 20.0001f) << i;
        EXPECT_GT(points[i].distance, points[i - 1].distance) << i;
    }
    EXPECT_NEAR(points.back().x, 12.0f, 1e-4f);
    EXPECT_NEAR(points.back().z, 30.0f, 1e-4f);
    EXPECT_NEAR(points.back().distance, WorldData::LoopLength(), 1e-3f);
    // The first straight's 430 m in 22 steps, then the first bend's start.
    EXPECT_NEAR(points[22].z, -400.0f, 1e-3f);
    EXPECT_NEAR(points[1].z, 30.0f - 430.0f / 22.0f, 1e-3f);
    EXPECT_EQ(WorldData::LoopPoints(10.0f, false).size(), 219u);
}
} // namespace race_loop_test
