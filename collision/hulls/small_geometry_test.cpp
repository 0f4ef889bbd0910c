#include "collision/hulls/small_geometry.h"

#include "collision/hulls/kernel_result_test_support.h"
#include "collision/primitives/lane_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ko::collision
{
namespace small_geometry_test
{
struct SimplexCase
{
    const char* name;
    std::vector<Vector4> points;
    int32_t result;
    uint32_t indexes[4];
    uint32_t written;
};

TEST(PickInitialSimplex, CasesWithBAllZeroAndDirZ)
{
    std::vector<Vector4> cube;
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z)
                cube.push_back({float(x), float(y), float(z), 0});
    const SimplexCase cases[] = {
        {"tetrahedron", {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 4, {0, 1, 2, 3}, 4},
        {"collinear", {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 2, {0, 3, 0, 77}, 3},
        // Distances from the triangle's edge lines, not from its plane.
        {"coplanar",
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}},
         4,
         {0, 2, 1, 3},
         4},
        {"cube corners", cube, 4, {0, 7, 1, 2}, 4},
        {"one point", {{2, 3, 4, 0}}, 2, {0, 0, 0, 77}, 3},
        // Three distinct points and nothing off their edge lines: the fourth is the first point.
        {"triangle", {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}, 3, {0, 1, 2, 0}, 4},
    };
    for (const SimplexCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        const std::vector<Vector4> b(k.points.size(), Vector4{0, 0, 0, 0});
        uint32_t out[4] = {77, 77, 77, 77};
        EXPECT_EQ(PickInitialSimplex(k.points.data(), b.data(), uint32_t(k.points.size()), {0, 0, 1, 0}, out),
                  k.result);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], i < k.written ? k.indexes[i] : 77u) << "index " << i;
    }
    // b shifts the first search: the lowest of (a - b).dir.
    const Vector4 a[2] = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    const Vector4 b[2] = {{0, 0, 0, 0}, {0, 0, 1, 0}};
    uint32_t out[4] = {};
    PickInitialSimplex(a, b, 2, {0, 0, 1, 0}, out);
    EXPECT_EQ(out[0], 1u);
}

TEST(SmallGeometry, RimProjectionTripleProductPairAxisAndSwap)
{
    const Vector4 K{1, 2, 3, 0}, N{0, 0, 1, 0}, r{2, 2, 2, 2};
    Vector4 out;
    ProjectOntoRim(out, {3, 4, 7, 0}, K, N, r);
    EXPECT_TRUE(test::LanesWithin(out, 1 + 1.2f, 2 + 1.6f, 3, 0, 1e-3f));
    // Along N itself: K plus r times the tiny remainder, not a point on the rim.
    ProjectOntoRim(out, {0, 0, 5, 0}, K, N, r);
    EXPECT_TRUE(test::LanesEqual(out, 1, 2, 3, 0));
    ProjectOntoRim(out, {1e-16f, 0, 5, 0}, K, N, r);
    EXPECT_TRUE(test::LanesEqual(out, 1 + 2e-16f, 2, 3, 0));

    // (f x (p - o)).(q - o): x cross y along z.
    TripleProductSplat(out, {2, 0, 0, 0}, {1, 1, 4, 0}, {1, 0, 0, 0}, {0, 1, 0, 0});
    EXPECT_TRUE(test::LanesEqual(out, -4, -4, -4, -4));

    // Apart: the unit difference; coincident: the crossed tangent; tangent edge: N.
    ClosestPairAxis(out, {0, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 0}, N, {1, 0, 0, 0});
    EXPECT_TRUE(test::LanesWithin(out, 0, 0, 1, 0, 1e-3f));
    ClosestPairAxis(out, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, N, {1, 0, 0, 0});
    // ((R - K) x N) x e = ((1,0,0) x (0,0,1)) x (1,0,0) = (0,-1,0) x (1,0,0) = (0,0,1).
    EXPECT_TRUE(test::LanesWithin(out, 0, 0, 1, 0, 1e-3f));
    const Vector4 Nw{0, 0, 1, 5};
    ClosestPairAxis(out, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, Nw, {0, 1, 0, 0});
    EXPECT_TRUE(test::LanesEqual(out, 0, 0, 1, 5)) << "N with its fourth lane";

    Vector4 x{1, 2, 3, 4}, y{5, 6, 7, 8};
    EXPECT_EQ(&SwapVec4(x, y), &x);
    EXPECT_TRUE(test::LanesEqual(x, 5, 6, 7, 8));
    EXPECT_TRUE(test::LanesEqual(y, 1, 2, 3, 4));
}
} // namespace small_geometry_test
} // namespace ko::collision
