#include <gtest/gtest.h>

#include "collision/narrowphase/contact_writer.h"
#include "collision/narrowphase/triangle_normal_lanes.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

const Vector4 kTnV0 = Point3(0, 0, 0), kTnV1 = Point3(1, 0, 0), kTnV2 = Point3(0, 1, 0);

Vector4 TnMaskOf(bool x, bool y, bool z, bool w)
{
    Vector4 m;
    const Vector4 on = MaskTrue(m);
    const Vector4 off{0.0f, 0.0f, 0.0f, 0.0f};
    return Vector4{x ? on.x : off.x, y ? on.y : off.y, z ? on.z : off.z, w ? on.w : off.w};
}

TEST(TriangleNormalRegionMasks, ConeCornerAndEdgeOfTheUnitTriangle)
{
    // Triangle (0,0,0), (1,0,0), (0,1,0): edges a = (1,0,0), b = (−1,1,0), c = (0,−1,0), F2 = 1.
    const Vector4 L{1.0f, 2.0f, 1.0f, 1.0f};
    struct Case
    {
        const char* name;
        Vector4 n;
        bool k, w[4], e[4];
    } cases[] = {
        {"from the front", Point3(0, 0, -1), true, {}, {}},
        {"beyond corner 0", Point3(0.70710678f, 0.70710678f, 0), false, {true, false, false, false}, {}},
        {"across edge 0", Point3(0, 1, 0), false, {}, {true, false, false, false}},
        // Lane w repeats edge 0's lengths, so with na < 0 its own edge term e3 holds.
        {"across edge 1", Point3(-0.70710678f, -0.70710678f, 0), false, {}, {false, true, false, true}},
    };
    for (const Case& k : cases)
    {
        const float na = k.n.x, nb = -k.n.x + k.n.y, nc = -k.n.y, s = k.n.z;
        Vector4 K, E, W;
        TriangleNormalRegionMasks(Vector4{na, nb, nc, na}, Splat(s), L, Splat(1.0f), Splat(0.999f),
                                  Splat(0.044710178f), K, E, W);
        EXPECT_TRUE(MaskIs(K, k.k, k.k, k.k, k.k)) << k.name;
        EXPECT_TRUE(MaskIs(W, k.w[0], k.w[1], k.w[2], k.w[3])) << k.name;
        EXPECT_TRUE(MaskIs(E, k.e[0], k.e[1], k.e[2], k.e[3])) << k.name;
    }

    // The cone test is lane by lane: n 10° off the face axis, cos² ≈ 0.9698.
    Vector4 K, E, W;
    TriangleNormalRegionMasks(Splat(0.0f), Splat(-0.98480775f), L, Splat(1.0f),
                              Vector4{0.999f, 0.9f, 0.999f, 0.5f}, Splat(0.044710178f), K, E, W);
    EXPECT_TRUE(MaskIs(K, false, true, false, true));
}

TEST(TriangleEdgeSideMasks, DotProductsOfTheEdgePairs)
{
    struct Case
    {
        const char* name;
        Vector4 a, b, c, d, e;
        bool want[4];
    } cases[] = {
        // b·a = 32, c·b = 8, c·a = 5; lane by lane products would give (T, T, F, T).
        {"dot products",
         Point3(1, 2, 3),
         Point3(4, 5, 6),
         Point3(-1, 0, 2),
         Vector4{31, 7, 6, 11},
         Vector4{1, 1, 1, 2},
         {false, false, true, true}},
        // The crossing tests of the unit triangle for n = (0, 1, 0): e = (na, nb, nc, na), d = (La, Lb, Lc,
        // La).
        {"crossing edge 0",
         Point3(1, 0, 0),
         Point3(-1, 1, 0),
         Point3(0, -1, 0),
         Vector4{1, 2, 1, 1},
         Vector4{0, 1, -1, 0},
         {true, false, false, false}},
    };
    for (const Case& k : cases)
    {
        Vector4 out;
        TriangleEdgeSideMasks(out, k.a, k.b, k.c, k.d, k.e);
        EXPECT_TRUE(MaskIs(out, k.want[0], k.want[1], k.want[2], k.want[3])) << k.name;
    }
}

TEST(TriangleNormalFilterLanes, AllSwitchesSetIsTheTriangleFilterInEveryLane)
{
    const Vector4 triangles[][3] = {
        {kTnV0, kTnV1, kTnV2},
        {Point3(-1, 0, -1), Point3(1, 0, -1), Point3(0, 0, 1)},
        {Point3(0.2f, 0.1f, 0), Point3(3, -0.5f, 0.4f), Point3(1, 2, -0.3f)},
    };
    const Vector4 normals[] = {
        Point3(0, 0, -1),
        Point3(0, 0, 1),
        Point3(0.70710678f, 0.70710678f, 0),
        Point3(0, 1, 0),
        Point3(0, -1, 0),
        Point3(0, 0.5f, -0.8660254f),
        Point3(0, 0.8660254f, -0.5f),
        Point3(-0.3f, -0.3f, -0.9055385f),
        Point3(0.0436f, 0, -0.99905f),
        Point3(0.6f, 0, 0.8f),
        Point3(-0.8f, 0.6f, 0),
        Point3(0.48f, -0.6f, 0.64f),
        // The slanted triangle's own face normal and its reverse: inside the face cone only when
        // every component of the face normal is right.
        Point3(-0.09759f, 0.19518f, 0.9759001f),
        Point3(0.09759f, -0.19518f, -0.9759001f),
    };
    const Vector4 limits[] = {Vector4{1, 1, 1, 1}, Vector4{-1, -1, -1, -1}, Vector4{0.5f, 0.2f, -0.3f, 0.5f}};
    const Vector4 all = TnMaskOf(true, true, true, true);
    int rejected = 0, accepted = 0;
    for (const auto& t : triangles)
        for (const Vector4& n : normals)
            for (const Vector4& e : limits)
            {
                Vector4 out;
                TriangleNormalFilterLanes(out, n, Splat(0.999f), Splat(0.044710178f), t[0], t[1], t[2], e,
                                          all, all, all);
                const bool want = TriangleRejectsNormal(n, t[0], t[1], t[2], e);
                EXPECT_TRUE(MaskIs(out, want, want, want, want))
                    << n.x << " " << n.y << " " << n.z << " " << e.z;
                (want ? rejected : accepted) += 1;
            }
    EXPECT_GT(rejected, 10);
    EXPECT_GT(accepted, 10);
}

TEST(TriangleNormalFilterLanes, SwitchesTurnRejectionsOnPerLaneOrPerCorner)
{
    const Vector4 none = TnMaskOf(false, false, false, false), all = TnMaskOf(true, true, true, true);
    const Vector4 T = Splat(0.999f), delta = Splat(0.044710178f), e{1, 1, 1, 1}, anyLean{-1, -1, -1, -1};
    const Vector4 behind = Point3(0.01f, 0.02f, 0.9997499f), corner0 = Point3(0.70710678f, 0.70710678f, 0);
    const Vector4 front60 = Point3(0, 0.8660254f, -0.5f), back60 = Point3(0, 0.8660254f, 0.5f),
                  half = Splat(0.5f);
    struct Case
    {
        const char* name;
        Vector4 n, limits, m1, m2, m3;
        bool want[4];
    } cases[] = {
        {"behind, no switch", behind, e, none, none, none, {}},
        {"behind, M3 in x and y",
         behind,
         e,
         none,
         none,
         TnMaskOf(true, true, false, false),
         {true, true, false, false}},
        {"corner 0, M2 set", corner0, anyLean, all, all, all, {true, true, true, true}},
        {"corner 0, M2 clear", corner0, anyLean, all, none, all, {}},
        {"corner 0, M2 only at corner 1", corner0, anyLean, all, TnMaskOf(false, true, true, true), all, {}},
        // Across edge 0, 60° from the face axis, limit 0.5 (H·e·|e| = 0.25, S = ∓0.25): M1 tests
        // −S·L, else M3 tests −H, else the test is S·L.
        {"edge 0 front, M1", front60, half, all, none, none, {}},
        {"edge 0 front, M3 only", front60, half, none, none, all, {true, true, true, true}},
        {"edge 0 front, no switch", front60, half, none, none, none, {true, true, true, true}},
        {"edge 0 behind, M1", back60, half, all, none, none, {true, true, true, true}},
        {"edge 0 behind, no switch", back60, half, none, none, none, {}},
    };
    for (const Case& k : cases)
    {
        Vector4 out;
        TriangleNormalFilterLanes(out, k.n, T, delta, kTnV0, kTnV1, kTnV2, k.limits, k.m1, k.m2, k.m3);
        EXPECT_TRUE(MaskIs(out, k.want[0], k.want[1], k.want[2], k.want[3])) << k.name;
    }
}
} // namespace
