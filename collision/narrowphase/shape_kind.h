#pragma once
#include <cstdint>

namespace ko::collision
{
// The type code every physics shape stores. Any other value collides with nothing.
enum class ShapeKind : uint32_t
{
    Box = 0,
    Cylinder = 1,
    Sphere = 2,
    Capsule = 3,
    TriangleMesh = 4,
    ConvexHull = 5,
};
inline constexpr uint32_t kShapeKindCount = 6;
} // namespace ko::collision
