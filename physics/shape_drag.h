#pragma once
// Air drag on the collision shapes of one physics object: each shape presents an area along each
// of its three axes, and each step every shape is pushed against its velocity at its centre.
// Optional: nothing in a step calls it.
#include "core/math/vector.h"
#include "physics/physics_object.h"

namespace ko::physics
{
struct ShapeDrag
{
    // 0.5 x air density 1.2 x a drag coefficient of 1.25.
    static constexpr float kDragFactor = 0.75f;

    // The areas of each shape of object, from its type and dimensions; other types present none.
    void ComputeAreas(PhysicsObject* object);
    // F = -0.75 x p x |v|^2 x v/|v| at each shape's centre, p the shape's areas weighted by how
    // squarely its axes meet the motion; then the main body integrates once when any force was
    // added. A shape moving no faster than 2^-23 gets none.
    void Apply(const KoMathVPU::Vector4& dt);

    KoMathVPU::Vector4 areas[PhysicsObject::kMaxShapes] = {};
    PhysicsObject* object = nullptr;
};
} // namespace ko::physics
