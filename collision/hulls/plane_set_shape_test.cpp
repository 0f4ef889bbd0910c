/*
 * Checks the segment sweeps against a cube of half size 0.5, with contacts worked out by hand. The
 * cases cover a face hit in place and after a translation, a zero-radius ray through both record
 * forms, an edge hit on a rotated cube, and a start inside the solid. Two local helpers serve
 * them: one compares three lanes within a tolerance, the other builds a placement that only
 * translates.
 */
#include "collision/hulls/plane_set_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/primitives/lane_test_support.h"
#include "collision/primitives/plane_set_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

::testing::AssertionResult ShapeNear(const Vector4& v, double x, double y, double z, double tolerance = 1e-5)
{
    if (std::fabs(v.x - x) > tolerance || std::fabs(v.y - y) > tolerance || std::fabs(v.z - z) > tolerance)
        return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return ::testing::AssertionSuccess();
}

Matrix44Affine ShapeTranslation(float x, float y, float z)
{
    Matrix44Affine m = Identity();
    m.rows[3] = {x, y, z, 0};
    return m;
}

TEST(PlaneSetShapeSweep, FaceHitsInWorldSpace)
{
    const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    Vector4 point, normal, fraction;
    // Ending exactly at the contact: fraction 1 for a face.
    ASSERT_TRUE(PlaneSetShapeSweep(point, normal, fraction, cube.Long(), Identity(), Splat(0.5f),
                                   Point3(-3, 0, 0), Point3(-1, 0, 0)));
    // The face is at x = -0.5 and the radius is 0.5, so the centre stops at x = -1, the segment's
    // very end, which still counts as a hit.
    EXPECT_NEAR(fraction.x, 1.0, 1e-6);
    EXPECT_TRUE(ShapeNear(point, -1, 0, 0));
    EXPECT_TRUE(ShapeNear(normal, -1, 0, 0));

    // A pure translation moves the point only.
    Vector4 movedPoint, movedNormal, movedFraction;
    // This run is the baseline; the next shifts cube and segment alike by (5, 6, 7), so fraction
    // and normal must not change.
    ASSERT_TRUE(PlaneSetShapeSweep(point, normal, fraction, cube.Long(), Identity(), Splat(0.25f),
                                   Point3(-3, 0.1f, 0), Point3(3, 0.1f, 0)));
    ASSERT_TRUE(PlaneSetShapeSweep(movedPoint, movedNormal, movedFraction, cube.Long(),
                                   ShapeTranslation(5, 6, 7), Splat(0.25f), Point3(2, 6.1f, 7),
                                   Point3(8, 6.1f, 7)));
    EXPECT_NEAR(movedFraction.x, fraction.x, 1e-6);
    EXPECT_TRUE(ShapeNear(movedNormal, normal.x, normal.y, normal.z, 1e-6));
    EXPECT_TRUE(ShapeNear(movedPoint, point.x + 5, point.y + 6, point.z + 7, 1e-5));
    EXPECT_NEAR(fraction.x, 2.25 / 6, 1e-6);

    // r = 0: a ray cast, through the compact form too.
    ASSERT_TRUE(PlaneSetShapeSweepEntry(point, normal, fraction, cube.Long(), Identity(), Splat(0),
                                        Point3(-3, 0.1f, 0), Point3(3, 0.1f, 0)));
    // With no radius the ray reaches the face itself at x = -0.5, 2.5 units along.
    EXPECT_NEAR(fraction.x, 2.5 / 6, 1e-6);
    ASSERT_TRUE(PlaneSetShapeSweepFacesEntry(point, normal, fraction, cube.Compact(), Identity(), Splat(0),
                                             Point3(-3, 0.1f, 0), Point3(3, 0.1f, 0)));
    EXPECT_NEAR(fraction.x, 2.5 / 6, 1e-6);
    EXPECT_TRUE(ShapeNear(point, -0.5, 0.1, 0));
}

TEST(PlaneSetShapeSweep, RotatedShapeEdgeContact)
{
    const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    // A quarter turn about z: shape x runs along world y.
    Matrix44Affine m = Identity();
    m.rows[0] = {0, 1, 0, 0};
    m.rows[1] = {-1, 0, 0, 0};
    m.rows[3] = {10, 0, 0, 0};
    // Down world -y past the shape's edge at shape (0.5, 0.5), world (9.5, 0.5).
    Vector4 point, normal, fraction;
    // The path at x = 9.3 runs 0.2 outside the side at 9.5, less than the radius, so the sphere
    // meets the edge and not a face.
    ASSERT_TRUE(PlaneSetShapeSweep(point, normal, fraction, cube.Long(), m, Splat(0.5f), Point3(9.3f, 3, 0),
                                   Point3(9.3f, -3, 0)));
    // At contact the centre is 0.5 from the edge and 0.2 of that offset is along x, so y is 0.5 +
    // sqrt(0.21), about 0.958.
    const double y = 0.5 + std::sqrt(0.25 - 0.04);
    EXPECT_NEAR(fraction.x, (3 - y) / 6, 1e-5);
    EXPECT_TRUE(ShapeNear(point, 9.3, y, 0, 1e-4));
    // The normal is the offset from edge to centre over the radius: -0.2 / 0.5 = -0.4 in x.
    EXPECT_TRUE(ShapeNear(normal, -0.4, (y - 0.5) / 0.5, 0, 1e-4));
    // The faces-only form enters the moved plane there and finds the centre within r of it.
    EXPECT_TRUE(PlaneSetShapeSweepFaces(point, normal, fraction, cube.Compact(), m, Splat(0.5f),
                                        Point3(9.3f, 3, 0), Point3(9.3f, -3, 0)));
    // The normal is that of the entered face, shape +x turned to world +y, without the edge's
    // slant.
    EXPECT_TRUE(ShapeNear(normal, 0, 1, 0, 1e-6));
}

TEST(PlaneSetShapeSweep, StartInsideStillWritesTheOutputs)
{
    const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    // The 7s mark the outputs, so a call that returned before writing would leave them behind.
    Vector4 point = {7, 7, 7, 7}, normal = point, fraction = point;
    EXPECT_FALSE(PlaneSetShapeSweep(point, normal, fraction, cube.Long(), Identity(), Splat(0.1f),
                                    Point3(0, 0, 0), Point3(3, 0, 0)));
    EXPECT_NE(fraction.x, 7.0f);
    EXPECT_NE(point.x, 7.0f);
    // Refilled, since the first call has overwritten both.
    fraction = point = {7, 7, 7, 7};
    EXPECT_FALSE(PlaneSetShapeSweepFaces(point, normal, fraction, cube.Compact(), Identity(), Splat(0.1f),
                                         Point3(0, 0, 0), Point3(3, 0, 0)));
    EXPECT_NE(fraction.x, 7.0f);
}
} // namespace
