#include "collision/primitives/round_shape_casts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

struct RayCastResults
{
    Vector4 hit, travel, normal, inside;
};

RayCastResults CastSphere(const Vector4& origin, const Vector4& u, float maxT, const Vector4& centre,
                          float radius)
{
    RayCastResults c;
    RaySphereCast(c.hit, c.travel, c.normal, c.inside, origin, u, Splat(maxT), centre, Splat(radius));
    return c;
}

RayCastResults CastCylinder(const Vector4& origin, const Vector4& u, float maxT, const Vector4& point,
                            const Vector4& axis, float radius)
{
    RayCastResults c;
    RayCylinderCast(c.hit, c.travel, c.normal, c.inside, origin, u, Splat(maxT), point, axis, Splat(radius));
    return c;
}

::testing::AssertionResult CastNear(const Vector4& v, double x, double y, double z, double tolerance = 1e-5)
{
    if (std::fabs(v.x - x) > tolerance || std::fabs(v.y - y) > tolerance || std::fabs(v.z - z) > tolerance)
        return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return ::testing::AssertionSuccess();
}

const Vector4 kCastAlongX = {1, 0, 0, 0};
const Vector4 kCastAlongZ = {0, 0, 1, 0};

TEST(RaySphereCast, HitWithinTheLengthOnly)
{
    const Vector4 centre = Point3(3, 0, 0);
    RayCastResults c = CastSphere(Point3(0, 0, 0), kCastAlongX, 5, centre, 1);
    EXPECT_TRUE(MaskIs(c.hit, true, true, true, true));
    EXPECT_TRUE(MaskIs(c.inside, false, false, false, false));
    EXPECT_EQ(c.travel.x, 2.0f);
    EXPECT_TRUE(CastNear(c.normal, -1, 0, 0));

    // The contact lies exactly at maxT: not a hit, though t is the contact's.
    c = CastSphere(Point3(0, 0, 0), kCastAlongX, 2, centre, 1);
    EXPECT_TRUE(MaskIs(c.hit, false, false, false, false));
    EXPECT_EQ(c.travel.x, 2.0f);

    // Behind the origin: the full length and no hit.
    c = CastSphere(Point3(0, 0, 0), kCastAlongX, 5, Point3(-3, 0, 0), 1);
    EXPECT_TRUE(MaskIs(c.hit, false, false, false, false));
    EXPECT_EQ(c.travel.x, 5.0f);
    // Passing wide of it likewise.
    c = CastSphere(Point3(0, 2, 0), kCastAlongX, 5, centre, 1);
    EXPECT_TRUE(MaskIs(c.hit, false, false, false, false));
    EXPECT_EQ(c.travel.x, 5.0f);
}

TEST(RaySphereCast, StartInsideOrOnTheSurface)
{
    RayCastResults c = CastSphere(Point3(3.5f, 0, 0), kCastAlongX, 5, Point3(3, 0, 0), 1);
    EXPECT_TRUE(MaskIs(c.inside, true, true, true, true));
    EXPECT_TRUE(MaskIs(c.hit, false, false, false, false));
    EXPECT_EQ(c.travel.x, 0.0f);
    EXPECT_TRUE(CastNear(c.normal, 1, 0, 0));
    // On the surface counts as inside.
    c = CastSphere(Point3(2, 0, 0), kCastAlongX, 5, Point3(3, 0, 0), 1);
    EXPECT_TRUE(MaskIs(c.inside, true, true, true, true));
}

TEST(RayCylinderCast, EntersThroughTheSide)
{
    const RayCastResults c = CastCylinder(Point3(0, 0, 0), kCastAlongX, 5, Point3(3, 0, 7), kCastAlongZ, 1);
    EXPECT_TRUE(MaskIs(c.hit, true, true, true, true));
    EXPECT_TRUE(MaskIs(c.inside, false, false, false, false));
    EXPECT_NEAR(c.travel.x, 2.0f, 1e-5);
    EXPECT_TRUE(CastNear(c.normal, -1, 0, 0));

    // Obliquely: the normal is radial, perpendicular to the axis.
    const Vector4 u = {0.6f, 0, 0.8f, 0};
    const RayCastResults oblique = CastCylinder(Point3(0, 0.5f, 0), u, 10, Point3(3, 0, 0), kCastAlongZ, 1);
    EXPECT_TRUE(MaskIs(oblique.hit, true, true, true, true));
    EXPECT_NEAR(oblique.normal.z, 0.0f, 1e-6);
    const double x = 3 - std::sqrt(0.75);
    EXPECT_NEAR(oblique.travel.x, x / 0.6, 1e-4);
    EXPECT_TRUE(CastNear(oblique.normal, -std::sqrt(0.75), 0.5, 0, 1e-4));
}

TEST(RayCylinderCast, MissesAndStartsInside)
{
    struct Case
    {
        const char* name;
        Vector4 origin, u;
        bool inside;
    };
    const Case misses[] = {
        {"along the axis", Point3(5, 0, 0), kCastAlongZ, false},
        {"against the axis", Point3(5, 0, 0), {0, 0, -1, 0}, false},
        {"wide of it", Point3(0, 2, 0), kCastAlongX, false},
        {"beyond the length", Point3(-5, 0, 0), kCastAlongX, false},
        {"away from it", Point3(0, 0, 0), {-1, 0, 0, 0}, false},
        // On the surface is not inside, and an entry at exactly 0 is outside (0, 1).
        {"from the surface", Point3(2, 0, 0), kCastAlongX, false},
    };
    for (const Case& c : misses)
    {
        const RayCastResults r = CastCylinder(c.origin, c.u, 4, Point3(3, 0, 0), kCastAlongZ, 1);
        EXPECT_TRUE(MaskIs(r.hit, false, false, false, false)) << c.name;
        EXPECT_TRUE(MaskIs(r.inside, false, false, false, false)) << c.name;
        EXPECT_EQ(r.travel.x, 4.0f) << c.name;
        EXPECT_TRUE(LanesEqual(r.normal, 0, 0, 0, 0)) << c.name;
    }
    // From inside, even along the axis: distance 0, the radial offset as the normal.
    for (const Vector4& u : {kCastAlongX, kCastAlongZ})
    {
        const RayCastResults r = CastCylinder(Point3(3, 0.5f, 0), u, 4, Point3(3, 0, 0), kCastAlongZ, 1);
        EXPECT_TRUE(MaskIs(r.inside, true, true, true, true));
        EXPECT_TRUE(MaskIs(r.hit, false, false, false, false));
        EXPECT_EQ(r.travel.x, 0.0f);
        EXPECT_TRUE(CastNear(r.normal, 0, 1, 0));
    }
}

struct RayCapsuleResults
{
    Vector4 hit, travel, param, normal, inside;
};

RayCapsuleResults CastCapsule(const Vector4& origin, const Vector4& u, float maxT)
{
    // Axis z through the origin, half-length 1, radius 0.5.
    RayCapsuleResults c;
    RayCapsuleCast(c.hit, c.travel, c.param, c.normal, c.inside, origin, u, Splat(maxT), Point3(0, 0, 0),
                   kCastAlongZ, Splat(1), Splat(0.5f));
    return c;
}

TEST(RayCapsuleCast, SideCapsAndMisses)
{
    // Through the side.
    RayCapsuleResults c = CastCapsule(Point3(3, 0, 0.5f), {-1, 0, 0, 0}, 10);
    EXPECT_TRUE(MaskIs(c.hit, true, true, true, true));
    EXPECT_NEAR(c.travel.x, 2.5, 1e-5);
    EXPECT_NEAR(c.param.x, 0.5, 1e-5);
    EXPECT_TRUE(CastNear(c.normal, 1, 0, 0));

    // Through the side of the infinite cylinder beyond the end: the cap sphere decides.
    c = CastCapsule(Point3(3, 0, 1.2f), {-1, 0, 0, 0}, 10);
    EXPECT_TRUE(MaskIs(c.hit, true, true, true, true));
    EXPECT_NEAR(c.travel.x, 3 - std::sqrt(0.25 - 0.04), 1e-5);
    EXPECT_EQ(c.param.x, 1.0f);
    EXPECT_TRUE(CastNear(c.normal, std::sqrt(0.21) / 0.5, 0, 0.4, 1e-4));

    // Down the axis from beyond an end: inside the infinite cylinder, so the cap answers.
    c = CastCapsule(Point3(0, 0, 5), {0, 0, -1, 0}, 10);
    EXPECT_TRUE(MaskIs(c.hit, true, true, true, true));
    EXPECT_TRUE(MaskIs(c.inside, false, false, false, false));
    EXPECT_NEAR(c.travel.x, 3.5, 1e-5);
    EXPECT_EQ(c.param.x, 1.0f);
    EXPECT_TRUE(CastNear(c.normal, 0, 0, 1));

    // Parallel to the axis outside the radius: the cylinder's miss, parameter 0.
    c = CastCapsule(Point3(2, 0, 5), {0, 0, -1, 0}, 10);
    EXPECT_TRUE(MaskIs(c.hit, false, false, false, false));
    EXPECT_EQ(c.travel.x, 10.0f);
    EXPECT_EQ(c.param.x, 0.0f);
}

TEST(RayCapsuleCast, StartsInside)
{
    // In the cylindrical part.
    RayCapsuleResults c = CastCapsule(Point3(0.2f, 0, 0), kCastAlongX, 10);
    EXPECT_TRUE(MaskIs(c.inside, true, true, true, true));
    EXPECT_TRUE(MaskIs(c.hit, false, false, false, false));
    EXPECT_EQ(c.travel.x, 0.0f);
    // In a cap sphere beyond the half-length: the cap's inside result.
    c = CastCapsule(Point3(0, 0.1f, 1.3f), kCastAlongX, 10);
    EXPECT_TRUE(MaskIs(c.inside, true, true, true, true));
    EXPECT_TRUE(MaskIs(c.hit, false, false, false, false));
    EXPECT_EQ(c.travel.x, 0.0f);
    EXPECT_EQ(c.param.x, 1.0f);
    // Beyond the cap, within the infinite cylinder: not inside.
    c = CastCapsule(Point3(0, 0.1f, 1.6f), kCastAlongX, 10);
    EXPECT_TRUE(MaskIs(c.inside, false, false, false, false));
    EXPECT_TRUE(MaskIs(c.hit, false, false, false, false));
}
} // namespace
