/*
 * Checks road positions, road axes and ground probes on small hand-built roads whose answers can
 * be worked out on paper. A position along a road is a segment index plus a fraction, read against
 * a table of distances. The probe and ray tests share one quad that climbs 2 m over 10 m. The
 * shared inputs are constant, so the tests can run in any order.
 */
#include "traffic/traffic_route_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace traffic_route_geometry_test
{
using KoMathVPU::Vector4;

// Five points with uneven segments: 10, 4, 6 and 10 metres, starting 3 m in.
constexpr float kLengths[] = {3.0f, 13.0f, 17.0f, 23.0f, 33.0f};

// The other fields are zero. The length is the distance table's last entry, 33, although the first
// point already lies at 3.
TrafficRoad FiveSegmentRoad()
{
    TrafficRoad road{};
    road.pointCount = 5;
    road.length = 33.0f;
    return road;
}

TEST(TrafficRoadAdvanceTest, MovesAlongUnevenSegmentsAndClampsAtBothEnds)
{
    // Advance spends the distance segment by segment. From 0.5, 10 m uses up 5 m of the first and
    // the 4 m of the second; the last 1 m is a sixth of the third, hence 2 + 1/6.
    const TrafficRoad road = FiveSegmentRoad();
    struct Case
    {
        const char* name;
        float t;
        float delta;
        float expected;
    } cases[] = {
        {"no move", 2.5f, 0.0f, 2.5f},
        {"within the segment", 0.25f, 5.0f, 0.75f},
        {"into the next segment", 0.5f, 6.0f, 1.25f},
        {"over a short segment", 0.5f, 10.0f, 2.0f + 1.0f / 6.0f},
        {"past the end", 1.5f, 100.0f, 3.999f},
        {"back within the segment", 3.5f, -2.0f, 3.3f},
        {"back over two segments", 2.5f, -8.0f, 0.9f},
        {"back past the start", 2.5f, -100.0f, 0.0f},
        {"near the next point", 0.0f, 9.996f, 0.999f},
        {"just past a point", 0.0f, 10.002f, 1.001f},
    };
    // Close to a point the fraction is held a thousandth off it: 9.996 m would be 0.9996 and gives
    // 0.999, and 2 mm into the 4 m segment would be 0.0005 and gives 0.001. The start itself is
    // exactly 0.
    for (const Case& c : cases)
        EXPECT_NEAR(TrafficRoad::Advance(road, c.t, c.delta, kLengths), c.expected, 1e-5f) << c.name;
    EXPECT_EQ(TrafficRoad::Advance(road, 2.5f, -100.0f, kLengths), 0.0f) << "exactly the start";
}

TEST(TrafficRoadAdvanceTest, DistanceAtReadsTheSegmentFraction)
{
    // The third segment runs from 17 to 23, so a quarter of it is 17 + 0.25 x 6 = 18.5. Distances
    // count from the table's first entry, not from 0.
    EXPECT_FLOAT_EQ(TrafficRoad::DistanceAt(2.25f, 2, kLengths), 18.5f);
    EXPECT_FLOAT_EQ(TrafficRoad::DistanceAt(0.0f, 0, kLengths), 3.0f);
}

TrafficRoadPoint Point(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return TrafficRoadPoint{{Vector4{x0, y0, z0, 1.0f}, Vector4{x1, y1, z1, 1.0f}}};
}

TEST(TrafficRoadAxesTest, CentreAndAxesBetweenTwoSkewedPoints)
{
    // The road rises along x; its lateral axis turns from +z towards -x between the points.
    const TrafficRoadPoint a = Point(0.0f, 1.0f, -2.0f, 0.0f, 1.0f, 2.0f);
    const TrafficRoadPoint b = Point(13.0f, 3.0f, 0.0f, 9.0f, 3.0f, 4.0f);
    Vector4 centre;
    Vector4 along;
    Vector4 lateral;
    // Only the fraction 0.25 of 7.25 counts, as the two points are passed directly.
    TrafficRoad::PointAxes(a, b, 7.25f, centre, along, lateral);
    // mA = (0, 1, 0), mB = (11, 3, 2).
    EXPECT_NEAR(centre.x, 2.75f, 1e-5f);
    EXPECT_NEAR(centre.y, 1.5f, 1e-5f);
    EXPECT_NEAR(centre.z, 0.5f, 1e-5f);
    const float n = std::sqrt(121.0f + 4.0f + 4.0f);
    EXPECT_NEAR(along.x, 11.0f / n, 1e-5f);
    EXPECT_NEAR(along.y, 2.0f / n, 1e-5f);
    EXPECT_NEAR(along.z, 2.0f / n, 1e-5f);
    // aA = (0, 0, 1), aB = (-1, 0, 1)/sqrt 2; a quarter of the way between, then unit.
    const float lx = -0.25f / std::sqrt(2.0f);
    const float lz = 0.75f + 0.25f / std::sqrt(2.0f);
    const float ln = std::sqrt(lx * lx + lz * lz);
    EXPECT_NEAR(lateral.x, lx / ln, 1e-5f);
    EXPECT_NEAR(lateral.y, 0.0f, 1e-6f);
    EXPECT_NEAR(lateral.z, lz / ln, 1e-5f);
    Vector4 axis;
    TrafficRoad::LateralAxis(b, axis);
    EXPECT_NEAR(axis.x, -1.0f / std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(axis.z, 1.0f / std::sqrt(2.0f), 1e-5f);
}

// A road quad sloping up along z: A at z 0 (height 1), B at z 10 (height 3), edges 4 m apart.
const TrafficRoadPoint kA = Point(0.0f, 1.0f, 0.0f, 4.0f, 1.0f, 0.0f);
const TrafficRoadPoint kB = Point(0.0f, 3.0f, 10.0f, 4.0f, 3.0f, 10.0f);

// The w values 7 and 9 are markers that show whether a cast keeps them.
TrafficGroundProbe::Sample Probe(float x, float y, float z)
{
    return TrafficGroundProbe::Sample{Vector4{x, y, z, 7.0f}, Vector4{0.0f, 1.0f, 0.0f, 9.0f}};
}

TEST(TrafficGroundProbeTest, SnapsOntoEitherTriangleAndTakesTheSlopedNormal)
{
    const float nz = -0.2f / std::sqrt(1.04f);
    const float ny = 1.0f / std::sqrt(1.04f);
    // (3, *, 2) lies in the first triangle (A1, B1, A0), (0.5, *, 8) in the second only, on
    // neither of the quad's other diagonal split.
    for (const float x : {0.5f, 3.0f})
    {
        const float z = x == 0.5f ? 8.0f : 2.0f;
        TrafficGroundProbe::Sample s = Probe(x, 5.0f, z);
        ASSERT_TRUE(TrafficGroundProbe::Track(s, kA, kB)) << x;
        // Cast straight down: the hit is at the quad's height there, not along the normal.
        EXPECT_NEAR(s.point.x, x, 1e-4f);
        EXPECT_NEAR(s.point.y, 1.0f + 0.2f * z, 1e-4f);
        EXPECT_NEAR(s.point.z, z, 1e-4f);
        EXPECT_EQ(s.point.w, 7.0f);
        EXPECT_NEAR(s.direction.x, 0.0f, 1e-6f);
        EXPECT_NEAR(s.direction.y, ny, 1e-5f);
        EXPECT_NEAR(s.direction.z, nz, 1e-5f);
        EXPECT_EQ(s.direction.w, 9.0f);
    }
}

TEST(TrafficGroundProbeTest, AHitWithinFiveMillimetresKeepsThePointButTakesTheNormal)
{
    // The quad is 1 + 0.2 x 5 = 2 high here, so the two probes start 4 mm and 6 mm above it.
    TrafficGroundProbe::Sample s = Probe(2.0f, 2.004f, 5.0f);
    ASSERT_TRUE(TrafficGroundProbe::Track(s, kA, kB));
    EXPECT_EQ(s.point.y, 2.004f);
    EXPECT_NEAR(s.direction.z, -0.2f / std::sqrt(1.04f), 1e-5f);
    TrafficGroundProbe::Sample moved = Probe(2.0f, 2.006f, 5.0f);
    ASSERT_TRUE(TrafficGroundProbe::Track(moved, kA, kB));
    EXPECT_NEAR(moved.point.y, 2.0f, 1e-4f);
}

TEST(TrafficGroundProbeTest, MissesOutsideTheQuadOrBeyondTenMetres)
{
    // The quad spans x 0 to 4 and z 0 to 10 and is 2 high at z 5, so 12.1 and -8.1 are 10.1 m away
    // and 11.9 is 9.9 m away.
    struct Case
    {
        const char* name;
        float x, y, z;
    } cases[] = {
        {"beside the quad", 4.5f, 5.0f, 5.0f},
        {"before the quad", 2.0f, 5.0f, -0.5f},
        {"more than 10 m above", 2.0f, 12.1f, 5.0f},
        {"more than 10 m below", 2.0f, -8.1f, 5.0f},
    };
    for (const Case& c : cases)
    {
        TrafficGroundProbe::Sample s = Probe(c.x, c.y, c.z);
        EXPECT_FALSE(TrafficGroundProbe::Track(s, kA, kB)) << c.name;
        EXPECT_EQ(s.point.y, c.y) << c.name;
        EXPECT_EQ(s.direction.y, 1.0f) << c.name;
    }
    TrafficGroundProbe::Sample within = Probe(2.0f, 11.9f, 5.0f);
    EXPECT_TRUE(TrafficGroundProbe::Track(within, kA, kB)) << "just within 10 m";
}

TEST(TrafficMathTest, RayTriangleIsOneSided)
{
    Vector4 hit{};
    Vector4 normal{};
    const Vector4 down{0.0f, -20.0f, 0.0f, 0.0f};
    const Vector4 origin{1.0f, 10.0f, 1.0f, 1.0f};
    // In this order (C - Q) x (C - P) is (0, 40, -8), facing up towards the ray's start; swapping
    // P and Q negates it.
    EXPECT_TRUE(TrafficMath::RayTriangle(kA.edges[1], kB.edges[1], kA.edges[0], origin, down, hit, normal));
    EXPECT_FALSE(TrafficMath::RayTriangle(kB.edges[1], kA.edges[1], kA.edges[0], origin, down, hit, normal))
        << "the same triangle wound the other way faces down";
}
} // namespace traffic_route_geometry_test
