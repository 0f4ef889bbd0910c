/*
 * Checks that the face and edge axis methods of ConvexHull give the same bits as the free
 * operations called through a HullHandle. The first test runs both forms from equal starting axes
 * over a set of hulls and drawn shapes; the second passes one axis through three methods on a hull
 * built without faces and expects it unchanged.
 */
#include <gtest/gtest.h>

#include "collision/hulls/cylinder_edge_axes.h"
#include "collision/hulls/hull_face_axes.h"
#include "collision/hulls/separating_axis_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(HullMemberAxes, MembersLeaveTheBestAxisOfTheFreeOperations)
{
    ShapeDice dice(142);
    // The member form of the cylinder edge test takes no margin while the free form requires one;
    // the two are expected to agree at zero.
    const Vector4 noMargin = Splat(0.0f);
    for (const TestHull& fixture : SeparatingAxisHulls())
    {
        const ConvexHull& hull = *fixture.hull();
        const HullHandle handle = {&hull};
        for (int trial = 0; trial < 40; ++trial)
        {
            const Vector4 seed = {0, 1, 0, float(dice.Uniform(-2, 1))};
            const Vector4 q = dice.Place();
            const Vector3 point = {q.x, q.y, q.z, 0};
            const SegmentFeatures segment = dice.Segment();
            const CapsuleShape cylinder = dice.Cylinder();
            const BoxFeatures box = dice.Box();
            const TriangleFeatures triangle = dice.Triangle();
            // The lambdas capture this trial's shapes by reference, so the table is rebuilt in
            // each trial.
            struct Pair
            {
                const char* what;
                AxisFamily member, free;
            } pairs[] = {
                {"point", [&](Vector4& b) { hull.FaceAxesVsPoint(point, b); },
                 [&](Vector4& b) { HullFaceAxesVsPoint(handle, point, b); }},
                {"segment", [&](Vector4& b) { hull.FaceAxesVsSegment(segment, b); },
                 [&](Vector4& b) { HullFaceAxesVsSegment(handle, segment, b); }},
                {"cylinder", [&](Vector4& b) { hull.FaceAxesVsCylinder(cylinder, b); },
                 [&](Vector4& b) { HullFaceAxesVsCylinder(handle, cylinder, b); }},
                {"box", [&](Vector4& b) { hull.FaceAxesVsBox(box, b); },
                 [&](Vector4& b) { HullFaceAxesVsBox(handle, box, b); }},
                {"triangle", [&](Vector4& b) { hull.FaceAxesVsTriangle(triangle, b); },
                 [&](Vector4& b) { HullFaceAxesVsTriangle(handle, triangle, b); }},
                {"cylinder edges", [&](Vector4& b) { hull.EdgeAxesVsCylinder(cylinder, b); },
                 [&](Vector4& b) { HullEdgeAxesVsCylinder(handle, cylinder, noMargin, b); }},
            };
            for (const Pair& pair : pairs)
            {
                // The operations update the axis in place, so each form gets its own copy of the
                // seed and neither starts from the other's result.
                Vector4 viaMember = seed, viaFree = seed;
                pair.member(viaMember);
                pair.free(viaFree);
                EXPECT_TRUE(SameBits(viaMember, viaFree)) << pair.what;
            }
        }
    }
}

TEST(HullMemberAxes, HullsWithoutFacesOrEdgesLeaveTheBestAxis)
{
    const TestHull cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {});
    const ConvexHull& hull = *cloud.hull();
    const Vector4 seed = {1, 0, 0, -4};
    CapsuleShape cylinder;
    cylinder.SetFromEndPoints(Point(3, 0, 0), Point(3, 0, 2), Splat(0.5f));
    // One axis runs through all three calls, so the single comparison at the end covers them
    // together.
    Vector4 best = seed;
    hull.FaceAxesVsPoint({3, 3, 3, 0}, best);
    hull.FaceAxesVsCylinder(cylinder, best);
    hull.EdgeAxesVsCylinder(cylinder, best);
    EXPECT_TRUE(SameBits(best, seed));
}
} // namespace
