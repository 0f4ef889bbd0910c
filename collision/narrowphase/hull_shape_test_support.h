#pragma once
// Hull-type physics shapes over the hull library's test records, for the narrow-phase tests.
#include <utility>
#include <vector>

#include "collision/hulls/convex_hull_test_support.h"
#include "physics/physics_shape.h"

namespace ko::collision::test
{
// A hull shape over a test hull, placed at `position` with the identity rotation (rows may be
// changed afterwards).
struct HullShapeFixture
{
    TestHull hull;
    PhysicsShape shape{};

    HullShapeFixture(TestHull h, const Vector4& position) : hull(std::move(h))
    {
        shape.type = 5;
        for (int i = 0; i < 3; ++i)
            (&shape.transform.rows[i].x)[i] = 1.0f;
        ConvexHullShape::InitFromHull(&shape.area.hull, hull.hull());
        shape.transform.rows[3] = Vector4{position.x, position.y, position.z, 1.0f};
        shape.ownerEntry = 7;
    }
};

// A box of half extents 1 whose vertices are shifted by `shift` from the hull's origin.
inline TestHull ShiftedCube(const HullPoint& shift)
{
    std::vector<HullPoint> points;
    for (uint32_t i = 0; i < 8; ++i)
        points.push_back(
            {(i & 4 ? 1.0 : -1.0) + shift.x, (i & 2 ? 1.0 : -1.0) + shift.y, (i & 1 ? 1.0 : -1.0) + shift.z});
    return TestHull(points,
                    {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}});
}
} // namespace ko::collision::test
