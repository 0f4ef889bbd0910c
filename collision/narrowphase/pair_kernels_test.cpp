#include "collision/narrowphase/pair_kernels.h"

#include <gtest/gtest.h>

#include "collision/hulls/library_constants.h"
#include "collision/narrowphase/manifold_builder.h"
#include "collision/narrowphase/narrowphase_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// A writer over eight records with distinct tags, no origin.
struct PkWriter
{
    ContactPoint out[8];
    int32_t counter = 0;
    ContactWriter writer;
    explicit PkWriter(int32_t capacity = 8)
    {
        writer.Init(out, capacity, &counter, {0, 0, 0, 0}, 1, 2, 0, 0, 3, 4, 0, 0);
    }
};

// Every record of the writer carries the given normal (within ulps).
::testing::AssertionResult PkNormalsAre(const PkWriter& f, const Vector4& n, int64_t ulps)
{
    for (int32_t i = 0; i < f.writer.Count(); ++i)
    {
        ::testing::AssertionResult r = LanesNear(f.out[i].normal, n.x, n.y, n.z, n.w, ulps);
        if (!r)
            return r << " (record " << i << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST(PairKernelsEmit, RefinementBoundAndRadii)
{
    const Vector4 up{0, 0, 1, 0};
    struct Case
    {
        const char* name;
        Vector4 a[3], b[3];
        int32_t count;
        float querySeparation, bound;
        int32_t records; // header included; 0 when nothing is written
        Vector4 normal;  // of the written records
    };
    const Case table[] = {
        // (0.3, 0, 0.4) apart: the gap 0.4 is shorter than the distance 0.5, so the normal turns.
        {"one pair turns the normal",
         {{0.3f, 0, 0.4f, 0}},
         {{0, 0, 0, 0}},
         1,
         -3.0f,
         0.5f,
         2,
         {0.6f, 0, 0.8f, 0}},
        {"one pair beyond the bound", {{0.3f, 0, 0.4f, 0}}, {{0, 0, 0, 0}}, 1, -3.0f, 0.49f, 0, {}},
        // The second pair is nearer along n (0.375 < 0.5): it decides, and |d| = 0.625.
        {"nearer of two pairs",
         {{0, 0, 0.5f, 0}, {0.5f, 0, 0.375f, 0}},
         {{0, 0, 0, 0}, {0.5f, 0.5f, 0, 0}},
         2,
         -3.0f,
         0.625f,
         3,
         {0, -0.8f, 0.6f, 0}},
        {"penetrating keeps the query", {{0.3f, 0, -0.4f, 0}}, {{0, 0, 0, 0}}, 1, -0.4f, 0.0f, 2, up},
        {"three pairs keep the query",
         {{0.3f, 0, 0.4f, 0}, {1, 0, 0.4f, 0}, {0, 1, 0.4f, 0}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
         3,
         0.25f,
         0.25f,
         4,
         up},
        {"three pairs beyond the bound",
         {{0.3f, 0, 0.4f, 0}, {1, 0, 0.4f, 0}, {0, 1, 0.4f, 0}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
         3,
         0.5f,
         0.25f,
         0,
         {}},
        {"no pair", {}, {}, 0, -1.0f, 1.0f, 0, {}},
    };
    for (const Case& c : table)
    {
        SCOPED_TRACE(c.name);
        PkWriter f;
        PairKernels::EmitManifold(f.writer, up, Splat(c.querySeparation), Splat(1.1920929e-07f),
                                  Splat(c.bound), Splat(0), Splat(0), c.a, c.b, c.count);
        ASSERT_EQ(f.writer.Count(), c.records);
        for (int32_t i = 0; i < c.records; ++i)
            EXPECT_TRUE(LanesNear(f.out[i].normal, c.normal.x, c.normal.y, c.normal.z, c.normal.w, 8));
    }
}

TEST(PairKernelsEmit, PointsMoveToTheSurfacesAndAFullArrayWritesNothing)
{
    const Vector4 up{0, 0, 1, 0};
    const Vector4 a[1] = {{0, 0, 0.25f, 0}}, b[1] = {{0, 0, 0, 0}};
    PkWriter f;
    PairKernels::EmitManifold(f.writer, up, Splat(0.25f), Splat(0.04f), Splat(1.0f), Splat(0.5f),
                              Splat(0.125f), a, b, 1);
    ASSERT_EQ(f.writer.Count(), 2);
    EXPECT_TRUE(LanesEqual(f.out[1].point1, 0, 0, -0.25f, 0));
    EXPECT_TRUE(
        LanesEqual(Vector4{f.out[1].point2.x, f.out[1].point2.y, f.out[1].point2.z, 0}, 0, 0, 0.125f, 0));

    // Room for the header alone: the writer refuses, so neither header nor point appears.
    PkWriter g(1);
    PairKernels::EmitManifold(g.writer, up, Splat(0.25f), Splat(0.04f), Splat(1.0f), Splat(0), Splat(0), a, b,
                              1);
    EXPECT_EQ(g.writer.Count(), 0);
}

TEST(PairKernelsEmit, UncheckedSkipsTheOneSidedFilter)
{
    // A one-sided writer gives a point deeper than 0.001 the triangle's reference normal; the
    // unchecked form keeps the manifold normal.
    const Vector4 up{0, 0, 1, 0};
    const Vector4 facing{0, 0.6f, 0.8f, 0};
    const Vector4 a[1] = {{0, 0, -0.5f, 0}}, b[1] = {{0, 0, 0, 0}};
    PkWriter checked, unchecked;
    checked.writer.SetTriangle({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, facing, 1, 1, 1, 0);
    unchecked.writer.SetTriangle({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, facing, 1, 1, 1, 0);
    PairKernels::EmitManifold(checked.writer, up, Splat(-0.5f), Splat(0.04f), Splat(0), Splat(0), Splat(0), a,
                              b, 1);
    PairKernels::EmitManifoldUnchecked(unchecked.writer, up, Splat(-0.5f), Splat(0.04f), Splat(0), Splat(0),
                                       Splat(0), a, b, 1);
    ASSERT_EQ(checked.writer.Count(), 2);
    ASSERT_EQ(unchecked.writer.Count(), 2);
    EXPECT_TRUE(LanesEqual(checked.out[1].normal, 0, 0.6f, 0.8f, -1));
    EXPECT_TRUE(LanesEqual(unchecked.out[1].normal, 0, 0, 1, 0));
}

TEST(PairKernelsFeatureContacts, PairsComeBackInTheCallersArrays)
{
    const Vector4 up{0, 0, 1, 0};
    Vector4 pa[4], pb[4];
    // A point of A above a disc of B: the builder runs this cell swapped, yet pair 0 is still
    // (point on A, point on B) in the arrays passed in.
    const Vector4 point[1] = {{0.25f, 0, 1, 0}};
    const Vector4 disc[3] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}};
    ASSERT_EQ(PairKernels::FeatureContacts(pa, pb, 4, up, point, kFeaturePoint, disc, kFeatureDisc,
                                           VecConst::ParallelCosineSquared),
              1u);
    const float got[6] = {pa[0].x, pa[0].y, pa[0].z, pb[0].x, pb[0].y, pb[0].z};
    const float want[6] = {0.25f, 0, 1, 0.25f, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6f) << i;

    // Two squares face to face (each wound about its own outward normal) give four pairs, cut to
    // the capacity given.
    const Vector4 top[4] = {{1, 1, 1, 0}, {1, -1, 1, 0}, {-1, -1, 1, 0}, {-1, 1, 1, 0}};
    const Vector4 bottom[4] = {{1, 1, 0, 0}, {-1, 1, 0, 0}, {-1, -1, 0, 0}, {1, -1, 0, 0}};
    EXPECT_EQ(PairKernels::FeatureContacts(pa, pb, 4, up, top, kFeatureQuad, bottom, kFeatureQuad,
                                           VecConst::ParallelCosineSquared),
              4u);
    EXPECT_EQ(PairKernels::FeatureContacts(pa, pb, 2, up, top, kFeatureQuad, bottom, kFeatureQuad,
                                           VecConst::ParallelCosineSquared),
              2u);
}

TEST(PairKernelsBoxBox, Placements)
{
    // Unit boxes (half extents 1) in a common frame away from the origin; B's pose varies.
    const float c = 0.70710678f;
    const Vector4 cA{10, 20, 30, 0};
    struct Case
    {
        const char* name;
        Vector4 cB, b0, b1, b2;
        float margin;
        int32_t records;
        Vector4 normal;
    };
    const Case table[] = {
        // Resting on B's top face 0.25 apart: aligned axes skip the edge axes; four corners.
        {"resting faces",
         {10, 20, 27.75f, 0},
         {1, 0, 0, 0},
         {0, 1, 0, 0},
         {0, 0, 1, 0},
         0.25f,
         5,
         {0, 0, 1, 0}},
        // Exactly at the bound still touches; just inside the margin is needed.
        {"beyond the bound", {10, 20, 27.75f, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 0.24f, 0, {}},
        // B turned 45 degrees about x: its upper edge along x touches A's bottom face.
        {"edge of B on a face of A",
         {10, 20, 27.5857864f, 0},
         {1, 0, 0, 0},
         {0, c, c, 0},
         {0, -c, c, 0},
         0.0f,
         3,
         {0, 0, 1, 0}},
        // B turned so that no axis lies across z: its top corner (1.69275 above its centre) is
        // pushed 0.05 into A's bottom face.
        {"vertex of B in a face of A",
         {10, 20, 27.35725f, 0},
         {0.81649658f, -0.40824829f, 0.40824829f, 0},
         {0, c, c, 0},
         {-0.57735027f, -0.57735027f, 0.57735027f, 0},
         0.0f,
         2,
         {0, 0, 1, 0}},
    };
    for (const Case& k : table)
    {
        SCOPED_TRACE(k.name);
        PkWriter f;
        EXPECT_EQ(PairKernels::BoxBox(f.writer, cA, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(1),
                                      Splat(1), Splat(1), Splat(0), k.cB, k.b0, k.b1, k.b2, Splat(1),
                                      Splat(1), Splat(1), Splat(0), Splat(k.margin),
                                      VecConst::ParallelCosineSquared, VecConst::FloatEpsilon),
                  1);
        ASSERT_EQ(f.writer.Count(), k.records);
        EXPECT_TRUE(PkNormalsAre(f, k.normal, 16));
    }
}

// A capsule placement (centre, unit axis, half-length, radius) and what it should write.
struct PkCapsuleCase
{
    const char* name;
    Vector4 centre, axis;
    float halfLength, radius;
    int32_t records;
    Vector4 normal;
};

TEST(PairKernelsBoxCapsule, Placements)
{
    // A unit box (half extents 1) at the origin; the capsule's pose and radius vary, margin 0.
    const float c = 0.70710678f;
    const PkCapsuleCase table[] = {
        // Along x on the top face, core 0.5 above it: the radius reaches exactly; two pairs.
        {"flat on a face", {0, 0, 1.5f, 0}, {1, 0, 0, 0}, 0.5f, 0.5f, 3, {0, 0, -1, 0}},
        {"flat, beyond the bound", {0, 0, 1.5f, 0}, {1, 0, 0, 0}, 0.5f, 0.49f, 0, {}},
        // Upright on the top face: the lower end against the face, one pair.
        {"standing on a face", {0.25f, 0.25f, 2, 0}, {0, 0, 1, 0}, 0.5f, 0.5f, 2, {0, 0, -1, 0}},
        // Across the edge y = z = 1 at right angles, 0.5 from it along the diagonal: one pair.
        {"across an edge", {0, 1.35355339f, 1.35355339f, 0}, {0, c, -c, 0}, 0.25f, 0.5f, 2, {0, -c, -c, 0}},
    };
    for (const PkCapsuleCase& k : table)
    {
        SCOPED_TRACE(k.name);
        PkWriter f;
        EXPECT_EQ(PairKernels::BoxCapsule(f.writer, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                          Splat(1), Splat(1), Splat(1), Splat(0), k.centre, k.axis,
                                          Splat(k.halfLength), Splat(k.radius), Splat(0),
                                          VecConst::ParallelCosineSquared, VecConst::FloatEpsilon),
                  1);
        ASSERT_EQ(f.writer.Count(), k.records);
        EXPECT_TRUE(PkNormalsAre(f, k.normal, 64));
    }
}

TEST(PairKernelsCylinderSphere, Placements)
{
    // Cylinder at the origin along z, half-height 1, radius 1, rounding 0.1; sphere radius 0.5.
    const float c = 0.70710678f;
    struct Case
    {
        const char* name;
        Vector4 centre;
        float margin;
        int32_t records;
        Vector4 normal;
    };
    const Case table[] = {
        // Above the cap: the axial distance 1 wins and the bound 0.4 + 0.1 + 0.5 is met exactly.
        {"above the cap", {0.25f, 0, 2, 0}, 0.4f, 2, {0, 0, -1, 0}},
        {"above the cap, beyond the bound", {0.25f, 0, 2, 0}, 0.39f, 0, {}},
        {"beside the side", {3, 0, 0, 0}, 1.4f, 2, {-1, 0, 0, 0}},
        // Axial and radial distances both 1: the axial one stays, then the rim point turns the
        // normal toward the sphere's centre.
        {"axial and radial tie apart", {2, 0, 2, 0}, 1.0f, 2, {-c, 0, -c, 0}},
        // Both −0.5, overlapping: the axial normal stays as found.
        {"axial and radial tie inside", {0.5f, 0, 0.5f, 0}, 0.0f, 2, {0, 0, -1, 0}},
        // On the axis, inside: the radial distance is −R, so the cap stays the nearer way out.
        {"centre on the axis", {0, 0, 0.5f, 0}, 0.0f, 2, {0, 0, -1, 0}},
    };
    for (const Case& k : table)
    {
        SCOPED_TRACE(k.name);
        PkWriter f;
        EXPECT_EQ(PairKernels::CylinderSphere(f.writer, {0, 0, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1),
                                              Splat(0.1f), k.centre, Splat(0.5f), Splat(k.margin),
                                              VecConst::FloatEpsilon),
                  1);
        ASSERT_EQ(f.writer.Count(), k.records);
        EXPECT_TRUE(PkNormalsAre(f, k.normal, 64));
    }

    // The points are written on the surfaces: the cap moved out by 0.1, the sphere's centre by 0.5.
    PkWriter f;
    PairKernels::CylinderSphere(f.writer, {0, 0, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(0.1f),
                                {0.25f, 0, 2, 0}, Splat(0.5f), Splat(0.4f), VecConst::FloatEpsilon);
    ASSERT_EQ(f.writer.Count(), 2);
    EXPECT_NEAR(f.out[1].point1.z, 1.1f, 1e-6f);
    EXPECT_NEAR(f.out[1].point2.z, 1.5f, 1e-6f);
}

TEST(PairKernelsCylinderCapsule, Placements)
{
    // Cylinder at the origin along z, half-height 1, radius 1, no rounding; margin 0.
    const PkCapsuleCase table[] = {
        {"across the cap", {0, 0, 1.5f, 0}, {1, 0, 0, 0}, 0.5f, 0.5f, 3, {0, 0, -1, 0}},
        {"across the cap, beyond the bound", {0, 0, 1.5f, 0}, {1, 0, 0, 0}, 0.5f, 0.49f, 0, {}},
        {"standing on the cap", {0.25f, 0, 2, 0}, {0, 0, 1, 0}, 0.5f, 0.5f, 2, {0, 0, -1, 0}},
        {"alongside the side", {2, 0, 0, 0}, {0, 0, 1, 0}, 0.5f, 1.0f, 3, {-1, 0, 0, 0}},
    };
    for (const PkCapsuleCase& k : table)
    {
        SCOPED_TRACE(k.name);
        PkWriter f;
        EXPECT_EQ(PairKernels::CylinderCapsule(f.writer, {0, 0, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1),
                                               Splat(0), k.centre, k.axis, Splat(k.halfLength),
                                               Splat(k.radius), Splat(0), VecConst::ParallelCosineSquared,
                                               VecConst::FloatEpsilon),
                  1);
        ASSERT_EQ(f.writer.Count(), k.records);
        EXPECT_TRUE(PkNormalsAre(f, k.normal, 64));
    }
}

// Pairs written (header excluded), 0 when nothing was written.
int32_t PkPairs(const PkWriter& f)
{
    return f.writer.Count() > 0 ? f.writer.Count() - 1 : 0;
}

// A cylinder placement (centre, unit axis, half-height, radius) and what it should write: an exact
// number of pairs, or at least `pairs` and at most `most` when most is set.
struct PkCylinderCase
{
    const char* name;
    Vector4 centre, axis;
    float halfHeight, radius, margin;
    int32_t pairs, most;
    Vector4 normal;
};

::testing::AssertionResult PkPairsWithin(const PkWriter& f, int32_t pairs, int32_t most)
{
    const int32_t got = PkPairs(f);
    if (most == 0 ? got == pairs : got >= pairs && got <= most)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " pairs, want " << pairs << (most ? " or more" : "");
}

TEST(PairKernelsCylinderCylinder, Placements)
{
    // A at the origin along z, half-height 1, radius 1, no rounding.
    const PkCylinderCase table[] = {
        // Stacked end to end 0.5 apart: the axis wins, the two caps are discs; four pairs.
        {"coaxial, stacked", {0, 0, 2.5f, 0}, {0, 0, 1, 0}, 1, 1, 0.5f, 4, 0, {0, 0, -1, 0}},
        {"coaxial, beyond the bound", {0, 0, 2.5f, 0}, {0, 0, 1, 0}, 1, 1, 0.49f, 0, 0, {}},
        // Parallel, side by side: the candidates stop at the direction across; two side segments.
        {"parallel, side by side", {2.5f, 0, 0, 0}, {0, 0, 1, 0}, 1, 1, 0.5f, 2, 0, {-1, 0, 0, 0}},
        // Lying across the top cap: B's lowest side line clipped to A's disc.
        {"crossing above the cap", {0, 0, 2.5f, 0}, {1, 0, 0, 0}, 2, 0.5f, 1.0f, 2, 0, {0, 0, -1, 0}},
    };
    for (const PkCylinderCase& k : table)
    {
        SCOPED_TRACE(k.name);
        PkWriter f;
        EXPECT_EQ(PairKernels::CylinderCylinder(f.writer, {0, 0, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1),
                                                Splat(0), k.centre, k.axis, Splat(k.halfHeight),
                                                Splat(k.radius), Splat(0), Splat(k.margin),
                                                VecConst::ParallelCosineSquared, VecConst::FloatEpsilon),
                  1);
        EXPECT_TRUE(PkPairsWithin(f, k.pairs, k.most));
        EXPECT_TRUE(PkNormalsAre(f, k.normal, 64));
    }

    // Both rounding radii count toward the bound, and the points are written on the surfaces.
    PkWriter f;
    PairKernels::CylinderCylinder(f.writer, {0, 0, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(0.1f),
                                  {0, 0, 2.5f, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(0.2f), Splat(0.2f),
                                  VecConst::ParallelCosineSquared, VecConst::FloatEpsilon);
    ASSERT_EQ(f.writer.Count(), 5);
    for (int32_t i = 1; i < 5; ++i)
    {
        EXPECT_NEAR(f.out[i].point1.z, 1.1f, 1e-6f);
        EXPECT_NEAR(f.out[i].point2.z, 1.3f, 1e-6f);
    }
    PkWriter g;
    PairKernels::CylinderCylinder(g.writer, {0, 0, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(0.1f),
                                  {0, 0, 2.5f, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(0.2f),
                                  Splat(0.19f), VecConst::ParallelCosineSquared, VecConst::FloatEpsilon);
    EXPECT_EQ(g.writer.Count(), 0);
}

TEST(PairKernelsCylinderTriangle, Placements)
{
    // The cylinder is posed by the case; the triangle's vertices follow; no rounding.
    struct Case
    {
        const char* name;
        Vector4 axis;
        Vector4 p0, p1, p2;
        float margin;
        int32_t pairs, most;
        Vector4 normal;
    };
    const Vector4 up{0, 0, 1, 0};
    const Case table[] = {
        // Upright 0.25 above a large triangle: the cap disc clipped against it, several pairs.
        {"upright on a large triangle",
         up,
         {-10, -10, -1.25f, 0},
         {10, -10, -1.25f, 0},
         {0, 10, -1.25f, 0},
         0.25f,
         3,
         10,
         {0, 0, 1, 0}},
        {"upright, beyond the bound",
         up,
         {-10, -10, -1.25f, 0},
         {10, -10, -1.25f, 0},
         {0, 10, -1.25f, 0},
         0.24f,
         0,
         0,
         {}},
        // On its side along x (radius 1) 0.25 above the face: the side segment, two pairs.
        {"lying across the face",
         {1, 0, 0, 0},
         {-10, -10, -1.25f, 0},
         {10, -10, -1.25f, 0},
         {0, 10, -1.25f, 0},
         0.25f,
         2,
         0,
         {0, 0, 1, 0}},
        // Collinear vertices under the cap: no face normal, yet the axis still gives the result.
        {"degenerate triangle",
         up,
         {-2, 0, -1.5f, 0},
         {0, 0, -1.5f, 0},
         {2, 0, -1.5f, 0},
         0.5f,
         1,
         10,
         {0, 0, 1, 0}},
        // An edge parallel to the axis, 1 beside the side: the perpendicular offset is the axis.
        {"edge parallel to the axis",
         up,
         {2, 0, -0.5f, 0},
         {2, 0, 0.5f, 0},
         {3, 0, 0, 0},
         1.0f,
         2,
         0,
         {-1, 0, 0, 0}},
    };
    for (const Case& k : table)
    {
        SCOPED_TRACE(k.name);
        PkWriter f(12);
        EXPECT_EQ(PairKernels::CylinderTriangle(f.writer, {0, 0, 0, 0}, k.axis, Splat(1), Splat(1), Splat(0),
                                                k.p0, k.p1, k.p2, Splat(0), Splat(k.margin),
                                                VecConst::ParallelCosineSquared, VecConst::FloatEpsilon),
                  1);
        EXPECT_TRUE(PkPairsWithin(f, k.pairs, k.most));
        EXPECT_TRUE(PkNormalsAre(f, k.normal, 64));
    }
}

TEST(PairKernelsCylinderBox, Placements)
{
    // The cylinder at the origin (half-height 1, radius 1) posed by the case; an axis-aligned box
    // below it, centre (0, 0, -2), half extents (2, 2, 0.5): its top face is at z = -1.5.
    struct Case
    {
        const char* name;
        Vector4 axis, boxCentre;
        float margin, boxRounding;
        int32_t pairs, most;
        Vector4 normal;
    };
    const Case table[] = {
        // Standing 0.5 above the face: the axis and the face axis tie, the axis stays; the cap
        // disc clipped against the face gives several pairs.
        {"standing on a face", {0, 0, 1, 0}, {0, 0, -2, 0}, 0.5f, 0, 3, 12, {0, 0, 1, 0}},
        {"standing, beyond the bound", {0, 0, 1, 0}, {0, 0, -2, 0}, 0.49f, 0, 0, 0, {}},
        // The box's rounding radius reaches the rest of the way.
        {"standing, the rounding reaches", {0, 0, 1, 0}, {0, 0, -2, 0}, 0.3f, 0.2f, 3, 12, {0, 0, 1, 0}},
        // Lying along x, parallel to a box axis: a face axis wins; the side segment, two pairs.
        {"lying on a face", {1, 0, 0, 0}, {0, 0, -2, 0}, 0.5f, 0, 2, 0, {0, 0, 1, 0}},
        // The box centred on the axis above the cap (every edge choice sign +1).
        {"box centred on the axis", {0, 0, 1, 0}, {0, 0, 2, 0}, 0.5f, 0, 3, 12, {0, 0, -1, 0}},
    };
    for (const Case& k : table)
    {
        SCOPED_TRACE(k.name);
        ContactPoint records[16];
        int32_t counter = 0;
        PkWriter f;
        f.writer.Init(records, 16, &counter, {0, 0, 0, 0}, 1, 2, 0, 0, 3, 4, 0, 0);
        EXPECT_EQ(PairKernels::CylinderBox(f.writer, {0, 0, 0, 0}, k.axis, Splat(1), Splat(1), Splat(0),
                                           k.boxCentre, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(2),
                                           Splat(2), Splat(0.5f), Splat(k.boxRounding), Splat(k.margin),
                                           VecConst::ParallelCosineSquared, VecConst::FloatEpsilon),
                  1);
        EXPECT_TRUE(PkPairsWithin(f, k.pairs, k.most));
        for (int32_t i = 0; i < f.writer.Count(); ++i)
            EXPECT_TRUE(LanesNear(records[i].normal, k.normal.x, k.normal.y, k.normal.z, k.normal.w, 64));
    }
}
} // namespace
