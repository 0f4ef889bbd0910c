#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collision/narrowphase/box_triangle_clip.h"
#include "collision/narrowphase/narrowphase_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

struct BtPair
{
    Vector4 onTriangle, onBox;
};

// The valid slots in order, for a box of half extents 1 at the origin, radii 0, τ = 0.999, ε = 1e-4.
std::vector<BtPair> BtClip(const Vector4& t0, const Vector4& t1, const Vector4& t2,
                           const Vector4& n = {0, 0, 1, 0})
{
    BoxTriangleClipSlots slots;
    ClipBoxTriangleFeatures(slots, n, t0, t1, t2, 0, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                            1, 1, 1, 0, 0.999f, 1e-4f);
    std::vector<BtPair> pairs;
    for (int j = 0; j < BoxTriangleClipSlots::kSlots; ++j)
    {
        const uint32_t m = Bits(slots.mask[j].x);
        EXPECT_TRUE(m == 0u || m == 0xFFFFFFFFu);
        if (m != 0)
            pairs.push_back({slots.onTriangle[j], slots.onBox[j]});
    }
    EXPECT_EQ(Bits(slots.mask[0].x), 0xFFFFFFFFu);
    return pairs;
}

::testing::AssertionResult BtNear(const Vector4& v, float x, float y, float z)
{
    const float tol = 1e-5f;
    if (std::fabs(v.x - x) <= tol && std::fabs(v.y - y) <= tol && std::fabs(v.z - z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << v.x << ", " << v.y << ", " << v.z << ") against (" << x << ", " << y << ", " << z << ")";
}

TEST(BoxTriangleFeatureClip, ATriangleInsideTheFaceKeepsItsVertices)
{
    const auto pairs = BtClip({-0.5f, -0.5f, 1.5f, 0}, {0.5f, -0.5f, 1.5f, 0}, {-0.5f, 0.5f, 1.5f, 0});
    ASSERT_EQ(pairs.size(), 3u);
    // From the vertex least beyond the first axis (all tie: the third), around the triangle.
    const float xy[3][2] = {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(BtNear(pairs[i].onTriangle, xy[i][0], xy[i][1], 1.5f)) << i;
        EXPECT_TRUE(BtNear(pairs[i].onBox, xy[i][0], xy[i][1], 1)) << i;
    }
}

TEST(BoxTriangleFeatureClip, ClippedPolygonsInBoundaryOrder)
{
    struct Case
    {
        const char* what;
        Vector4 t0, t1, t2;
        std::vector<Vector4> box;
    };
    const Case cases[] = {
        {"over a corner of the face",
         {-0.5f, -0.5f, 1.5f, 0},
         {3, -0.5f, 1.5f, 0},
         {-0.5f, 3, 1.5f, 0},
         {{-0.5f, -0.5f, 1, 0}, {1, -0.5f, 1, 0}, {1, 1, 1, 0}, {-0.5f, 1, 1, 0}}},
        {"covering the face",
         {-5, -5, 1.5f, 0},
         {10, -5, 1.5f, 0},
         {-5, 10, 1.5f, 0},
         {{-1, 1, 1, 0}, {-1, -1, 1, 0}, {1, -1, 1, 0}, {1, 1, 1, 0}}},
        {"across one side",
         {0, -0.5f, 1.5f, 0},
         {3, -0.5f, 1.5f, 0},
         {0, 0.5f, 1.5f, 0},
         {{1, 1.0f / 6, 1, 0}, {0, 0.5f, 1, 0}, {0, -0.5f, 1, 0}, {1, -0.5f, 1, 0}}},
        {"beside the face: the nearest vertex with the face corner",
         {3, 3, 1.5f, 0},
         {5, 3, 1.5f, 0},
         {3, 5, 1.5f, 0},
         {{1, 1, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        const auto pairs = BtClip(c.t0, c.t1, c.t2);
        ASSERT_EQ(pairs.size(), c.box.size()) << c.what;
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            EXPECT_TRUE(BtNear(pairs[i].onBox, c.box[i].x, c.box[i].y, c.box[i].z)) << c.what << " " << i;
            if (std::string(c.what).rfind("beside", 0) == 0)
                EXPECT_TRUE(BtNear(pairs[i].onTriangle, 3, 3, 1.5f));
            else // each triangle point straight above its box point
                EXPECT_TRUE(BtNear(pairs[i].onTriangle, c.box[i].x, c.box[i].y, 1.5f)) << c.what << " " << i;
        }
    }
}

TEST(BoxTriangleFeatureClip, ALowestEdgeGivesItsEnds)
{
    // The third vertex raised well above the rest: the feature is the edge T0–T1.
    const auto pairs = BtClip({-0.5f, -0.5f, 1.5f, 0}, {0.5f, -0.5f, 1.5f, 0}, {-0.5f, 0.5f, 2.5f, 0});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(BtNear(pairs[0].onTriangle, -0.5f, -0.5f, 1.5f));
    EXPECT_TRUE(BtNear(pairs[1].onTriangle, 0.5f, -0.5f, 1.5f));
    EXPECT_TRUE(BtNear(pairs[1].onBox, 0.5f, -0.5f, 1));
}

TEST(BoxTriangleFeatureClip, AnEdgeAlongTheBoundaryIsNotCut)
{
    // The lowest edge runs from just inside x = 1 to just outside it, nearly along it: its outside
    // end stands in for the cut and is clamped onto the boundary.
    const auto pairs = BtClip({0.99f, -0.5f, 1.5f, 0}, {1.01f, 0.5f, 1.5f, 0}, {0, 0, 3, 0});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(BtNear(pairs[0].onBox, 0.99f, -0.5f, 1));
    EXPECT_TRUE(BtNear(pairs[1].onBox, 1, 0.5f, 1));
    EXPECT_TRUE(BtNear(pairs[1].onTriangle, 1.01f, 0.5f, 1.5f));
}

TEST(BoxTriangleFeatureClip, ATiltedNormalMeetsABoxEdge)
{
    // n at 45° between x and z: the box shows its edge x = 1, z = 1; a triangle edge along it gives
    // its two ends over that edge.
    const float c = 0.70710678f;
    const auto pairs =
        BtClip({1.5f, -0.5f, 1.5f, 0}, {1.5f, 0.5f, 1.5f, 0}, {2.5f, 0, 2.5f, 0}, {c, 0, c, 0});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(BtNear(pairs[0].onBox, 1, -0.5f, 1));
    EXPECT_TRUE(BtNear(pairs[1].onBox, 1, 0.5f, 1));
    EXPECT_TRUE(BtNear(pairs[0].onTriangle, 1.5f, -0.5f, 1.5f));
}

TEST(BoxTriangleFeatureClip, RadiiMoveBothPointsAlongTheNormal)
{
    BoxTriangleClipSlots slots;
    ClipBoxTriangleFeatures(slots, {0, 0, 1, 0}, {3, 3, 1.5f, 0}, {5, 3, 1.5f, 0}, {3, 5, 1.5f, 0}, 0.25f,
                            {10, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 1, 1, 1, 0.125f, 0.999f,
                            1e-4f);
    // The box moved to x = 10: the triangle lies wholly beyond its −x side, and the pass keeps the
    // vertex least beyond it, (5, 3), paired with the clamped corner (9, 1, 1).
    EXPECT_TRUE(BtNear(slots.onBox[0], 9, 1, 1.125f));
    EXPECT_TRUE(BtNear(slots.onTriangle[0], 5, 3, 1.25f));
}

TEST(BoxTriangleFeatureClip, TheAddressFormFillsTheSameSlots)
{
    Vector4 o[21];
    BoxTriangleFeatureClip(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12],
                           o[13], o[14], o[15], o[16], o[17], o[18], o[19], o[20], {0, 0, 1, 0},
                           {-0.5f, -0.5f, 1.5f, 0}, {3, -0.5f, 1.5f, 0}, {-0.5f, 3, 1.5f, 0}, Splat(0),
                           {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1),
                           Splat(1), Splat(0), Splat(0.999f), Splat(1e-4f));
    BoxTriangleClipSlots slots;
    ClipBoxTriangleFeatures(slots, {0, 0, 1, 0}, {-0.5f, -0.5f, 1.5f, 0}, {3, -0.5f, 1.5f, 0},
                            {-0.5f, 3, 1.5f, 0}, 0, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 1,
                            1, 1, 0, 0.999f, 1e-4f);
    for (int j = 0; j < 7; ++j)
    {
        EXPECT_TRUE(BytesEqualVector(o[3 * j], slots.mask[j]));
        EXPECT_TRUE(BytesEqualVector(o[3 * j + 1], slots.onTriangle[j]));
        EXPECT_TRUE(BytesEqualVector(o[3 * j + 2], slots.onBox[j]));
    }
}
} // namespace
