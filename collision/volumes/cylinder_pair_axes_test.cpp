/*
 * Checks the candidate separating axes built for a cylinder against a sphere, capsule, box,
 * triangle or second cylinder, and the separations and normals that go with them. The pair tests
 * place shapes with Build, look at the axes from BuildCylinderAxes, then compare Collide with
 * distances worked out by hand. Rounding radii stay out of those distances: a sphere of radius 0.5
 * centred 3 from the axis of a cylinder of radius 1 is 2 away, not 1.5. The remaining tests call
 * the helpers directly, often on degenerate input.
 */
#include "collision/volumes/pair_test_support.h"
#include "collision/volumes/volume_pair_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace PairTest;

namespace
{
class CylinderPairTest : public testing::Test
{
protected:
    void SetUp() override { InitVolumeTypes(); }
};

// Compares directions up to sign, because an axis and its negative separate the same shapes. The
// expected vector may have any non-zero length, since l divides it out, but v must already be of
// unit length.
void ExpectParallel(const Vector4& v, float x, float y, float z, float tolerance = 1e-4f)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    const float d = (v.x * x + v.y * y + v.z * z) / l;
    EXPECT_NEAR(std::fabs(d), 1.0f, tolerance) << v.x << " " << v.y << " " << v.z;
}
} // namespace

TEST_F(CylinderPairTest, SphereAxisAcrossTheCylinderAndTheFallbackOnTheAxisLine)
{
    const CollisionPrimitive c = Build(Cylinder(V(0, 0, 0), V(0, 0, 1), 1.0f, 1.0f));
    Vector4 axes[kMaxCylinderAxes];
    const CollisionPrimitive off = Build(Sphere(V(3, 0, 0.5f), 0.5f));
    ASSERT_EQ(BuildCylinderAxes(axes, &c, &off), 2u);
    ExpectNear(axes[0], 0, 0, 1);
    // With d = (3, 0, 0.5), a x d is (0, 3, 0), its unit vector (0, 1, 0), and a x (0, 1, 0) is
    // (-1, 0, 0), the radial direction.
    ExpectNear(axes[1], -1, 0, 0); // a x unit(a x d)
    const PairResult r = Collide(c, off);
    EXPECT_NEAR(r.separation, 2.0f, 1e-5f);
    ExpectNear(r.normal, 1, 0, 0);

    // On the axis line: (1, 0, 0) unless a.x > 0.5, crossed with the axis.
    const CollisionPrimitive on = Build(Sphere(V(0, 0, 3), 0.5f));
    // The offset between the centres is parallel to the axis, so a x d vanishes and has no
    // direction to normalise.
    ASSERT_EQ(BuildCylinderAxes(axes, &c, &on), 2u);
    ExpectNear(axes[1], 0, 1, 0);
    EXPECT_NEAR(Collide(c, on).separation, 2.0f, 1e-5f);
    const CollisionPrimitive cx = Build(Cylinder(V(0, 0, 0), V(1, 0, 0), 1.0f, 1.0f));
    const CollisionPrimitive onX = Build(Sphere(V(4, 0, 0), 0.5f));
    ASSERT_EQ(BuildCylinderAxes(axes, &cx, &onX), 2u);
    ExpectNear(axes[1], 0, 0, 1); // x x (0, 1, 0)
}

TEST_F(CylinderPairTest, CylinderPairsAddRimRimAxesOnlyWhenTheAxesAreNotParallel)
{
    const CollisionPrimitive a = Build(Cylinder(V(0, 0, 0), V(0, 0, 1), 1.0f, 1.0f));
    const CollisionPrimitive parallel = Build(Cylinder(V(3, 0, 0.5f), V(0, 0, 1), 1.0f, 1.0f));
    Vector4 axes[kMaxCylinderAxes];
    // Axis, the other's face axis, two rim-segment axes, two more for our rims and the edge axis.
    EXPECT_EQ(BuildCylinderAxes(axes, &a, &parallel), 7u);
    const PairResult r = Collide(a, parallel);
    EXPECT_NEAR(r.separation, 1.0f, 1e-4f);
    ExpectNear(r.normal, 1, 0, 0, 1e-4f);

    const CollisionPrimitive crossed = Build(Cylinder(V(0, 0, 4), V(1, 0, 0), 1.0f, 0.5f));
    const uint32_t n = BuildCylinderAxes(axes, &a, &crossed);
    // The seven axes of the parallel case plus at most four more, one for each pairing of two rims
    // with two rims.
    EXPECT_GT(n, 7u);
    EXPECT_LE(n, 11u);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_NEAR(Length(axes[i]), 1.0f, 1e-3f) << "axis " << i;
    const PairResult x = Collide(a, crossed);
    EXPECT_NEAR(x.separation, 2.5f, 1e-4f); // top cap at 1, the other's side at 3.5
    ExpectNear(x.normal, 0, 0, 1, 1e-4f);
}

TEST_F(CylinderPairTest, EdgeAxisIsThePerpendicularTheAxisItselfOrTheRadialToTheNearerEnd)
{
    Vector4 axes[4];
    // count is both the next write position and the running total, so the four calls fill axes[0]
    // to axes[3] in turn.
    uint32_t count = 0;
    const Vector4 p = V(0, 0, 0), e = V(0, 0, 1);
    // Parallel edge off the axis: the perpendicular between the lines.
    AddEdgeAxis(p, e, V(2, 1, 5), V(0, 0, 1), 0.0f, 1.0f, axes, count);
    ASSERT_EQ(count, 1u);
    ExpectParallel(axes[0], 2, 1, 0);
    // On the axis line: the axis itself.
    AddEdgeAxis(p, e, V(0, 0, 7), V(0, 0, -1), 0.0f, 1.0f, axes, count);
    ExpectNear(axes[1], 0, 0, 1);
    // Crossing within the edge: the common perpendicular.
    AddEdgeAxis(p, e, V(5, 0, 0), V(0, 1, 0), 0.0f, 1.0f, axes, count);
    ExpectParallel(axes[2], 1, 0, 0);
    // Nearest point beyond the edge: radial toward the clamped end (5, 2, 0).
    AddEdgeAxis(p, e, V(5, 3, 0), V(0, 1, 0), 0.0f, 1.0f, axes, count);
    // The edge reaches one unit each way from (5, 3, 0), so y runs from 2 to 4 and stops short of
    // the nearest point at y = 0.
    ASSERT_EQ(count, 4u);
    ExpectParallel(axes[3], 5, 2, 0);
    EXPECT_NEAR(axes[3].z, 0.0f, 1e-6f);
}

TEST_F(CylinderPairTest, CapsuleParallelOrOnTheAxisLine)
{
    const CollisionPrimitive c = Build(Cylinder(V(0, 0, 0), V(0, 0, 1), 1.0f, 1.0f));
    Vector4 axes[kMaxCylinderAxes];
    const CollisionPrimitive beside = Build(Capsule(V(0, 3, 0), V(0, 0, 1), 1.0f, 0.5f));
    ASSERT_EQ(BuildCylinderAxes(axes, &c, &beside), 4u);
    ExpectParallel(axes[3], 0, 1, 0);
    EXPECT_NEAR(Collide(c, beside).separation, 2.0f, 1e-4f);

    const CollisionPrimitive onAxis = Build(Capsule(V(0, 0, 4), V(0, 0, 1), 1.0f, 0.5f));
    ASSERT_EQ(BuildCylinderAxes(axes, &c, &onAxis), 4u);
    ExpectNear(axes[3], 0, 0, 1);
    const PairResult r = Collide(c, onAxis);
    EXPECT_NEAR(r.separation, 2.0f, 1e-5f);
    ExpectNear(r.normal, 0, 0, 1);
}

TEST_F(CylinderPairTest, SegmentRimAxisPointsBetweenTheClosestPoints)
{
    const Rim rim{V(0, 0, 0), V(0, 0, 1), 1.0f};
    // The nearest rim point is (1, 0, 0) and the nearest segment point (2, 0, 0.5), so the axis
    // follows their difference (1, 0, 0.5).
    const Vector4 a = SegmentRimAxis(rim, V(2, -1, 0.5f), V(2, 1, 0.5f));
    ExpectParallel(a, 1.0f, 0.0f, 0.5f, 1e-3f);
    EXPECT_NEAR(Length(a), 1.0f, 1e-5f);
    // A segment through the rim: the direction across the segment and the rim tangent.
    const Vector4 t = SegmentRimAxis(rim, V(1, 0, -1), V(1, 0, 1));
    EXPECT_NEAR(Length(t), 1.0f, 1e-3f);
    EXPECT_NEAR(t.z, 0.0f, 1e-3f);
}

TEST_F(CylinderPairTest, RimRimAxisNeedsARadiusAndFindsTheClosestPair)
{
    Vector4 axis{9, 9, 9, 9};
    EXPECT_FALSE(RimRimAxis(Rim{V(0, 0, 0), V(0, 0, 1), 0.0f}, Rim{V(3, 0, 0), V(0, 1, 0), 1.0f}, V(1, 0, 0),
                            &axis));
    ExpectNear(axis, 9, 9, 9);
    ASSERT_TRUE(
        RimRimAxis(Rim{V(0, 0, 0), V(0, 0, 1), 1.0f}, Rim{V(3, 0, 0), V(0, 1, 0), 1.0f}, V(1, 0, 0), &axis));
    // The second rim lies in the xz plane and comes closest at (2, 0, 0), facing (1, 0, 0) on the
    // first.
    ExpectParallel(axis, 1, 0, 0, 1e-3f);
}

TEST_F(CylinderPairTest, BoxAndTriangleSetsAndTheirSeparations)
{
    const CollisionPrimitive c = Build(Cylinder(V(0, 0, 0), V(0, 0, 1), 1.0f, 1.0f));
    CollisionVolume bv = Box(V(3, 0.5f, 0), V(1, 1, 1));
    RotateZ(bv, 0.2f);
    const CollisionPrimitive box = Build(bv);
    Vector4 axes[kMaxCylinderAxes];
    ASSERT_EQ(BuildCylinderAxes(axes, &c, &box), 16u) << "the largest set";
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(Length(axes[i]), 1.0f, 1e-3f) << "axis " << i;

    const CollisionPrimitive square = Build(Box(V(3, 0, 0), V(1, 1, 1)));
    const PairResult r = Collide(c, square);
    EXPECT_NEAR(r.separation, 1.0f, 1e-5f);
    ExpectNear(r.normal, 1, 0, 0, 1e-5f);
    // The mirrored cell gives the same separation with the opposite normal.
    const PairResult m = Collide(square, c);
    // Exact equality and a zero tolerance: swapping the arguments may flip the normal but not
    // alter the separation even by rounding.
    EXPECT_EQ(m.separation, r.separation);
    ExpectNear(m.normal, -r.normal.x, -r.normal.y, -r.normal.z, 0.0f);

    const CollisionPrimitive t = Build(Triangle(V(-3, -3, -2), V(3, -3, -2), V(0, 3, -2)));
    ASSERT_EQ(BuildCylinderAxes(axes, &c, &t), 11u);
    const PairResult under = Collide(c, t);
    EXPECT_NEAR(under.separation, 1.0f, 1e-5f);
    ExpectNear(under.normal, 0, 0, -1, 1e-5f);
}

TEST_F(CylinderPairTest, RimPointOrientationAndSafeDirection)
{
    const Rim rim{V(0, 0, 1), V(0, 0, 1), 2.0f};
    // Only the part of the target across the rim axis counts: (3, 0, 5) gives the direction x, and
    // 2 along it from the centre is (2, 0, 1).
    ExpectNear(RimPointToward(rim, V(3, 0, 5)), 2, 0, 1);
    EXPECT_EQ(OrientationProduct(V(1, 0, 0), V(0, 1, 0), V(0, 0, 0), V(0, 0, 1)).x, 1.0f);
    EXPECT_EQ(OrientationProduct(V(0, 1, 0), V(1, 0, 0), V(0, 0, 0), V(0, 0, 1)).w, -1.0f);
    ExpectNear(SafeDirection(V(0, 0, 0), V(0, 3, 0), V(9, 9, 9), V(1, 0, 0), V(0, 0, 1)), 0, 1, 0);
    // Coincident points: across the second direction and (d1 x (p1 - p3)).
    const Vector4 s = SafeDirection(V(1, 0, 0), V(1, 0, 0), V(0, 0, 0), V(0, 0, 1), V(1, 0, 0));
    ExpectParallel(s, 0, 0, 1); // x x (z x x)

    Vector4 a = V(1.5f, -2, 3, 4), b = V(-7, 8.25f, -9, 10);
    SwapVectors(a, b);
    ExpectNear(a, -7, 8.25f, -9);
    EXPECT_EQ(a.w, 10.0f);
    ExpectNear(b, 1.5f, -2, 3);
    EXPECT_EQ(b.w, 4.0f);
    // The third word is a guard that shows exactly two words are written.
    uint32_t pair[3] = {1, 2, 3};
    StoreWordPair(pair, 0xDEADBEEFu, 42u);
    EXPECT_EQ(pair[0], 0xDEADBEEFu);
    EXPECT_EQ(pair[1], 42u);
    EXPECT_EQ(pair[2], 3u);
}

TEST_F(CylinderPairTest, SphereSeparationHasTheRightSignAndNeverExceedsTheDistance)
{
    std::mt19937 rng(117);
    std::uniform_real_distribution<float> place(-4.0f, 4.0f);
    const float h = 1.5f, r = 1.0f;
    const CollisionPrimitive c = Build(Cylinder(V(0, 0, 0), V(0, 0, 1), h, r));
    for (int trial = 0; trial < 500; ++trial)
    {
        const Vector4 p = V(place(rng), place(rng), place(rng));
        const float radial = std::hypot(p.x, p.y) - r;
        const float axial = std::fabs(p.z) - h;
        // Beyond both the side and a cap the rim is nearest, so the two gaps combine: (3, 0, 4)
        // has gaps 2 and 2.5 and distance about 3.2. Otherwise the larger value counts, which
        // inside is the negative depth to the nearest surface.
        const float distance = radial > 0 && axial > 0 ? std::hypot(radial, axial) : std::fmax(radial, axial);
        const PairResult s = Collide(c, Build(Sphere(p, 0.25f)));
        SCOPED_TRACE(trial);
        // The gap along a unit axis can't exceed the true distance, so where the rim is nearest
        // only this bound and the sign are checked.
        EXPECT_LE(s.separation, distance + 1e-4f);
        EXPECT_EQ(s.separation > 0.0f, distance > 0.0f);
        if (radial <= 0 || axial <= 0)
        {
            EXPECT_NEAR(s.separation, distance, 1e-4f) << "a face or the side is nearest";
        }
    }
}
