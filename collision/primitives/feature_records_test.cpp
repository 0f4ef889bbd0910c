#include "collision/primitives/feature_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;


BoxFeatures UnitBox(float hx, float hy, float hz, Vector4 centre = {0, 0, 0, 0})
{
    BoxFeatures box;
    box.Build(centre, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(hx), Splat(hy), Splat(hz));
    return box;
}

TEST(FeatureRecords, BoxCornersAxesAndNormals)
{
    const BoxFeatures box = UnitBox(1, 2, 3);
    EXPECT_TRUE(LanesEqual(box.entries[0], -1, -2, -3, 0));
    EXPECT_TRUE(LanesEqual(box.entries[1], 1, -2, -3, 0));
    EXPECT_TRUE(LanesEqual(box.entries[5], 1, -2, 3, 0));
    EXPECT_TRUE(LanesEqual(box.entries[6], -1, 2, 3, 0));
    EXPECT_TRUE(LanesEqual(box.entries[7], 1, 2, 3, 0));
    EXPECT_TRUE(LanesEqual(box.entries[9], 0, 1, 0, 0));
    EXPECT_TRUE(LanesEqual(box.entries[13], 0, 0, -1, 0));
    EXPECT_TRUE(LanesNear(box.entries[14], 1, 0, 0, 0));
    EXPECT_TRUE(LanesNear(box.entries[15], 0, 1, 0, 0));
    EXPECT_TRUE(LanesNear(box.entries[16], 0, 0, 1, 0));
    EXPECT_TRUE(LanesNear(box.entries[18], 0, -1, 0, 0));

    // A turned box with axes of length 2: the edge entries keep the length, the normals do not.
    BoxFeatures turned;
    const Vector4 ax = {2 * kRootHalf, 2 * kRootHalf, 0, 0}, ay = {-2 * kRootHalf, 2 * kRootHalf, 0, 0},
                  az = {0, 0, 2, 0};
    turned.Build({10, 20, 30, 0}, ax, ay, az, Splat(1), Splat(0.5f), Splat(0.25f));
    EXPECT_TRUE(LanesEqual(turned.entries[8], ax.x, ax.y, 0, 0));
    EXPECT_TRUE(LanesEqual(turned.entries[11], -ax.x, -ax.y, 0, 0));
    EXPECT_TRUE(LanesEqual(turned.entries[12], -ay.x, -ay.y, 0, 0));
    EXPECT_TRUE(LanesNear(turned.entries[14], kRootHalf, kRootHalf, 0, 0, 8));
    EXPECT_TRUE(LanesNear(turned.entries[16], 0, 0, 1, 0));
    EXPECT_TRUE(LanesNear(turned.entries[19], 0, 0, -1, 0));
    // Corner 7 = centre + ax + ay/2 + az/4.
    EXPECT_NEAR(turned.entries[7].x, 10 + 2 * kRootHalf - kRootHalf, 1e-5);
    EXPECT_NEAR(turned.entries[7].y, 20 + 2 * kRootHalf + kRootHalf, 1e-5);
    EXPECT_NEAR(turned.entries[7].z, 30.5f, 1e-5);

    Vector4 out;
    box.GetCorner(out, 13); // 13 AND 7
    EXPECT_TRUE(LanesEqual(out, 1, -2, 3, 0));
    box.GetFeatureVertex(out, 6);
    EXPECT_TRUE(LanesEqual(out, -1, 2, 3, 0));
}

TEST(FeatureRecords, BoxEdgeLookups)
{
    const BoxFeatures box = UnitBox(1, 2, 3);
    Vector4 a, b;
    box.GetEdgeDirection(a, 8); // 0 -> 1
    EXPECT_TRUE(LanesEqual(a, 1, 0, 0, 0));
    box.GetEdgeDirection(a, 1); // 1 -> 0
    EXPECT_TRUE(LanesEqual(a, -1, 0, 0, 0));
    box.GetEdgeDirection(a, 6 | 2 << 3); // 6 -> 2 along -z
    EXPECT_TRUE(LanesEqual(a, 0, 0, -1, 0));
    box.GetEdgeDirection(a, 16); // 0 -> 2 along +y
    EXPECT_TRUE(LanesEqual(a, 0, 1, 0, 0));

    box.GetEdgeSideDirections(8, a, b);
    EXPECT_TRUE(LanesEqual(a, 0, 1, 0, 0));
    EXPECT_TRUE(LanesEqual(b, 0, 0, 1, 0));
    box.GetEdgeSideDirections(62, a, b); // 6 -> 7: y and z set
    EXPECT_TRUE(LanesEqual(a, 0, -1, 0, 0));
    EXPECT_TRUE(LanesEqual(b, 0, 0, -1, 0));
    box.GetEdgeSideDirections(25, a, b); // 1 -> 3, a y edge: z then x
    EXPECT_TRUE(LanesEqual(a, 0, 0, 1, 0));
    EXPECT_TRUE(LanesEqual(b, -1, 0, 0, 0));
    box.GetEdgeSideDirections(59, a, b); // 3 -> 7, a z edge: x then y
    EXPECT_TRUE(LanesEqual(a, -1, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(b, 0, -1, 0, 0));
    box.GetEdgeSideDirections(3 | 3 << 3, a, b); // not an edge: x twice
    EXPECT_TRUE(LanesEqual(a, -1, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(b, -1, 0, 0, 0));

    box.GetEdgeEnds(41, a, b); // 1 -> 5
    EXPECT_TRUE(LanesEqual(a, 1, -2, -3, 0));
    EXPECT_TRUE(LanesEqual(b, 1, -2, 3, 0));
}

TEST(FeatureRecords, SegmentAndTriangleEntries)
{
    SegmentFeatures segment;
    EXPECT_EQ(&segment.SetFromEndPoints({1, 2, 3, 0}, {1, 5, 7, 0}), &segment);
    EXPECT_TRUE(LanesNear(segment.entries[2], 0, 0.6f, 0.8f, 0));
    EXPECT_TRUE(LanesNear(segment.entries[3], 0, -0.6f, -0.8f, 0));
    Vector4 from, to;
    segment.GetEdgeEnds(1, from, to);
    EXPECT_TRUE(LanesEqual(from, 1, 5, 7, 0));
    EXPECT_TRUE(LanesEqual(to, 1, 2, 3, 0));
    segment.GetDirection(from, 1);
    EXPECT_TRUE(LanesNear(from, 0, -0.6f, -0.8f, 0));
    // No guard for a point-like segment.
    segment.SetFromEndPoints({1, 1, 1, 0}, {1, 1, 1, 0});
    EXPECT_FALSE(std::isfinite(segment.entries[2].x));

    // Counter-clockwise seen from +z.
    TriangleFeatures triangle;
    triangle.Build({0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0});
    EXPECT_TRUE(LanesNear(triangle.entries[6], 0, 0, 1, 0));
    EXPECT_TRUE(LanesNear(triangle.entries[3], 0, -1, 0, 0)); // unit(A - C)
    EXPECT_TRUE(LanesNear(triangle.entries[4], 1, 0, 0, 0));  // unit(B - A)
    EXPECT_TRUE(LanesNear(triangle.entries[5], -kRootHalf, kRootHalf, 0, 0));
    triangle.GetEdgeEnds(0, from, to);
    EXPECT_TRUE(LanesEqual(from, 0, 2, 0, 0)); // C
    EXPECT_TRUE(LanesEqual(to, 0, 0, 0, 0));   // A
    triangle.GetEdgeEnds(2, from, to);
    EXPECT_TRUE(LanesEqual(from, 2, 0, 0, 0)); // B
    EXPECT_TRUE(LanesEqual(to, 0, 2, 0, 0));   // C
    Vector4 a, b;
    triangle.GetNextEdgeDirection(2, a, b); // the edge leaving C is edge 0
    EXPECT_EQ(std::memcmp(&a, &triangle.entries[3], 16), 0);
    EXPECT_EQ(std::memcmp(&b, &triangle.entries[3], 16), 0);
    triangle.GetEdgeDirection(a, 1);
    EXPECT_EQ(std::memcmp(&a, &triangle.entries[4], 16), 0);
    // Clockwise: the normal flips.
    triangle.Build({0, 0, 0, 0}, {0, 2, 0, 0}, {2, 0, 0, 0});
    EXPECT_TRUE(LanesNear(triangle.entries[6], 0, 0, -1, 0));
    EXPECT_EQ(NextModThree(0), 1u);
    EXPECT_EQ(NextModThree(1), 2u);
    EXPECT_EQ(NextModThree(2), 0u);

    const PointFeatures point = {{4, 5, 6, 7}};
    point.GetFeatureVertex(a, 99);
    EXPECT_TRUE(LanesEqual(a, 4, 5, 6, 7));
    point.GetDirection(a, 3);
    EXPECT_TRUE(LanesEqual(a, 0, 0, 0, 0));
}

TEST(FeatureSupport, ValuesAndVertexIndexes)
{
    Vector4 value;
    const PointFeatures point = {{1, 2, 3, 0}};
    point.GetSupportValue({1, 1, 1, 0}, value);
    EXPECT_TRUE(LanesEqual(value, 6, 6, 6, 6));

    SegmentFeatures segment;
    segment.SetFromEndPoints({0, 0, 0, 0}, {2, 0, 0, 0});
    uint32_t low = 9, high = 9;
    segment.GetSupportValue({1, 0, 0, 0}, value);
    EXPECT_TRUE(LanesEqual(value, 2, 2, 2, 2));
    segment.GetSupportValue({-1, 0, 0, 0}, value);
    EXPECT_TRUE(LanesEqual(value, 0, 0, 0, 0));
    segment.GetExtremeVertices({1, 0, 0, 0}, low, high);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 0u);
    segment.GetExtremeVertices({0, 1, 0, 0}, low, high); // a tie goes to 0
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 1u);

    TriangleFeatures triangle;
    triangle.Build({0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0});
    // Ties: the support vertex goes to the lower index (A before B, B before C); the least
    // vertex to B when A >= B, so a three-way tie gives 1.
    const Vector4 ds[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {-1, -1, 0, 0}, {0, 0, 1, 0}};
    const float values[] = {2, 2, 0, 0};
    const uint32_t lows[] = {0, 1, 1, 1};
    const uint32_t highs[] = {1, 2, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        triangle.GetSupportValue(ds[i], value);
        EXPECT_TRUE(LanesEqual(value, values[i], values[i], values[i], values[i])) << i;
        triangle.GetExtremeVertices(ds[i], low, high);
        EXPECT_EQ(low, lows[i]) << i;
        EXPECT_EQ(high, highs[i]) << i;
        high = 77; // not the answer left by the call before
        triangle.GetSupportVertex(ds[i], high);
        EXPECT_EQ(high, highs[i]) << i;
    }

    const BoxFeatures box = UnitBox(1, 2, 3, {10, 0, 0, 0});
    box.GetSupportCorner({1, -1, 0, 0}, high);
    EXPECT_EQ(high, 1u);
    box.GetExtremeCorners({-1, 1, 1, 0}, low, high);
    EXPECT_EQ(high, 6u);
    EXPECT_EQ(low, 1u);
    box.GetExtremeCorners({0, 0, 0, 0}, low, high);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 7u);
    // Corner 3 = (11, 2, -3) along (1, 1, 0): 13; an exact zero stays on the - side.
    box.GetSupportValue({1, 1, 0, 0}, value);
    EXPECT_TRUE(LanesEqual(value, 13, 13, 13, 13));
    box.GetSupportValue({0, 0, -2, 0}, value);
    EXPECT_TRUE(LanesEqual(value, 6, 6, 6, 6));
}

TEST(FeatureSupport, RefinementToEdgesAndFaces)
{
    for (float lane : {kSupportFeatureTolerance.x, kSupportFeatureTolerance.y, kSupportFeatureTolerance.z,
                       kSupportFeatureTolerance.w})
        EXPECT_EQ(lane, 0.0005f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&kSupportFeatureTolerance) % 16, 0u);
    EXPECT_EQ(kFeatureKindEdge, 1u);
    EXPECT_EQ(kFeatureKindFace, 2u);

    const BoxFeatures box = UnitBox(1, 2, 3);
    struct Case
    {
        Vector4 d;
        uint32_t corner, kind, c1, c2;
    };
    const Case cases[] = {
        {{0, 0, 1, 0}, 4, 2, 5, 6},       // across z: c^1, c^2
        {{1, 0, 0, 0}, 1, 2, 3, 5},       // across x: c^2, c^4
        {{0, -1, 0, 0}, 0, 2, 4, 1},      // across y: c^4, c^1
        {{1, 1, 0, 0}, 3, 1, 7, 7},       // the z edge: corner 1 = c^4, corner 2 kept
        {{0, 1, 1, 0}, 6, 1, 7, 7},       // the x edge
        {{1, 0, 1, 0}, 5, 1, 7, 7},       // the y edge: 5^2
        {{0, 0, 0, 0}, 2, 2, 3, 0},       // zero length: every axis, the face across z
        {{1, 1, 1, 0}, 7, 0, 7, 7},       // a corner stays a corner
        {{0.0004f, 0, 1, 0}, 4, 2, 5, 6}, // within 0.0005
        {{0.0005f, 0, 1, 0}, 4, 1, 6, 7}, // x at the tolerance is out (strict): y alone, an edge
    };
    for (const Case& c : cases)
    {
        BoxCornerSet set = {c.corner | 7u << 3 | 7u << 6 | 0xA00u};
        uint32_t kind = 0;
        box.RefineSupportFeature(c.d, set, kind);
        EXPECT_EQ(kind, c.kind) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_EQ(set.GetCorner0(), c.corner);
        EXPECT_EQ(set.GetCorner1(), c.c1) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_EQ(set.GetCorner2(), c.c2) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_EQ(set.word & ~0x1FFu, 0xA00u);
    }

    TriangleFeatures triangle;
    triangle.Build({0, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0});
    uint32_t index = 0, kind = 0;
    triangle.RefineSupportFeature({0, 0, 1, 0}, index, kind);
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(index, 0u);
    // Edge 0 (C to A, along -y) ends at A; x is perpendicular to it only.
    kind = 0;
    triangle.RefineSupportFeature({1, 0, 0, 0}, index, kind);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(index, 0u);
    // Along y only edge 1 (leaving A) is perpendicular: the index moves to it.
    kind = 0;
    triangle.RefineSupportFeature({0, 1, 0, 0}, index, kind);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(index, 1u);
    kind = 0;
    index = 2;
    triangle.RefineSupportFeature({1, 2, 0.5f, 0}, index, kind);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(index, 2u);

    SegmentFeatures segment;
    segment.SetFromEndPoints({0, 0, 0, 0}, {0, 0, 4, 0});
    kind = 0;
    segment.RefineSupportFeature({1, 0, 0.0004f, 0}, 1, kind);
    EXPECT_EQ(kind, 1u);
    kind = 0;
    segment.RefineSupportFeature({1, 0, 0.0005f, 0}, 1, kind);
    EXPECT_EQ(kind, 0u);

    Vector4 mask;
    segment.EndAdmitsDirection(mask, {}, 0, {0, 0, -1e-5f, 0});
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    segment.EndAdmitsDirection(mask, {}, 0, {0, 5, -0.9e-5f, 0});
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    segment.EndAdmitsDirection(mask, {}, 1, {0, 0, 1, 0});
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
}
} // namespace
