/*
 * Checks the separating-axis pair tests on pairs whose gaps can be worked out by hand. Some tests
 * ask BuildCandidateAxes, BoxBoxAxes or TriangleBoxAxes for the axis list and pin its count and
 * order, because the order settles ties. Others go through Collide, VolumePairTable or a collide
 * function and compare the separation and normal, also between the two argument orders and between
 * the box-only and the general routine. Separations are measured between cores, so sphere and
 * capsule radii stay out of the expected numbers.
 */
#include "collision/primitives/lane_test_support.h"
#include "collision/volumes/pair_test_support.h"
#include "collision/volumes/volume_pair_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace PairTest;
using ko::collision::test::Bits;

namespace
{
class SeparatingAxisTest : public testing::Test
{
protected:
    void SetUp() override { InitVolumeTypes(); }
};

Vector4 VolumeMathDifference(const Vector4& a, const Vector4& b)
{
    return V(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Turns the one-past-the-last pointer from BuildCandidateAxes into a count, with 0 for a null
// return. The array passed in needs room for kMaxCandidateAxes entries.
uint32_t AxesOf(Vector4* axes, const CollisionPrimitive& a, const CollisionPrimitive& b)
{
    const Vector4* end = BuildCandidateAxes(axes, &a, &b);
    return end == nullptr ? 0 : static_cast<uint32_t>(end - axes);
}
} // namespace

TEST_F(SeparatingAxisTest, TwoSpheresUseTheCentreDifferenceAndCoincidentCentresTheZAxis)
{
    const CollisionPrimitive a = Build(Sphere(V(0, 0, 0), 1.0f));
    const CollisionPrimitive b = Build(Sphere(V(3, 4, 0), 1.0f));
    Vector4 axes[kMaxCandidateAxes];
    ASSERT_EQ(AxesOf(axes, a, b), 1u);
    // (0, 0, 0) - (3, 4, 0) has length 5, giving (-0.6, -0.8, 0). The contact normal below has the
    // opposite sign because it points from a to b.
    ExpectNear(axes[0], -0.6f, -0.8f, 0.0f); // d = P - Q

    Vector4 out;
    Vector4 contact[2];
    CollideBySeparatingAxes(&out, contact, &a, &b);
    EXPECT_NEAR(out.x, 5.0f, 1e-5f); // cores only: the radii are the caller's
    ExpectNear(contact[0], 0.6f, 0.8f, 0.0f);

    // Equal centres leave no difference to normalise, so the builder returns null and the z axis
    // reported below is the collide function's own fallback.
    EXPECT_EQ(BuildCandidateAxes(axes, &a, &a), nullptr);
    CollideBySeparatingAxes(&out, contact, &a, &a);
    EXPECT_EQ(out.x, 0.0f);
    // d1 = d2 = 0: not reversed, so the axis itself.
    EXPECT_EQ(contact[0].z, 1.0f);
    EXPECT_EQ(contact[0].x, 0.0f);
}

TEST_F(SeparatingAxisTest, SphereAndCapsuleGetThePerpendicularFromTheAxisLine)
{
    // The third argument is the half length: this core runs from z = -2 to z = 2. A sphere centre
    // at z = 1 is level with it, so the gap is the plain x distance of 3.
    const CollisionPrimitive capsule = Build(Capsule(V(0, 0, 0), V(0, 0, 1), 2.0f, 0.5f));
    const CollisionPrimitive sphere = Build(Sphere(V(3, 0, 1), 1.0f));
    Vector4 axes[kMaxCandidateAxes];
    ASSERT_EQ(AxesOf(axes, sphere, capsule), 1u);
    EXPECT_NEAR(std::fabs(axes[0].x), 1.0f, 1e-6f);
    EXPECT_NEAR(axes[0].z, 0.0f, 1e-6f);
    const PairResult r = Collide(sphere, capsule);
    EXPECT_NEAR(r.separation, 3.0f, 1e-5f);
    ExpectNear(r.normal, -1.0f, 0.0f, 0.0f);

    // On the axis line the perpendicular vanishes and the centre difference is used.
    const CollisionPrimitive onAxis = Build(Sphere(V(0, 0, 5), 1.0f));
    ASSERT_EQ(AxesOf(axes, onAxis, capsule), 1u);
    ExpectNear(axes[0], 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(Collide(onAxis, capsule).separation, 3.0f, 1e-5f);
}

TEST_F(SeparatingAxisTest, CapsulePairsParallelCollinearAndCrossing)
{
    Vector4 axes[kMaxCandidateAxes];
    const CollisionPrimitive a = Build(Capsule(V(0, 0, 0), V(0, 0, 1), 1.0f, 0.1f));
    const CollisionPrimitive parallel = Build(Capsule(V(0, 2, 0.5f), V(0, 0, 1), 1.0f, 0.1f));
    ASSERT_EQ(AxesOf(axes, a, parallel), 1u) << "only the perpendicular between the lines";
    ExpectNear(axes[0], 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(Collide(a, parallel).separation, 2.0f, 1e-5f);

    const CollisionPrimitive collinear = Build(Capsule(V(0, 0, 5), V(0, 0, 1), 1.0f, 0.1f));
    ASSERT_EQ(AxesOf(axes, a, collinear), 1u);
    ExpectNear(axes[0], 0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(Collide(a, collinear).separation, 3.0f, 1e-5f);

    const CollisionPrimitive crossing = Build(Capsule(V(0, 0, 3), V(1, 0, 0), 1.0f, 0.1f));
    ASSERT_EQ(AxesOf(axes, a, crossing), 3u) << "the common perpendicular and two in-plane ones";
    ExpectNear(axes[0], 0.0f, 1.0f, 0.0f); // z x x
    ExpectNear(axes[1], -1.0f, 0.0f, 0.0f); // z x (z x x)
    ExpectNear(axes[2], 0.0f, 0.0f, 1.0f);  // x x (z x x)
    // On y both cores project to 0, on x the point 0 lies inside [-1, 1], and on z the gap from 1
    // to 3 is 2. The largest value wins, so the last of the three axes gives the answer.
    const PairResult r = Collide(a, crossing);
    EXPECT_NEAR(r.separation, 2.0f, 1e-5f);
    ExpectNear(r.normal, 0.0f, 0.0f, 1.0f);
}

TEST_F(SeparatingAxisTest, SphereAgainstBoxGetsOnlyTheBoxFacesLastFirst)
{
    const CollisionPrimitive box = Build(Box(V(0, 0, 0), V(1, 2, 3)));
    const CollisionPrimitive sphere = Build(Sphere(V(0, 5, 0), 1.0f));
    Vector4 axes[kMaxCandidateAxes];
    ASSERT_EQ(AxesOf(axes, box, sphere), 3u);
    ExpectNear(axes[0], 0, 0, 1);
    ExpectNear(axes[1], 0, 1, 0);
    ExpectNear(axes[2], 1, 0, 0);
    const PairResult r = Collide(box, sphere);
    EXPECT_NEAR(r.separation, 3.0f, 1e-6f);
    ExpectNear(r.normal, 0, 1, 0);

    // A sphere level with the box corner region: every face ties at 0; the first axis stays.
    const CollisionPrimitive corner = Build(Sphere(V(1, 2, 3), 0.5f));
    const PairResult tie = Collide(box, corner);
    EXPECT_EQ(tie.separation, 0.0f);
    ExpectNear(tie.normal, 0, 0, 1);
}

TEST_F(SeparatingAxisTest, EdgeProductsOfTwoBoxesSkipNearParallelPairsAndCapAtFifteen)
{
    CollisionVolume turned = Box(V(5, 0, 0), V(1, 1, 1));
    RotateZ(turned, 0.3f);
    const CollisionPrimitive a = Build(Box(V(0, 0, 0), V(1, 1, 1)));
    const CollisionPrimitive b = Build(turned);
    Vector4 axes[kMaxCandidateAxes];
    // Both boxes keep z, so z x z is the one product dropped.
    EXPECT_EQ(AxesOf(axes, a, b), 6u + 8u);
    CollisionVolume skew = turned;
    PointAxis(skew, V(0.48f, 0.6f, 0.64f));
    const CollisionPrimitive c = Build(skew);
    EXPECT_EQ(AxesOf(axes, a, c), 15u);
}

TEST_F(SeparatingAxisTest, BoxBoxFindsTheGapAndNeverPicksTheNanProductsOfParallelEdges)
{
    const CollisionPrimitive a = Build(Box(V(0, 0, 0), V(1, 1, 1)));
    const CollisionPrimitive b = Build(Box(V(2.5f, 0.25f, 0), V(1, 1, 1)));
    // Six face axes, nine edge products and the repeated last product fill 16 slots. Unlike
    // BuildCandidateAxes, this layout keeps a slot for parallel edges.
    Vector4 axes[16];
    BoxBoxAxes(axes, &a, &b);
    ExpectNear(axes[0], 0, 0, 1);
    ExpectNear(axes[5], 1, 0, 0);
    // The products start at slot 6 in rows of three, which puts the matching edge pairs at 6, 10
    // and 14. The cross product of equal directions is zero, and normalising it gives NaN.
    for (uint32_t i = 6; i < 16; i += 4) // X x X, Y x Y, Z x Z
        EXPECT_TRUE(std::isnan(axes[i].x)) << i;
    EXPECT_TRUE(std::isnan(axes[15].x)) << "the last product is repeated";

    const PairResult r = Collide(a, b);
    EXPECT_EQ(r.separation, 0.5f);
    EXPECT_EQ(r.normal.x, 1.0f);
    const PairResult back = Collide(b, a);
    EXPECT_EQ(back.separation, 0.5f);
    EXPECT_EQ(back.normal.x, -1.0f);

    // Overlapping boxes report the least penetration.
    const CollisionPrimitive deep = Build(Box(V(1.5f, 1.8f, 0), V(1, 1, 1)));
    // x gives 1.5 - 2 = -0.5, y gives 1.8 - 2 = -0.2 and z gives -2. The least negative value is
    // the shallowest way out, hence the y normal.
    const PairResult d = Collide(a, deep);
    EXPECT_NEAR(d.separation, -0.2f, 1e-6f);
    ExpectNear(d.normal, 0, 1, 0);

    // A skewed box: whichever axis wins is a unit axis.
    CollisionVolume turned = Box(V(2.0f, 2.0f, 0.0f), V(1, 1, 1));
    RotateZ(turned, 0.7853982f);
    PointAxis(turned, V(0.70710678f, 0.0f, 0.70710678f));
    const PairResult e = Collide(a, Build(turned));
    EXPECT_NEAR(Length(e.normal), 1.0f, 1e-3f) << "one Newton step";
}

TEST_F(SeparatingAxisTest, TriangleBoxPrefersTheTriangleNormalOnTiesAndTheSwapNegates)
{
    const CollisionVolume tv = Triangle(V(-3, 0, -3), V(0, 0, 3), V(3, 0, -3));
    const CollisionPrimitive t = Build(tv);
    const Vector4 n = t.faceAxes[0];
    const float side = n.y > 0 ? 1.0f : -1.0f;
    // A box resting on the face: normal and the box's y face tie at separation 0.
    const CollisionPrimitive box = Build(Box(V(0, side * 1.0f, 0), V(1, 1, 1)));
    Vector4 axes[13];
    TriangleBoxAxes(axes, &t, &box);
    ExpectNear(axes[0], n.x, n.y, n.z);
    ExpectNear(axes[1], 0, 0, 1);

    const PairResult r = Collide(t, box);
    EXPECT_NEAR(r.separation, 0.0f, 1e-6f);
    ExpectNear(r.normal, n.x, n.y, n.z);
    // Comparing bits tells the two tied axes apart even when they differ just in rounding, which
    // the tolerance on the line above would hide.
    EXPECT_EQ(Bits(r.normal.y), Bits(n.y)) << "the normal, not the box face, keeps the tie";

    const PairResult s = Collide(box, t);
    EXPECT_EQ(s.separation, r.separation);
    ExpectNear(s.normal, -r.normal.x, -r.normal.y, -r.normal.z);

    const PairResult apart = Collide(t, Build(Box(V(0, side * 3.0f, 0), V(1, 1, 1))));
    EXPECT_NEAR(apart.separation, 2.0f, 1e-5f);
}

TEST_F(SeparatingAxisTest, SphereSphereGivesTheCentreDistanceAndZeroForCoincidentCentres)
{
    const CollisionPrimitive a = Build(Sphere(V(1, 1, 1), 0.5f));
    const CollisionPrimitive b = Build(Sphere(V(1, 4, 5), 0.5f));
    const PairResult r = Collide(a, b);
    EXPECT_NEAR(r.separation, 5.0f, 1e-6f);
    ExpectNear(r.normal, 0.0f, 0.6f, 0.8f, 1e-6f);
    // This path differs from CollideBySeparatingAxes, which answers coincident centres with the z
    // axis.
    const PairResult same = Collide(a, a);
    EXPECT_EQ(same.separation, 0.0f);
    // Coincident centres have no direction: a zero normal in every lane, never NaN.
    EXPECT_EQ(same.normal.x, 0.0f);
    EXPECT_EQ(same.normal.y, 0.0f);
    EXPECT_EQ(same.normal.z, 0.0f);
    EXPECT_EQ(same.normal.w, 0.0f);
}

TEST_F(SeparatingAxisTest, DispatchRunsTheTableCellAndTheSwapWrappersNegateTheNormal)
{
    const CollisionPrimitive prims[] = {
        Build(Sphere(V(0, 0, 0), 0.5f)),
        Build(Capsule(V(0.3f, 0.2f, 0.1f), V(0, 0, 1), 1.0f, 0.2f)),
        Build(Triangle(V(-2, -1, -2), V(0, -1, 2), V(2, -1, -2))),
        Build(Box(V(3, 0.5f, 0), V(1, 1, 1))),
        Build(Cylinder(V(0, 4, 0.5f), V(0, 1, 0), 1.0f, 0.7f)),
    };
    for (const CollisionPrimitive& a : prims)
        for (const CollisionPrimitive& b : prims)
        {
            if (&a == &b)
                continue;
            SCOPED_TRACE(std::to_string(a.typeId) + " x " + std::to_string(b.typeId));
            const PairResult r = Collide(a, b);
            Vector4 out;
            Vector4 contact[2];
            // The table is flat, with six columns for each first type: a sphere, type 1, against
            // type 2 is cell 6 * 1 + 2 = 8. Calling the cell directly shows that Collide reports
            // that cell's separation.
            VolumePairTable[6 * a.typeId + b.typeId](&out, contact, &a, &b);
            EXPECT_EQ(Bits(out.x), Bits(r.separation));
            // Swapping the pair gives the same separation and the opposite normal.
            const PairResult s = Collide(b, a);
            EXPECT_NEAR(s.separation, r.separation, 1e-4f);
            ExpectNear(s.normal, -r.normal.x, -r.normal.y, -r.normal.z, 1e-3f);
            EXPECT_NEAR(Length(r.normal), 1.0f, 1e-3f);
        }
}

TEST_F(SeparatingAxisTest, FrameDotMatrixAndTheSeparationAlongOneAxis)
{
    // Each result row holds one axis dotted with the four vectors, so the fourth vector lands in
    // w, and row 3 has no axis and stays zero. Row 1 takes (0, 2, 0) against y values 2, 5 and 8,
    // giving 4, 10 and 16.
    const Vector4 axes[3] = {V(1, 0, 0), V(0, 2, 0), V(0, 0, -1)};
    const Vector4 vectors[4] = {V(1, 2, 3), V(4, 5, 6), V(7, 8, 9), V(-1, -2, -3)};
    const Matrix44 m = FrameDotMatrix(axes, vectors);
    ExpectNear(m.rows[0], 1, 4, 7);
    EXPECT_EQ(m.rows[0].w, -1.0f);
    ExpectNear(m.rows[1], 4, 10, 16);
    ExpectNear(m.rows[2], -3, -6, -9);
    EXPECT_TRUE(ko::collision::test::LanesEqual(m.rows[3], 0, 0, 0, 0));

    const CollisionPrimitive a = Build(Box(V(0, 0, 0), V(1, 1, 1)));
    const CollisionPrimitive b = Build(Sphere(V(3, 0, 0), 0.5f));
    uint32_t reversed = 7;
    EXPECT_EQ(PrimitiveAxisSeparation(&a, &b, V(1, 0, 0), &reversed).x, 2.0f);
    EXPECT_EQ(reversed, 0u);
    // Along -x the box covers [-1, 1] and the sphere sits at -3. The gap is still 2 but on the
    // other side, which is reported as an all-ones mask and not as 1.
    EXPECT_EQ(PrimitiveAxisSeparation(&a, &b, V(-1, 0, 0), &reversed).x, 2.0f);
    EXPECT_EQ(reversed, 0xFFFFFFFFu);
}

TEST_F(SeparatingAxisTest, TheBoxPairTestAgreesWithTheGeneralOneOnRandomBoxes)
{
    std::mt19937 rng(116);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), half(0.2f, 1.5f), place(-3.0f, 3.0f);
    auto randomBox = [&]()
    {
        CollisionVolume v = Box(V(place(rng), place(rng), place(rng)), V(half(rng), half(rng), half(rng)));
        Vector4 axis = V(unit(rng), unit(rng), unit(rng));
        const float l = Length(axis);
        PointAxis(v, V(axis.x / l, axis.y / l, axis.z / l));
        return Build(v);
    };
    for (int trial = 0; trial < 300; ++trial)
    {
        const CollisionPrimitive a = randomBox(), b = randomBox();
        Vector4 dedicated, general;
        Vector4 n1[2], n2[2];
        // The general routine drops near-parallel products while the box routine keeps their
        // slots. The normals are not compared with each other, since near ties may pick different
        // axes.
        CollideBoxBox(&dedicated, n1, &a, &b);
        CollideBySeparatingAxes(&general, n2, &a, &b);
        SCOPED_TRACE(trial);
        EXPECT_NEAR(dedicated.x, general.x, 2e-3f);
        EXPECT_NEAR(Length(n1[0]), 1.0f, 2e-3f);
        // The normal points from the first box toward the second.
        const Vector4 d = VolumeMathDifference(b.centre, a.centre);
        // For separated boxes the centre difference along the normal equals the gap plus both
        // projected half sizes, so it must be positive. With overlap it can shrink to zero and its
        // sign proves nothing.
        if (dedicated.x > 0.0f)
        {
            EXPECT_GT(n1[0].x * d.x + n1[0].y * d.y + n1[0].z * d.z, 0.0f);
        }
    }
}
