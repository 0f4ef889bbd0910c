/*
 * Puts a race car at a given pose by moving all its bodies with one shared rigid motion. Only the
 * heading and the horizontal position are taken from the request; the main body keeps its height
 * and its tilt. Place wakes the bodies, applies the first pose, sets the velocities and stores a
 * second pose. ReapplyPlacement later applies that second pose once.
 */
#include <cmath>

#include "physics/rigid_body.h"
#include "core/math/scalar.h"
#include "vehicle/physics_object_classes.h"
#include "core/math/signed_angle.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kPlacementWakeFrames = 30;

// The result's w is 0, so callers that build a position row set w themselves.
Vector4 PlaceAdd(const Vector4& a, const Vector4& b, float k)
{
    return Vector4{a.x + b.x * k, a.y + b.y * k, a.z + b.z * k, 0.0f};
}

// local then world, rows as axes and row 3 as the position.
Matrix44 PlaceCompose(const Matrix44& local, const Matrix44& world)
{
    Matrix44 out;
    for (int k = 0; k < 4; ++k)
    {
        const Vector4& l = local.rows[k];
        Vector4 r = PlaceAdd(PlaceAdd(PlaceAdd(Vector4{}, world.rows[0], l.x), world.rows[1], l.y),
                             world.rows[2], l.z);
        // Only the position row takes the world position; axes are directions and must not be
        // shifted. With unrotated axes, a local position of (1, 0, 0) in a world at (5, 0, 0)
        // gives (6, 0, 0).
        if (k == 3)
            r = PlaceAdd(r, world.rows[3], 1.0f);
        r.w = k == 3 ? 1.0f : 0.0f;
        out.rows[k] = r;
    }
    return out;
}

// The inverse of a rigid pose: the transposed rows and the position taken back through them.
Matrix44 PlaceInverse(const Matrix44& m)
{
    // The transpose is the inverse only while the three axes are unit length and at right angles;
    // a scaled matrix would come out wrong.
    Matrix44 out;
    const auto lane = [](const Vector4& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); };
    for (int k = 0; k < 3; ++k)
        out.rows[k] = Vector4{lane(m.rows[0], k), lane(m.rows[1], k), lane(m.rows[2], k), 0.0f};
    const Vector4& p = m.rows[3];
    out.rows[3] = Vector4{-ko::math::Dot3(p, m.rows[0]), -ko::math::Dot3(p, m.rows[1]), -ko::math::Dot3(p, m.rows[2]), 1.0f};
    return out;
}

// The pose gets a w of 1 in place of the body's own position.w, which ApplyTransform writes back
// when it moves the body.
Matrix44 PoseOfBody(const RigidBody& b)
{
    Matrix44 m;
    m.rows[0] = b.axisX;
    m.rows[1] = b.axisY;
    m.rows[2] = b.axisZ;
    m.rows[3] = Vector4{b.position.x, b.position.y, b.position.z, 1.0f};
    return m;
}

// v turned by angle about the unit axis, right-handed.
Vector4 TurnAbout(const Vector4& v, const Vector4& axis, float angle)
{
    // Rodrigues' formula, which needs a unit axis: the part of v along the axis is kept and the
    // rest turns.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Vector4 cross{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x,
                        0.0f};
    return PlaceAdd(PlaceAdd(Vector4{v.x * c, v.y * c, v.z * c, 0.0f}, cross, s), axis,
                    ko::math::Dot3(axis, v) * (1.0f - c));
}
} // namespace

void RaceCarPhysicsObject::ApplyTransform(const Matrix44& m)
{
    RigidBody* active = GetMainBody() != nullptr ? GetMainBody() : chassisBody;
    if (active == nullptr)
        return;
    // The world matrix is the offset on top of the main body's pose.
    const Matrix44 target = PlaceCompose(PlaceInverse(offsetMatrix), m);
    // Seen from the body, the wanted forward direction without its y part is a pure heading change
    // about the body's own up axis.
    Vector4 local = active->WorldToLocalDirection(target.rows[2]);
    local.y = 0.0f;
    const float length = std::sqrt(ko::math::Dot3(local, local));
    // A target that points straight along the body's up axis has no heading, so the car is not
    // moved at all. The negated test also stops a NaN length.
    if (!(length > 0.0f))
        return;
    local = Vector4{local.x / length, 0.0f, local.z / length, 0.0f};
    Vector4 angle;
    Vector4SignedAngleAroundAxis(&angle, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, local,
                                 Vector4{0.0f, 1.0f, 0.0f, 0.0f});
    Matrix44 pose = PoseOfBody(*active);
    // The pose before the change is copied here because the shared motion below is the step from
    // it to the new pose.
    const Matrix44 current = pose;
    // Row 1 is left as it was, so the tilt stays, and the height comes from the body and not from
    // the target.
    pose.rows[0] = TurnAbout(active->axisX, active->axisY, angle.x);
    pose.rows[2] = TurnAbout(active->axisZ, active->axisY, angle.x);
    pose.rows[3] = Vector4{target.rows[3].x, active->position.y, target.rows[3].z, 1.0f};
    // The same rigid motion for every body.
    const Matrix44 delta = PlaceCompose(PlaceInverse(current), pose);
    const auto move = [&](RigidBody& body)
    {
        const Matrix44 moved = PlaceCompose(PoseOfBody(body), delta);
        body.SetTransform(
            Matrix44{{moved.rows[0], moved.rows[1], moved.rows[2],
                      Vector4{moved.rows[3].x, moved.rows[3].y, moved.rows[3].z, body.position.w}}});
        // The world inverse inertia depends on the body's orientation, so it is refreshed after
        // the turn.
        body.UpdateWorldInverseInertia();
    };
    // The main body may be missing from the list. The flag makes sure it is moved once, and not
    // twice when it is listed.
    bool movedActive = false;
    for (int32_t i = 0; i < bodyCount && i < kMaxBodies; ++i)
        if (bodies[i] != nullptr)
        {
            movedActive = movedActive || bodies[i] == active;
            move(*bodies[i]);
        }
    if (!movedActive)
        move(*active);
}

void RaceCarPhysicsObject::Place(const Matrix44& now, const Matrix44& later, const Vector4& velocity,
                                 const Vector4& angularVelocity, const Vector4& steerAngle)
{
    for (int32_t i = 0; i < bodyCount && i < kMaxBodies; ++i)
        if (bodies[i] != nullptr)
            bodies[i]->SetInactive(false);
    wakeFrames = kPlacementWakeFrames;
    placementPending = 1;
    placementTransform = later;
    placementSteerAngle = steerAngle.x;
    ApplyTransform(now);
    RigidBody* active = GetMainBody() != nullptr ? GetMainBody() : chassisBody;
    if (active == nullptr)
        return;
    active->SetInactive(false);
    // The body's own vertical speed is kept, in line with the height that ApplyTransform leaves
    // alone.
    active->SetLinearVelocity(Vector4{velocity.x, active->linearVelocity.y, velocity.z, 0.0f});
    const Vector4& w = active->angularVelocity;
    // The given turn rate replaces the yaw rate but is added to the body's present x and z rates.
    active->SetAngularVelocity(
        Vector4{angularVelocity.x + w.x, angularVelocity.y, angularVelocity.z + w.z, 0.0f});
    // Must follow the new velocity, or the signed speed would still be that of the old motion.
    UpdateSignedSpeed();
}

void RaceCarPhysicsObject::ReapplyPlacement()
{
    if (placementPending == 0)
        return;
    // Cleared first, so one call to Place leads to one later move.
    placementPending = 0;
    ApplyTransform(placementTransform);
}
