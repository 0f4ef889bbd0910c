/*
 * Checks four per-face steps of the hull ray casts and sweeps against the x = +1 face of a cube,
 * working the expected numbers out by hand. Each check seeds the hit state (t, found and, where
 * used, point, normal or face) with marker values, makes the call, then reads back what was
 * replaced and what stayed. The marker values matter because these steps fold into state the
 * caller owns, so a refused hit must leave it as it was.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Cube fixture faces: 0 is x = +1, 1 is x = -1.
constexpr uint32_t kHitPlusX = 0;

TEST(HullFaceHits, SweptHitDividesTrulyAndOnlyMinusInfinityBeatsAStoredHit)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    // Since b and D both lie on the x axis, q = (1.5 - a, 0, 0) stays over the face for every a
    // used here, so only the fraction a / c decides the outcome.
    const Vector4 n = {1, 0, 0, 0}, b = Point3(1.5f, 0, 0), D = {-1, 0, 0, 0};
    const Vector4 s = Splat(0.5f), tolerance = Splat(1e-4f);
    struct Case
    {
        uint8_t found;
        float stored, a, c;
        bool taken;
    };
    // With c = 0 the fractions are +infinity, NaN and -infinity for a = 1, 0 and -1. An empty
    // state takes all three, while a stored 0.5 is greater only than -infinity, as comparisons
    // with NaN are false. In the last two cases 1 / 4 = 0.25 beats 0.5 but not an equal 0.25.
    const Case cases[] = {
        {0, 0.5f, 1, 0, true},  {0, 0.5f, 0, 0, true},  {0, 0.5f, -1, 0, true}, {1, 0.5f, 1, 0, false},
        {1, 0.5f, 0, 0, false}, {1, 0.5f, -1, 0, true}, {1, 0.5f, 1, 4, true},  {1, 0.25f, 1, 4, false},
    };
    for (const Case& c : cases)
    {
        Vector4 point = Point3(7, 7, 7), normal = Point3(7, 7, 7), t = Splat(c.stored);
        uint8_t found = c.found;
        ConvexHull::AcceptSweptFaceHit(point, normal, t, found, hull, kHitPlusX, n, b, D, Splat(c.a),
                                       Splat(c.c), s, tolerance);
        EXPECT_EQ(found, 1);
        if (c.taken)
        {
            // NaN never equals itself, so the 0 / 0 case needs isnan rather than a comparison.
            const float want = c.a / c.c;
            EXPECT_TRUE(std::isnan(want) ? std::isnan(t.x) : t.x == want) << c.a << "/" << c.c;
            EXPECT_TRUE(LanesEqual(point, 1.5f - c.a, 0, 0, 0));
            EXPECT_TRUE(LanesEqual(normal, 1, 0, 0, 0));
        }
        else
        {
            EXPECT_EQ(t.x, c.stored) << c.a << "/" << c.c;
            EXPECT_TRUE(LanesEqual(point, 7, 7, 7, 0));
        }
    }

    // Off the moved face: nothing, even for an empty state.
    Vector4 point, normal, t = Splat(3);
    uint8_t found = 0;
    // The offset n * s moves the face along x only, so its edge plane stays at y = 1 and a point
    // at y = 1.6 is outside by far more than the tolerance.
    ConvexHull::AcceptSweptFaceHit(point, normal, t, found, hull, kHitPlusX, n, Point3(1.5f, 1.6f, 0), D,
                                   Splat(1), Splat(4), s, tolerance);
    EXPECT_EQ(found, 0);
}

TEST(HullFaceHits, ProjectionTouchReplacesAnyEarlierHit)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const Vector4 u = {-1, 0, 0, 0}, tolerance = Splat(1e-4f);
    Vector4 point = Point3(5, 5, 5), normal = point, t = Splat(0.3f);
    uint8_t found = 1, touched = 0;
    // From (0.5, 0, 0) back along u by 0.5 lands on the face x = 1.
    EXPECT_TRUE(ConvexHull::TouchFaceByProjection(point, normal, t, found, touched, hull, kHitPlusX,
                                                  Point3(0.5f, 0, 0), u, Splat(-0.5f), tolerance));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(touched, 1);
    EXPECT_TRUE(LanesEqual(t, 0, 0, 0, 0));
    // The stored point is the start p, not the projection (1, 0, 0) that was tested against the
    // face.
    EXPECT_TRUE(LanesEqual(point, 0.5f, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(normal, 1, 0, 0, 0));

    touched = 0;
    t = Splat(0.3f);
    // The projection keeps y = 1.5, beyond the edge at y = 1, so the stored hit survives.
    EXPECT_FALSE(ConvexHull::TouchFaceByProjection(point, normal, t, found, touched, hull, kHitPlusX,
                                                   Point3(0.5f, 1.5f, 0), u, Splat(-0.5f), tolerance));
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(t.x, 0.3f);
}

TEST(HullFaceHits, RayAgainstAnInflatedFace)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const Vector4 tolerance = Splat(1e-4f), in = {-1, 0, 0, 0}, down = {0, -1, 0, 0};
    struct Case
    {
        const char* name;
        Vector4 o, d;
        float r;
        bool result;
        uint8_t found;
        double t;
    };
    // At x = 1.2 the ray enters the cylinder at y = 1 + sqrt(0.21), about 1.458, so starting from
    // y = 1.2 the entry lies behind it, at about -0.258.
    const double rim = 1.2 - (1 + std::sqrt(0.25 - 0.04)); // along -y beside the edge (1, 1, z), from y = 1.2
    // The result is false only when the stored t is negative, meaning the start is already inside
    // the inflated shape. A plain miss still returns true. At y = 1.6 the ray misses the rim too,
    // being 0.6 from the edge with radius 0.5.
    const Case cases[] = {
        {"head-on, pushed out by r", Point3(3, 0, 0), in, 0.5f, true, 1, 1.5},
        {"bare plane", Point3(3, 0, 0), in, 0.0f, true, 1, 2.0},
        {"negative radius moves the plane in", Point3(3, 0, 0), in, -0.5f, true, 1, 2.5},
        {"over the face below the pushed-out plane", Point3(1.2f, 0, 0), in, 0.5f, false, 1, -0.3},
        {"off the face", Point3(3, 1.6f, 0), in, 0.5f, true, 0, 0},
        {"parallel, meets the rim", Point3(1.2f, 3, 0), down, 0.5f, true, 1, 3 - 1.2 + rim},
        {"parallel with no rim", Point3(1.2f, 3, 0), down, -0.5f, true, 0, 0},
        {"parallel, starts in the rim", Point3(1.2f, 1.2f, 0), down, 0.5f, false, 1, rim},
    };
    for (const Case& c : cases)
    {
        Vector4 t = Splat(9);
        uint8_t found = 0;
        EXPECT_EQ(ConvexHull::RayCastInflatedFace(found, t, hull, Splat(c.r), c.o, c.d, kHitPlusX, tolerance),
                  c.result)
            << c.name;
        EXPECT_EQ(found, c.found) << c.name;
        if (c.found)
            EXPECT_NEAR(t.x, c.t, 1e-5) << c.name;
        else
            EXPECT_EQ(t.x, 9.0f) << c.name;
    }
}

TEST(HullFaceHits, LaterFaceHitKeepsTheLatestCrossing)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHull* hull = cube.hull();
    const uint32_t face = kHitPlusX;
    const Vector4 in = {-1, 0, 0, 0}, out = {1, 0, 0, 0}, tolerance = Splat(1e-4f);

    Vector4 t = Splat(0.2f);
    uint32_t f = 77;
    uint8_t entering = 9;
    ConvexHull::AcceptLaterFaceHit(t, f, entering, hull, Splat(0.5f), &face, in, tolerance);
    EXPECT_TRUE(LanesEqual(t, 0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(f, face);
    EXPECT_EQ(entering, 1);

    // Not later than the stored crossing: nothing.
    f = 77;
    ConvexHull::AcceptLaterFaceHit(t, f, entering, hull, Splat(0.5f), &face, out, tolerance);
    EXPECT_EQ(f, 77u);

    // Leaving through the face counts beyond the tolerance only.
    t = Splat(-1);
    ConvexHull::AcceptLaterFaceHit(t, f, entering, hull, Splat(0.5f), &face, out, tolerance);
    EXPECT_EQ(entering, 0);
    EXPECT_EQ(t.x, 0.5f);
    t = Splat(-1);
    entering = 9;
    // Here t equals the tolerance, which passes the floor but is not beyond the tolerance, so the
    // call returns before writing anything.
    ConvexHull::AcceptLaterFaceHit(t, f, entering, hull, Splat(1e-4f), &face, out, tolerance);
    EXPECT_EQ(entering, 9);
    EXPECT_EQ(t.x, -1.0f);

    // The floor 1e-6 - tolerance, formed in double precision: at it nothing, just above it taken.
    const float floor = float(1e-6 - double(1e-4f));
    t = Splat(-1);
    ConvexHull::AcceptLaterFaceHit(t, f, entering, hull, Splat(floor), &face, in, tolerance);
    EXPECT_EQ(t.x, -1.0f);
    const float above = std::nextafter(floor, 1.0f);
    // An entering face needs only to pass the floor, so even this slightly negative t is taken.
    ConvexHull::AcceptLaterFaceHit(t, f, entering, hull, Splat(above), &face, in, tolerance);
    EXPECT_EQ(t.x, above);
    EXPECT_EQ(entering, 1);

    // A tolerance whose floor differs by a bit between single and double precision: 1e-6 - tau
    // is 9.69630833e-07 formed in double and 9.69630719e-07 in single.
    const float fine = std::bit_cast<float>(0x33026F50u);
    const float doubleFloor = float(1e-6 - double(fine));
    // The next check tells the two precisions apart only if the floors differ. Against the lower
    // single-precision floor this t would be taken.
    ASSERT_NE(doubleFloor, 1e-6f - fine);
    t = Splat(-1);
    ConvexHull::AcceptLaterFaceHit(t, f, entering, hull, Splat(doubleFloor), &face, in, Splat(fine));
    EXPECT_EQ(t.x, -1.0f);
}
} // namespace
