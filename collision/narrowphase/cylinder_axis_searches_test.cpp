#include "collision/narrowphase/cylinder_axis_searches.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "collision/hulls/circle_directions.h"
#include "collision/hulls/library_constants.h"
#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"

namespace ko::collision
{
namespace cylinder_search_test
{
using test::BoxView;
using test::CapsuleView;
using test::CylinderView;
using test::LanesEqual;
using test::MeshBatchFixture;
using test::PutBatchTriangle;
using test::Splat;

constexpr Vector4 kZ{0, 0, 1, 0};
const Vector4 kEps = VecConst::FloatEpsilon;

struct Found
{
    Vector4 separation, normal;
};

void ExpectNear3(const Vector4& v, float x, float y, float z, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// The records of a test whose manifold kept the search's normal (an overlap, so no refinement):
// every normal is the search's.
void ExpectRecordsFollow(const ContactPoint* out, int32_t n, const Found& f)
{
    ASSERT_GT(n, 1);
    for (int32_t i = 0; i < n; ++i)
    {
        SCOPED_TRACE(i);
        ExpectNear3(out[i].normal, f.normal.x, f.normal.y, f.normal.z, 1e-6f);
    }
}

TEST(ScoreCandidateAxis, StrictlyGreaterReplacesLaneByLane)
{
    ProjectionInterval self, other;
    self.Construct({-1, -1, -1, -1}, {1, 1, 1, 1});
    other.Construct({3, 3, 3, 3}, {4, 4, 4, 4}); // gap 2, other on the + side: sign -1
    const Vector4 L{0, 0, 1, 0};
    Vector4 best{1, 2, 3, 2}, normal{9, 9, 9, 9};
    ScoreCandidateAxis(L, self, other, best, normal);
    EXPECT_TRUE(LanesEqual(best, 2, 2, 3, 2));
    // Lanes x only replaced: y and w hold an equal 2, z a greater 3.
    EXPECT_EQ(normal.x, -0.0f);
    EXPECT_EQ(normal.y, 9.0f);
    EXPECT_EQ(normal.z, 9.0f);
    EXPECT_EQ(normal.w, 9.0f);
}

TEST(SegmentRimAxis, TheFacingCapIsChosenStrictly)
{
    const Vector4 h = Splat(1), r = Splat(0.5f);
    struct Case
    {
        Vector4 start, end;
        bool top;
    };
    const Case cases[] = {
        {{-2, 0, 1.5f, 0}, {2, 0, 1.5f, 0}, true},
        {{-2, 0, -1.5f, 0}, {2, 0, -1.5f, 0}, false},
        // The line's nearest point on the cap plane of neither: exactly 0 takes -Z.
        {{-2, 3, 0, 0}, {2, 3, 0, 0}, false},
    };
    for (const Case& k : cases)
    {
        Vector4 got, want;
        SegmentRimAxis(got, kZ, h, r, k.start, k.end);
        const Vector4 cap = k.top ? kZ : Vector4{-0.0f, -0.0f, -1, -0.0f};
        Hulls::SegmentCircleDirection(want, {cap.x * 1, cap.y * 1, cap.z * 1, cap.w * 1}, cap, r, k.start,
                                      k.end);
        EXPECT_TRUE(LanesEqual(got, want.x, want.y, want.z, want.w)) << k.start.z;
    }
}

TEST(BoxCornerRimAxes, EdgesAtTheCornerAgainstTheRim)
{
    // A cylinder of half-height 1 and radius 1; a box whose top face lies 0.1 below the bottom cap,
    // its corner K's edge along x passing under the rim.
    const Vector4 h = Splat(1), r = Splat(1), e = Splat(0.5f);
    const Vector4 c{1.2f, -0.5f, -1.6f, 0};
    Vector4 best = Splat(-FLT_MAX), normal{0, 0, 0, 0};
    BoxCornerRimAxes({0, 0, -1, 0}, {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, c, kZ, h, r,
                     {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, e, e, e, best, normal);
    EXPECT_GT(best.x, -1.0f);
    EXPECT_LE(best.x, 0.1f + 1e-4f) << "no candidate beats the gap between the faces";
    EXPECT_EQ(best.x, best.w);
    // A best already higher stays.
    Vector4 high = Splat(5), kept{1, 2, 3, 4};
    BoxCornerRimAxes({0, 0, -1, 0}, {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, c, kZ, h, r,
                     {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, e, e, e, high, kept);
    EXPECT_TRUE(LanesEqual(kept, 1, 2, 3, 4));
}

TEST(CylinderAxisSearches, EachIsItsPairTestsSearch)
{
    const ShapeInstance cyl = CylinderView({0.2f, 0.1f, 0, 0}, 0.5f, 0.8f);
    const CylinderRows rows(cyl);
    ContactPoint out[16];
    int32_t counter = 0;
    {
        // A box the cylinder stands in by 0.05.
        const ShapeInstance box = BoxView({0, 0, -1.75f, 0}, {2, 2, 1, 0});
        const int32_t n = BoxCylinderTest(box, cyl, 1, 2, 3, 4, Splat(0.1f), &counter, out, 16);
        Found f;
        BoxCylinderAxisSearch(f.separation, f.normal, rows.centre, rows.axis, rows.halfHeight, rows.radius,
                              box.transform.rows[3], box.transform.rows[0], box.transform.rows[1],
                              box.transform.rows[2], Splat(2), Splat(2), Splat(1), kEps);
        EXPECT_NEAR(f.separation.x, -0.05f, 1e-5f);
        ExpectNear3(f.normal, 0, 0, 1);
        ExpectRecordsFollow(out, n, f);
    }
    {
        // A capsule lying across the top cap, 0.02 into it.
        const CapsuleSegmentForm capsule = CapsuleView({0.2f, 0.1f, 1.08f, 0}, 0.3f, {1, 0, 0, 0}, 0.4f);
        const int32_t n = CapsuleCylinderTest(capsule, cyl, 1, 2, 3, 4, Splat(0.1f), &counter, out, 16);
        Found f;
        CapsuleCylinderAxisSearch(f.separation, f.normal, rows.centre, rows.axis, rows.halfHeight,
                                  rows.radius, capsule.centreRadius, capsule.axisHalfLength,
                                  Splat(capsule.axisHalfLength.w), kEps);
        // The search measures to the core: 1.08 - 0.8.
        EXPECT_NEAR(f.separation.x, 0.28f, 1e-5f);
        ExpectNear3(f.normal, 0, 0, -1);
        ExpectRecordsFollow(out, n, f);
    }
    {
        // A second cylinder lying across the first's top, 0.05 into it.
        const ShapeInstance across =
            CylinderView({0.2f, 0.1f, 1.2f, 0}, 0.45f, 1.0f, {0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0});
        const CylinderRows b(across);
        const int32_t n = CylinderCylinderTest(cyl, across, 1, 2, 3, 4, Splat(0.1f), &counter, out, 16);
        Found f;
        CylinderCylinderAxisSearch(f.separation, f.normal, rows.centre, rows.axis, rows.halfHeight,
                                   rows.radius, b.centre, b.axis, b.halfHeight, b.radius, kEps);
        EXPECT_NEAR(f.separation.x, -0.05f, 1e-5f);
        ExpectNear3(f.normal, 0, 0, -1);
        ExpectRecordsFollow(out, n, f);
    }
    {
        // A triangle under the bottom cap, 0.03 into it, wound to face the cylinder.
        MeshBatchFixture mesh;
        const Vector4 a{-3, -3, -0.77f, 0}, b{3, -3, -0.77f, 0}, c{0, 3, -0.77f, 0};
        PutBatchTriangle(mesh.batch, 0, a, b, c);
        const int32_t n = CylinderTriangleBatchTest(mesh.batch, cyl, 1, 2, mesh.mask, 0, 0, 3, 4, Splat(0.1f),
                                                    &mesh.counter, mesh.out, 16);
        Found f;
        TriangleCylinderAxisSearch(f.separation, f.normal, rows.centre, rows.axis, rows.halfHeight,
                                   rows.radius, a, b, c, kEps);
        EXPECT_NEAR(f.separation.x, -0.03f, 1e-5f);
        ExpectNear3(f.normal, 0, 0, 1);
        ExpectRecordsFollow(mesh.out, n, f);
    }
}

TEST(CylinderAxisSearches, TheThresholdStandsInForFlatEpsilon)
{
    const Vector4 h = Splat(0.5f), r = Splat(0.5f);
    // Crossed cylinders: a huge threshold calls their axes parallel, so the search ends after the
    // third candidate, which can only find less.
    const Vector4 zb{0.6f, 0, 0.8f, 0};
    Found all, three;
    CylinderCylinderAxisSearch(all.separation, all.normal, {0, 0, 0, 0}, kZ, h, r, {1.3f, 0.2f, 1.4f, 0}, zb,
                               h, r, kEps);
    CylinderCylinderAxisSearch(three.separation, three.normal, {0, 0, 0, 0}, kZ, h, r, {1.3f, 0.2f, 1.4f, 0},
                               zb, h, r, Splat(10.0f));
    EXPECT_LE(three.separation.x, all.separation.x);
    EXPECT_EQ(all.separation.x, all.separation.w);

    // A collinear triangle has no normal candidate; the other ten still decide.
    Found flat;
    TriangleCylinderAxisSearch(flat.separation, flat.normal, {0, 0, 0, 0}, kZ, h, r, {1, 0, 0, 0},
                               {2, 0, 0, 0}, {3, 0, 0, 0}, kEps);
    EXPECT_NEAR(flat.separation.x, 0.5f, 1e-5f);
    ExpectNear3(flat.normal, -1, 0, 0);
    // An edge parallel to the axis: its nearest-approach direction from the parallel branch, or,
    // with a threshold below the edge's cross product, from the crossing branch.
    Found upright;
    TriangleCylinderAxisSearch(upright.separation, upright.normal, {0, 0, 0, 0}, kZ, h, r, {2, 0, -1, 0},
                               {2, 0, 1, 0}, {4, 0, 0, 0}, kEps);
    EXPECT_NEAR(upright.separation.x, 1.5f, 1e-5f);
    ExpectNear3(upright.normal, -1, 0, 0);

    // The capsule's degenerate-length test also reads the threshold: a segment along the axis.
    Found along, alongHuge;
    CapsuleCylinderAxisSearch(along.separation, along.normal, {0, 0, 0, 0}, kZ, h, r, {2, 0, 0, 0}, kZ,
                              Splat(0.3f), kEps);
    CapsuleCylinderAxisSearch(alongHuge.separation, alongHuge.normal, {0, 0, 0, 0}, kZ, h, r, {2, 0, 0, 0},
                              kZ, Splat(0.3f), Splat(100.0f));
    EXPECT_NEAR(along.separation.x, 1.5f, 1e-5f);
    EXPECT_LT(alongHuge.separation.x, along.separation.x - 0.1f)
        << "the fixed perpendicular of a vanishing offset";
}
} // namespace cylinder_search_test
} // namespace ko::collision
