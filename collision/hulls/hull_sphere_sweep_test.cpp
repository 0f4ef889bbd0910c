#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_test_support.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

Matrix44Affine SweepTranslation(float x, float y, float z)
{
    Matrix44Affine m = Identity();
    m.rows[3] = {x, y, z, 0};
    return m;
}

// The worked values hold to the last-place error of the refined estimates.
::testing::AssertionResult SweepNear(const Vector4& v, double x, double y, double z, double tolerance = 1e-4)
{
    if (std::fabs(v.x - x) > tolerance || std::fabs(v.y - y) > tolerance || std::fabs(v.z - z) > tolerance)
        return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << "), want (" << x
                                             << ", " << y << ", " << z << ")";
    return ::testing::AssertionSuccess();
}

struct SweepCase
{
    const char* name;
    Matrix44Affine transform;
    float r;
    Vector4 a, b;
    bool hit;
    Vector4 point, normal;
    double t;
};

const double kRimX = -1 - std::sqrt(0.25 - 0.04); // centre at contact beside the edge (-1, 1, z)

std::vector<SweepCase> SweepWorkedCases()
{
    return {
        {"face", Identity(), 0.5f, Point3(-3, 0, 0), Point3(3, 0, 0), true, Point3(-1.5f, 0, 0),
         Point3(-1, 0, 0), 0.25},
        {"rim", Identity(), 0.5f, Point3(-3, 1.2f, 0), Point3(3, 1.2f, 0), true,
         Point3(float(kRimX), 1.2f, 0), Point3(float((kRimX + 1) / 0.5), 0.4f, 0), (kRimX + 3) / 6},
        {"miss", Identity(), 0.5f, Point3(-3, 2, 0), Point3(3, 2, 0), false, {}, {}, 0},
        {"translated point", SweepTranslation(10, 0, 0), 0.0f, Point3(6, 0.3f, 0), Point3(12, 0.3f, 0), true,
         Point3(9, 0.3f, 0), Point3(-1, 0, 0), 0.5},
    };
}

// A hit as the case gives it, or the outputs as they were set before the call (7s).
void ExpectSweepResult(const SweepCase& c, const Vector4& point, const Vector4& normal, const Vector4& t)
{
    if (c.hit)
    {
        EXPECT_TRUE(SweepNear(point, c.point.x, c.point.y, c.point.z)) << c.name;
        EXPECT_TRUE(SweepNear(normal, c.normal.x, c.normal.y, c.normal.z)) << c.name;
        EXPECT_NEAR(t.x, c.t, 1e-4) << c.name;
        return;
    }
    EXPECT_TRUE(LanesEqual(point, 7, 7, 7, 0)) << c.name;
    EXPECT_TRUE(LanesEqual(normal, 7, 7, 7, 0)) << c.name;
    EXPECT_TRUE(LanesEqual(t, 7, 7, 7, 7)) << c.name;
}

TEST(HullSphereSweep, WorkedCasesOnTheCube)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 tolerance = Splat(1e-4f);
    for (const SweepCase& c : SweepWorkedCases())
    {
        Vector4 point = Point3(7, 7, 7), normal = point, t = Splat(7);
        uint8_t touched = 9;
        EXPECT_EQ(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), c.transform, Splat(c.r),
                                          c.a, c.b, tolerance),
                  c.hit)
            << c.name;
        EXPECT_EQ(touched, 0) << c.name;
        ExpectSweepResult(c, point, normal, t);
    }
}

TEST(HullSphereSweep, ResultComesBackThroughARotatedTransform)
{
    const TestHull box = TestHull::Box(1, 2, 3);
    // A quarter turn about z: hull x runs along world y, hull y along world -x.
    Matrix44Affine m = Identity();
    m.rows[0] = {0, 1, 0, 0};
    m.rows[1] = {-1, 0, 0, 0};
    m.rows[3] = {10, 20, 0, 0};
    Vector4 point, normal, t;
    uint8_t touched = 0;
    // Down world -y onto the face hull x = +1, which lies at world y = 21.
    ASSERT_TRUE(ConvexHull::SweepSphere(point, normal, t, touched, box.hull(), m, Splat(0.5f),
                                        Point3(10.5f, 30, 1), Point3(10.5f, 10, 1), Splat(1e-4f)));
    EXPECT_TRUE(SweepNear(point, 10.5, 21.5, 1));
    EXPECT_TRUE(SweepNear(normal, 0, 1, 0));
    EXPECT_NEAR(t.x, 8.5 / 20, 1e-5);
}

TEST(HullSphereSweep, StartContactsStopWithZeroInTheHullFrame)
{
    const TestHull cube = TestHull::Cube();
    const Matrix44Affine m = SweepTranslation(10, 0, 0);
    const Vector4 tolerance = Splat(1e-4f);
    struct Case
    {
        const char* name;
        Vector4 a, b;
        float r;
        Vector4 local; // a in the hull's frame
        Vector4 u;
    };
    const Case cases[] = {
        {"inside, by projection", Point3(10, 0, 0), Point3(13, 0, 0), 0.5f, Point3(0, 0, 0), Point3(1, 0, 0)},
        {"inside a bare hull", Point3(10.5f, 0, 0), Point3(10.5f, 0, 3), 0.0f, Point3(0.5f, 0, 0),
         Point3(0, 0, 1)},
        {"in the slab, moving along the face", Point3(8.8f, 0, 0), Point3(8.8f, 3, 0), 0.5f,
         Point3(-1.2f, 0, 0), Point3(0, 1, 0)},
        {"on the rim", Point3(8.8f, 1.2f, 0), Point3(8.8f, 3, 0), 0.5f, Point3(-1.2f, 1.2f, 0),
         Point3(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        Vector4 point, normal, t = Splat(7);
        uint8_t touched = 0;
        EXPECT_FALSE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), m, Splat(c.r), c.a, c.b,
                                             tolerance))
            << c.name;
        EXPECT_EQ(touched, 1) << c.name;
        EXPECT_TRUE(LanesEqual(t, 0, 0, 0, 0)) << c.name;
        EXPECT_TRUE(SweepNear(point, c.local.x, c.local.y, c.local.z, 1e-6)) << c.name;
        EXPECT_TRUE(SweepNear(normal, -c.u.x, -c.u.y, -c.u.z, 1e-6)) << c.name;
    }
}

TEST(HullSphereSweep, StartOutsideMovingAwayIsAMiss)
{
    // Above the top and moving up: the bottom face's backward projection must not stop it.
    const TestHull cube = TestHull::Cube();
    Vector4 point = Point3(7, 7, 7), normal = point, t = Splat(7);
    uint8_t touched = 9;
    EXPECT_FALSE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), Identity(), Splat(0.5f),
                                         Point3(0, 0, 2), Point3(0, 0, 3), Splat(1e-4f)));
    EXPECT_EQ(touched, 0);
    EXPECT_TRUE(LanesEqual(t, 7, 7, 7, 7));
    EXPECT_TRUE(LanesEqual(point, 7, 7, 7, 0));

    // Within r of the top the same start still counts as touching.
    EXPECT_FALSE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), Identity(), Splat(0.5f),
                                         Point3(0, 0, 1.2f), Point3(0, 0, 3), Splat(1e-4f)));
    EXPECT_EQ(touched, 1);
    EXPECT_TRUE(LanesEqual(t, 0, 0, 0, 0));
}

TEST(HullSphereSweep, EdgeCasesOfThePlaneStep)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 tolerance = Splat(1e-4f);
    Vector4 point = Point3(7, 7, 7), normal = point, t = Splat(7);
    uint8_t touched = 0;
    // Ending exactly on the pushed-out plane (e = 0) takes nothing; stopping short likewise.
    EXPECT_FALSE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), Identity(), Splat(0.5f),
                                         Point3(-3, 0, 0), Point3(-1.5f, 0, 0), tolerance));
    EXPECT_FALSE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), Identity(), Splat(0.5f),
                                         Point3(-3, 0, 0), Point3(-2, 0, 0), tolerance));
    EXPECT_TRUE(LanesEqual(t, 7, 7, 7, 7));

    // r = 0 is a point against the bare faces.
    ASSERT_TRUE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), Identity(), Splat(0),
                                        Point3(-3, 0.3f, 0), Point3(3, 0.3f, 0), tolerance));
    EXPECT_TRUE(SweepNear(point, -1, 0.3, 0, 1e-6));
    EXPECT_NEAR(t.x, 2.0 / 6, 1e-6);

    // Onto the edge (-1, -1, z) exactly: faces -x and -y give the same t, the lower index wins.
    ASSERT_TRUE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), Identity(), Splat(0),
                                        Point3(-3, -3, 0), Point3(3, 3, 0), tolerance));
    EXPECT_TRUE(SweepNear(normal, -1, 0, 0, 1e-6));
    EXPECT_TRUE(SweepNear(point, -1, -1, 0, 1e-5));
}

TEST(HullSphereSweep, AFaceIsEnteredOnlyWhenTheApproachIsSteeperThanTheParallelLimit)
{
    // A point grazing the face x = -1 of the cube: u.x is 1.5e-5 in the first sweep, past the
    // limit of 1e-5, so the face is met; 0.6e-5 in the second, taken as parallel, so the same kind
    // of crossing is a miss (a point has no rim or slab to fall back on).
    const TestHull cube = TestHull::Cube();
    const Vector4 tolerance = Splat(1e-4f);
    Vector4 point = Point3(7, 7, 7), normal = point, t = Splat(7);
    uint8_t touched = 9;
    ASSERT_TRUE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), Identity(), Splat(0),
                                        Point3(-1.00001f, -0.7f, 0.35f), Point3(-1.00001f + 2.4e-5f, 0.9f, 0.35f),
                                        tolerance));
    EXPECT_EQ(touched, 0);
    EXPECT_TRUE(SweepNear(normal, -1, 0, 0, 1e-6));
    EXPECT_TRUE(SweepNear(point, -1, -0.7 + 1.6 * (1e-5 / 2.4e-5), 0.35, 5e-3));
    EXPECT_NEAR(t.x, 1e-5 / 2.4e-5, 5e-3);

    point = Point3(7, 7, 7), normal = point, t = Splat(7);
    EXPECT_FALSE(ConvexHull::SweepSphere(point, normal, t, touched, cube.hull(), Identity(), Splat(0),
                                         Point3(-1.000002f, -0.7f, 0.35f),
                                         Point3(-1.000002f + 0.96e-5f, 0.9f, 0.35f), tolerance));
    EXPECT_EQ(touched, 0);
    EXPECT_TRUE(LanesEqual(t, 7, 7, 7, 7));
}

TEST(HullSphereSweep, HullWithoutFacesIsAMiss)
{
    const TestHull cloud({{0, 0, 0}, {1, 0, 0}}, {});
    Vector4 point = Point3(7, 7, 7), normal = point, t = Splat(7);
    uint8_t touched = 9;
    EXPECT_FALSE(ConvexHull::SweepSphere(point, normal, t, touched, cloud.hull(), Identity(), Splat(0.5f),
                                         Point3(-3, 0, 0), Point3(3, 0, 0), Splat(1e-4f)));
    EXPECT_EQ(touched, 0);
    EXPECT_TRUE(LanesEqual(t, 7, 7, 7, 7));
    EXPECT_EQ(ConvexHull::SweepSphereByFaceWalk(point, normal, t, cloud.hull(), Identity(), Splat(0.5f),
                                                Point3(-3, 0, 0), Point3(3, 0, 0), Splat(1e-4f)),
              0);
    EXPECT_TRUE(LanesEqual(t, 7, 7, 7, 7));
}

TEST(HullSphereSweepByFaceWalk, WorkedCasesOnTheCube)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 tolerance = Splat(1e-4f);
    for (const SweepCase& c : SweepWorkedCases())
    {
        Vector4 point = Point3(7, 7, 7), normal = point, t = Splat(7);
        EXPECT_EQ(ConvexHull::SweepSphereByFaceWalk(point, normal, t, cube.hull(), c.transform, Splat(c.r),
                                                    c.a, c.b, tolerance),
                  c.hit ? 1 : 0)
            << c.name;
        ExpectSweepResult(c, point, normal, t);
    }
}

TEST(HullSphereSweepByFaceWalk, StartInsideAndShortSweeps)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 tolerance = Splat(1e-4f);
    Vector4 point = Point3(7, 7, 7), normal = point, t = Splat(7);
    // Starting inside: the first face test holds a negative parameter.
    EXPECT_EQ(ConvexHull::SweepSphereByFaceWalk(point, normal, t, cube.hull(), Identity(), Splat(0.5f),
                                                Point3(0, 0, 0), Point3(3, 0, 0), tolerance),
              0);
    EXPECT_TRUE(LanesEqual(point, 7, 7, 7, 0));

    // Ending before contact: no hit, yet the outputs have been through M (a translation here).
    point = Point3(1, 2, 3);
    normal = Point3(0, 1, 0);
    EXPECT_EQ(ConvexHull::SweepSphereByFaceWalk(point, normal, t, cube.hull(), SweepTranslation(10, 0, 0),
                                                Splat(0.5f), Point3(7, 0, 0), Point3(8, 0, 0), tolerance),
              0);
    EXPECT_TRUE(LanesEqual(point, 11, 2, 3, 0));
    EXPECT_TRUE(LanesEqual(normal, 0, 1, 0, 0));
}
// The walk tests only faces on its way and those sharing a vertex with where it stopped; the
// refinement among those neighbours must bring it to the face the sweep over every face picks.
// Paths through the octahedron and a twelve-sided pyramid come in at faces, edges and corners,
// from directions that start the walk away from the entry face.
TEST(HullSphereSweepByFaceWalk, AgreesWithTheSweepOverEveryFace)
{
    const TestHull hulls[] = {TestHull::Octahedron(), TestHull::Pyramid(12), TestHull::Prism(7)};
    const Vector4 tolerance = Splat(1e-4f);
    uint32_t hits = 0;
    for (uint32_t h = 0; h < 3; ++h)
        for (int i = 0; i < 24; ++i)
        {
            // Starts on a sphere of radius 4 around the hull, aimed past the centre by an offset.
            const float theta = 0.37f + 0.71f * float(i), phi = 0.2f + 0.53f * float(i % 7);
            const Vector4 a = Point3(4 * std::cos(theta) * std::sin(phi), 4 * std::sin(theta) * std::sin(phi),
                                     4 * std::cos(phi));
            const Vector4 aim = Point3(0.3f * std::sin(1.3f * float(i)), 0.25f * std::cos(0.9f * float(i)),
                                       0.2f * std::sin(0.7f * float(i)));
            const Vector4 b = Point3(2 * aim.x - a.x, 2 * aim.y - a.y, 2 * aim.z - a.z);
            for (const float r : {0.0f, 0.3f})
            {
                SCOPED_TRACE(testing::Message() << "hull " << h << " path " << i << " r " << r);
                Vector4 p1 = Point3(7, 7, 7), n1 = p1, t1 = Splat(7);
                Vector4 p2 = p1, n2 = p1, t2 = t1;
                uint8_t touched = 0;
                const bool every = ConvexHull::SweepSphere(p1, n1, t1, touched, hulls[h].hull(), Identity(),
                                                           Splat(r), a, b, tolerance);
                const uint8_t walked = ConvexHull::SweepSphereByFaceWalk(p2, n2, t2, hulls[h].hull(), Identity(),
                                                                         Splat(r), a, b, tolerance);
                ASSERT_EQ(walked, every ? 1 : 0);
                if (!every)
                    continue;
                ++hits;
                EXPECT_NEAR(t2.x, t1.x, 1e-4f);
                EXPECT_TRUE(SweepNear(p2, p1.x, p1.y, p1.z, 1e-3));
                EXPECT_TRUE(SweepNear(n2, n1.x, n1.y, n1.z, 1e-3));
            }
        }
    EXPECT_GT(hits, 100u) << "most paths meet the hull";
}
} // namespace
