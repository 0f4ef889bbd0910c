/*
 * Turns a body's motion into a drag force that grows with the square of the speed, shape by shape.
 * ComputeAreas stores one area per shape axis and remembers the owner; Apply reads both, weights
 * the areas by the direction of travel and pushes the main body. The areas are a snapshot, so
 * ComputeAreas has to run before the first Apply and again after a shape is added, replaced or
 * resized. Turning a shape needs no new call, since Apply reads the axes afresh.
 */
#include "physics/shape_drag.h"

#include <cmath>

#include "core/math/scalar.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"

namespace ko::physics
{
namespace
{
constexpr float kPi = 3.14159265f;
} // namespace

void ShapeDrag::ComputeAreas(PhysicsObject* owner)
{
    object = owner;
    // With a null owner the old areas stay, but the null object makes Apply return at once.
    if (owner == nullptr)
        return;
    for (int32_t i = 0; i < owner->shapeCount && i < PhysicsObject::kMaxShapes; ++i)
    {
        const PhysicsShape* shape = owner->shapes[i];
        KoMathVPU::Vector4& a = areas[i];
        // Zeroed before the checks below, so an empty slot or a type without a case keeps no area
        // from an earlier call.
        a = KoMathVPU::Vector4{0, 0, 0, 0};
        if (shape == nullptr)
            continue;
        const KoMathVPU::Vector4& d = shape->dimensions;
        switch (shape->type)
        {
        case 0: // box: half extents
            a = KoMathVPU::Vector4{(2 * d.y) * (2 * d.z), (2 * d.x) * (2 * d.z), (2 * d.x) * (2 * d.y), 0};
            break;
        case 1: // cylinder: radius, half-height
        case 3:
        { // capsule: its segment form's radius and inner half-length
            const float r = d.x;
            const float h = shape->type == 1 ? d.z : d.z - d.x;
            const float disc = kPi * r * r;
            const float side = 2 * (2 * r) * (2 * h) + disc;
            a = KoMathVPU::Vector4{side, side, disc, 0};
            break;
        }
        case 2:
        { // sphere: radius
            const float disc = kPi * d.x * d.x;
            a = KoMathVPU::Vector4{disc, disc, disc, 0};
            break;
        }
        default:
            break;
        }
    }
}

void ShapeDrag::Apply(const KoMathVPU::Vector4& dt)
{
    RigidBody* body = object ? object->GetMainBody() : nullptr;
    if (body == nullptr)
        return;
    bool added = false;
    for (int32_t i = 0; i < object->shapeCount && i < PhysicsObject::kMaxShapes; ++i)
    {
        const PhysicsShape* shape = object->shapes[i];
        if (shape == nullptr)
            continue;
        const KoMathVPU::Vector4& centre = shape->transform.rows[3];
        const KoMathVPU::Vector4 v = body->GetPointVelocity(centre);
        const float speedSquared = ko::math::Dot3(v, v);
        const float speed = std::sqrt(speedSquared);
        // The negated test skips a NaN speed too, and keeps the division below away from zero.
        if (!(speed > 1.1920929e-07f))
            continue;
        const float inverse = 1.0f / speed;
        const KoMathVPU::Vector4 u{v.x * inverse, v.y * inverse, v.z * inverse, 0};
        // Each axis term scaled by the area the shape shows along that axis.
        const KoMathVPU::Vector4& a = areas[i];
        // The absolute values make motion either way along an axis count alike.
        const float p = a.x * std::fabs(ko::math::Dot3(u, shape->transform.rows[0])) +
                        a.y * std::fabs(ko::math::Dot3(u, shape->transform.rows[1])) +
                        a.z * std::fabs(ko::math::Dot3(u, shape->transform.rows[2]));
        const float k = -kDragFactor * p * speedSquared;
        body->AddForceAtPoint(KoMathVPU::Vector4{k * u.x, k * u.y, k * u.z, 0}, centre);
        added = true;
    }
    // Integrating once after the loop lets every shape's drag come from the same starting
    // velocity.
    if (added)
        body->IntegrateAccumulators(dt);
}
} // namespace ko::physics
