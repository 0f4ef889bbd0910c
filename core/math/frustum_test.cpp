#include "core/math/frustum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace frustum_test
{
using KoMathVPU::Vector4;

// A stored plane: outward normal n and offset d, outside when n.c - d > 0.
struct Plane
{
    float nx, ny, nz, d;
};

// Six slanted planes around (1, 2, 50), in the builder's arrangement: block A planes 2, 4, 3, 5,
// block B planes 1, 0, 1, 0.
struct Fixture
{
    Plane planes[6] = {
        {0.0f, 0.6f, -0.8f, -35.0f},  // 0 near: faces back toward the eye
        {0.0f, -0.28f, 0.96f, 60.0f}, // 1 far
        {-0.8f, 0.0f, -0.6f, -28.0f}, // 2 left
        {0.8f, 0.0f, -0.6f, -20.0f},  // 3 right
        {0.0f, -0.8f, -0.6f, -30.0f}, // 4 bottom
        {0.0f, 0.8f, -0.6f, -25.0f},  // 5 top
    };
    Vector4 soa[8];

    Fixture() { Fill(); }
    void Fill()
    {
        const int order[8] = {2, 4, 3, 5, 1, 0, 1, 0};
        for (int block = 0; block < 2; ++block)
            for (int lane = 0; lane < 4; ++lane)
            {
                const Plane& p = planes[order[block * 4 + lane]];
                (&soa[block * 4 + 0].x)[lane] = p.nx;
                (&soa[block * 4 + 1].x)[lane] = p.ny;
                (&soa[block * 4 + 2].x)[lane] = p.nz;
                (&soa[block * 4 + 3].x)[lane] = p.d;
            }
    }
    float Distance(int k, const Vector4& c) const
    {
        const Plane& p = planes[k];
        return p.nx * c.x + p.ny * c.y + p.nz * c.z - p.d;
    }
};

TEST(FrustumTestSphere, TheRecordIsEightVectors)
{
    EXPECT_EQ(sizeof(Vector4[Frustum::kVectors]), 128u);
}

TEST(FrustumTestSphere, AcceptsInsideOrStraddlingAndRejectsWhollyOutside)
{
    Fixture f;
    const Vector4 centre{1.0f, 2.0f, 50.0f, 0.0f};
    for (int k = 0; k < 6; ++k)
        ASSERT_LT(f.Distance(k, centre), 0.0f) << "the centre is inside plane " << k;
    struct Case
    {
        const char* what;
        Vector4 sphere;
        bool visible;
    };
    const float nan = std::nanf("");
    // Spheres pushed out through each plane: centre 3 beyond it along its normal.
    auto beyond = [&](int k, float by, float r)
    {
        const Plane& p = f.planes[k];
        const float t = by - f.Distance(k, centre);
        return Vector4{centre.x + p.nx * t, centre.y + p.ny * t, centre.z + p.nz * t, r};
    };
    const Case cases[] = {
        {"inside, radius 0", {1, 2, 50, 0}, true},
        {"inside, huge radius", {1, 2, 50, 1e6f}, true},
        {"beyond the left plane, radius 2", beyond(2, 3.0f, 2.0f), false},
        {"beyond the left plane, radius 4", beyond(2, 3.0f, 4.0f), true},
        {"beyond the bottom plane", beyond(4, 3.0f, 2.0f), false},
        {"beyond the right plane", beyond(3, 3.0f, 2.0f), false},
        {"beyond the top plane", beyond(5, 3.0f, 2.0f), false},
        {"beyond the far plane (a spare-lane plane)", beyond(1, 3.0f, 2.0f), false},
        {"beyond the near plane (a spare-lane plane)", beyond(0, 3.0f, 2.0f), false},
        {"beyond the near plane, straddling", beyond(0, 3.0f, 3.5f), true},
        {"NaN radius never rejects", beyond(2, 3.0f, nan), true},
        {"NaN centre never rejects", {nan, nan, nan, 1.0f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frustum::TestSphere(f.soa, c.sphere), c.visible) << c.what;
}

// Axis planes with exact arithmetic: the comparison is strict, and a negative radius asks for the
// centre to be at least |r| inside.
TEST(FrustumTestSphere, TouchingFromOutsideIsKeptAndANegativeRadiusShrinks)
{
    Fixture f;
    f.planes[3] = {1.0f, 0.0f, 0.0f, 10.0f};  // outside when x > 10
    f.planes[1] = {0.0f, 0.0f, 1.0f, 100.0f}; // outside when z > 100 (a spare lane's plane)
    f.Fill();
    struct Case
    {
        Vector4 sphere;
        bool visible;
    };
    const Case cases[] = {
        {{12.0f, 2.0f, 50.0f, 2.0f}, true},  {{12.0f, 2.0f, 50.0f, 1.999f}, false},
        {{9.5f, 2.0f, 50.0f, -1.0f}, false}, {{9.5f, 2.0f, 50.0f, -0.25f}, true},
        {{1.0f, 2.0f, 103.0f, 3.0f}, true},  {{1.0f, 2.0f, 103.0f, 2.5f}, false},
        {{1.0f, 2.0f, 99.0f, -1.5f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frustum::TestSphere(f.soa, c.sphere), c.visible)
            << c.sphere.x << " " << c.sphere.z << " r " << c.sphere.w;
}

TEST(FrustumTestSphere, ANaNPlaneLaneRejectsNothing)
{
    Fixture f;
    f.planes[2] = {std::nanf(""), 0.0f, 0.0f, 0.0f};
    f.Fill();
    EXPECT_TRUE(Frustum::TestSphere(f.soa, Vector4{-500.0f, 2.0f, 50.0f, 0.0f}))
        << "only the NaN plane faces it";
    EXPECT_FALSE(Frustum::TestSphere(f.soa, Vector4{500.0f, 2.0f, 50.0f, 0.0f}));
}

TEST(FrustumFourPlanes, APointIsInsideWhileNoLaneExceedsItsMargin)
{
    // Lane k of t is p.x * row0[k] + p.y * row1[k] + p.z * row2[k] - row3[k].
    Vector4 planes[4] = {};
    planes[0] = {1.0f, -1.0f, 0.0f, 0.0f};
    planes[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    planes[2] = {0.0f, 0.0f, 0.0f, 2.0f};
    planes[3] = {1.0f, 1.0f, 1.0f, 1.0f};
    const Vector4 limits = {2.0f, 0.0f, 3.0f, 5.0f};
    const struct
    {
        Vector4 point;
        bool inside;
    } cases[] = {
        {{3.0f, 4.0f, 3.0f, 1.0f}, true},   // t = (2, -4, 3, 5): every lane at or below its limit
        {{3.1f, 0.0f, 0.0f, 1.0f}, false},  // lane 0 2.1 > 2
        {{-2.0f, 0.0f, 0.0f, 1.0f}, false}, // lane 1 1 > 0
        {{0.0f, 4.5f, 0.0f, 1.0f}, false},  // lane 2 3.5 > 3
        {{0.0f, 0.0f, 3.5f, 1.0f}, false},  // lane 3 6 > 5
    };
    for (const auto& c : cases)
        EXPECT_EQ(Frustum::TestSphereFourPlanes(planes, c.point, limits), c.inside)
            << c.point.x << c.point.y << c.point.z;
}
} // namespace frustum_test
