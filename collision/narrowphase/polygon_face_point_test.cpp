/*
 * Calls PolygonFacePoint on one flat outline with N along +Z and compares the result with
 * hand-worked points for queries over the inside, beyond an edge and beyond a corner, then repeats
 * the call with too few vertices.
 */
#include <gtest/gtest.h>

#include "collision/hulls/kernel_result_test_support.h"
#include "collision/narrowphase/polygon_face_point.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(PolygonFacePoint, ProjectedOrClampedOntoTheWalkedEdge)
{
    // A house-shaped pentagon wound about −Z.
    const Vector4 v[5] = {Point3(0, 0, 0), Point3(0, 1, 0), Point3(0.5f, 1.5f, 0), Point3(1, 1, 0),
                          Point3(1, 0, 0)};
    struct Case
    {
        Vector4 x, want;
    } cases[] = {
        {Point3(0.5f, 0.5f, 3), Point3(0.5f, 0.5f, 0)},
        {Point3(2, 0.5f, 3), Point3(1, 0.5f, 0)},
        {Point3(-1, 0.5f, -2), Point3(0, 0.5f, 0)},
        {Point3(0.5f, -3, 1), Point3(0.5f, 0, 0)},
        {Point3(3, 3, 1), Point3(1, 1, 0)}, // beyond a corner: clamped to the edge's end
    };
    for (const Case& c : cases)
    {
        Vector4 out;
        // The returned reference must be out itself, not a copy.
        EXPECT_EQ(&PolygonFacePoint(out, Point3(0, 0, 1), v, c.x), &out);
        EXPECT_TRUE(LanesWithin(out, c.want.x, c.want.y, c.want.z, 0, 1e-5f)) << c.x.x << " " << c.x.y;
    }
    // Nines in all four lanes make any write visible: the span below covers just two vertices, so
    // out must come back unchanged.
    Vector4 out = Splat(9.0f);
    PolygonFacePoint(out, Point3(0, 0, 1), std::span<const Vector4>(v, 2), Point3(0.5f, 0.5f, 3));
    EXPECT_TRUE(LanesEqual(out, 9, 9, 9, 9));
}
} // namespace
