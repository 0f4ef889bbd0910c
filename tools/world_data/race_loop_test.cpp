#include "tools/world_data/race_loop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace race_loop_test
{
// The loop's pieces end where the district's roads put them: each piece's first point, its way
// and its distance along the loop, the loop's length, and the point after it the start again.
TEST(RaceLoop, ThePiecesMeetWhereTheDistrictPutsThem)
{
    EXPECT_NEAR(WorldData::LoopLength(), 2185.5132f, 1e-2f);
    const struct
    {
        uint32_t piece;
        float x, z, dx, dz, distance;
    } want[] = {{0, 12, -50, 0, -1, 0},           {1, 12, -330, 0, -1, 280},       {2, 132, -450, 1, 0, 468.4956f},
                {3, 270, -450, 1, 0, 606.4956f},  {4, 470, -250, 0, 1, 920.6548f}, {5, 470, 230, 0, 1, 1400.6548f},
                {6, 350, 350, -1, 0, 1589.1504f}, {7, 342, 350, -1, 0, 1597.1504f}, {8, 232, 240, 0, -1, 1769.9380f},
                {9, 232, 170, 0, -1, 1839.9380f}, {10, 112, 50, -1, 0, 2028.4335f}};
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
        EXPECT_EQ(WorldData::IsLoopBend(w.piece), w.piece % 2 == 1 || w.piece == 10);
    }
    EXPECT_FALSE(WorldData::IsLoopBend(11));
    // It closes: the last bend's end is the start again, on the same way.
    const WorldData::LoopPoint end = WorldData::LoopPointAt(WorldData::LoopLength() - 1e-3f);
    EXPECT_NEAR(end.x, 12.0f, 1e-2f);
    EXPECT_NEAR(end.z, -50.0f, 1e-2f);
    EXPECT_NEAR(end.dx, 0.0f, 1e-3f);
    EXPECT_NEAR(end.dz, -1.0f, 1e-3f);
    // Round past its end and back before its start.
    const WorldData::LoopPoint again = WorldData::LoopPointAt(WorldData::LoopLength() + 10.0f);
    EXPECT_NEAR(again.x, 12.0f, 1e-2f);
    EXPECT_NEAR(again.z, -60.0f, 1e-2f);
    const WorldData::LoopPoint before = WorldData::LoopPointAt(-10.0f);
    EXPECT_EQ(before.piece, 10u);
    // Half round the right-hand bend, 120 m about (112, 170): 45 degrees on from (232, 170).
    const WorldData::LoopPoint right = WorldData::LoopPointAt(1839.9380f + 94.2478f);
    EXPECT_NEAR(right.x, 112.0f + 120.0f * std::sqrt(0.5f), 1e-2f);
    EXPECT_NEAR(right.z, 170.0f - 120.0f * std::sqrt(0.5f), 1e-2f);
    EXPECT_NEAR(right.dx, -std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(right.dz, -std::sqrt(0.5f), 1e-3f);
}

// Every bend's radius, read back from three points of it (the circle through them), and the way
// it turns: no bend tighter than 100 m, the one right-hand bend the S before the start.
TEST(RaceLoop, TheBendsHaveTheirRadii)
{
    const struct
    {
        uint32_t piece;
        float radius;
        bool left;
    } want[] = {{1, 120, true}, {3, 200, true}, {5, 120, true}, {7, 110, true}, {9, 120, false}, {10, 100, true}};
    for (const auto& w : want)
    {
        SCOPED_TRACE("piece " + std::to_string(w.piece));
        const float from = WorldData::LoopPieceStart(w.piece), to = WorldData::LoopPieceStart(w.piece + 1);
        const WorldData::LoopPoint a = WorldData::LoopPointAt(from + 1e-3f);
        const WorldData::LoopPoint b = WorldData::LoopPointAt(0.5f * (from + to));
        const WorldData::LoopPoint c = WorldData::LoopPointAt(to - 1e-3f);
        // The circle through three points: |ab| |bc| |ca| / (2 |ab x ac|).
        const float abx = b.x - a.x, abz = b.z - a.z, acx = c.x - a.x, acz = c.z - a.z;
        const float cross = abx * acz - abz * acx;
        const float r = std::hypot(abx, abz) * std::hypot(c.x - b.x, c.z - b.z) * std::hypot(acx, acz) /
                        (2.0f * std::fabs(cross));
        EXPECT_NEAR(r, w.radius, 0.05f);
        EXPECT_NEAR(to - from, w.radius * 1.5707963f, 0.01f) << "a quarter turn";
        // Seen from above with +y up, a turn from -z towards +x is a turn to the left.
        EXPECT_EQ(cross > 0.0f, w.left);
    }
}

// The points: each piece's ends among them, none further apart than asked, a closed loop's last
// the start again at the loop's length.
TEST(RaceLoop, PointsKeepTheirSpacingAndClose)
{
    const std::vector<WorldData::LoopPoint> points = WorldData::LoopPoints(20.0f, true);
    ASSERT_EQ(points.size(), 114u);
    for (size_t i = 1; i < points.size(); ++i)
    {
        EXPECT_LE(std::hypot(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z), 20.0001f) << i;
        EXPECT_GT(points[i].distance, points[i - 1].distance) << i;
    }
    EXPECT_NEAR(points.back().x, 12.0f, 1e-4f);
    EXPECT_NEAR(points.back().z, -50.0f, 1e-4f);
    EXPECT_NEAR(points.back().distance, WorldData::LoopLength(), 1e-3f);
    // The first straight's 280 m in 14 steps, then the first bend's start.
    EXPECT_NEAR(points[14].z, -330.0f, 1e-3f);
    EXPECT_NEAR(points[1].z, -50.0f - 20.0f, 1e-3f);
    EXPECT_EQ(WorldData::LoopPoints(10.0f, false).size(), 221u);
}
} // namespace race_loop_test
