/*
 * Keeps an object's bodies, collision shapes and joints in step with one another. Poses flow from
 * a world matrix through the model's parts to the bodies, and from the bodies to the shapes
 * attached to them; GetWorldMatrix goes the other way, from the main body back to the object.
 * InitBase comes before the Add methods, since it empties the arrays they fill. Much of the rest
 * hangs on mainBodyIndex: while it names no body, the methods that need a main body return a
 * fallback or do nothing.
 */
#include "physics/physics_object.h"
#include "physics/pose_compose.h"

#include <cmath>
#include <cstring>

#include "core/math/rotation_utilities.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"

using KoMathVPU::Load;
using KoMathVPU::Matrix44;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;

// IsA compares the address of this variable, not its text, so two classes with equal names would
// still be told apart.
PhysicsTypeToken PhysicsObject::kTypeToken = "PhysicsObject";

namespace
{
// Row 3 holds the translation, so it is all zero here, its w lane included, unlike the usual 4x4
// identity.
constexpr Matrix44 kObjectIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
constexpr Vector4 kObjectZero = {0, 0, 0, 0};

using PhysicsPose::ComposeRows;
using PhysicsPose::PoseOf;

// Strict on each axis: a speed equal to the limit fails, a limit of 0 can't be met, and a NaN lane
// counts as not below.
inline bool LanesBelow(const Vector4& v, const Vector4& limit)
{
    return std::fabs(v.x) < limit.x && std::fabs(v.y) < limit.y && std::fabs(v.z) < limit.z;
}
} // namespace

// Reads a 32-bit address at byte 40 (word 10) of the resource and adds the record's byte offset: a
// table at 0x1000 with offset 0x20 gives 0x1020. Null means that there is no resource or that its
// table word is still zero, so callers must check.
const PhysicsModelRecord* PhysicsModelHandle::Get() const
{
    if (resource == nullptr)
        return nullptr;
    uint32_t table = 0;
    std::memcpy(&table, resource + 4 * kRecordTableWord, sizeof table);
    if (table == 0)
        return nullptr;
    return reinterpret_cast<const PhysicsModelRecord*>(uintptr_t(table) + offset);
}

// Counts the shapes of the parts before this one, then walks the part's own lists. If part 0 has 3
// shapes and part 1 has list counts 2, 1, 0, 0, 3, then n = 4 in part 1 passes the 2 attachments
// and lands in the fifth list, giving 5 + 2 = 7. Without a model the result is n itself.
int32_t PhysicsObject::GetElementIndex(int32_t part, int32_t n) const
{
    const PhysicsModelRecord* record = model.Get();
    if (record == nullptr)
        return n;
    const PhysicsModelPart* parts = record->parts.Get();
    int32_t total = 0;
    for (uint32_t i = 0; i < record->partCount; ++i)
    {
        const PhysicsModelPart& p = parts[i];
        if (int32_t(i) != part)
        {
            for (const PhysicsModelShapeList& list : p.lists)
                total += int32_t(list.count);
            continue;
        }
        // Inside the part: attachments, then the fifth, fourth, second and third lists.
        static constexpr int kOrder[5] = {0, 4, 3, 1, 2};
        for (int k : kOrder)
        {
            const int32_t size = int32_t(p.lists[k].count);
            if (n < size)
                return total + n;
            n -= size;
            total += size;
        }
    }
    // Reached when the part is not in the model or n is past its shapes. The result is then the
    // model's total shape count, one past the last valid index, so callers must range-check it.
    return total;
}

// Pointers are dropped, not freed: the object doesn't own its bodies, joints or shapes.
// radiusMargin and entryIndex keep their values.
void PhysicsObject::InitBase()
{
    for (RigidBody*& b : bodies)
        b = nullptr;
    for (Joint*& j : joints)
        j = nullptr;
    for (PhysicsShape*& s : shapes)
        s = nullptr;
    for (Joint*& j : extraJoints)
        j = nullptr;
    bodyCount = jointCount = shapeCount = extraJointCount = 0;
    localBoundsMin = Vector4{-0.5f, -0.5f, -0.5f, -0.5f};
    localBoundsMax = Vector4{0.5f, 0.5f, 0.5f, 0.5f};
    model = PhysicsModelHandle{};
    offsetMatrix = kObjectIdentity;
    chassisShapeOffset = kObjectIdentity;
    boundingSphere = Vector4{0.0f, 0.0f, 0.0f, 5.0f};
    stepParameters = Vector4{1.5f, 2.0f, 1.5f, 1.5f};
    stepWord = 0;
    chassisShape = nullptr;
    meshShape = nullptr;
    reservedIndex = -1;
    mainBodyIndex = -1;
}

// Wheels count from 1, and body 0 is never returned as a wheel.
RigidBody* PhysicsObject::GetWheelBody(int32_t wheel) const
{
    return wheel >= 1 && wheel <= 4 ? bodies[wheel] : nullptr;
}

RigidBody* PhysicsObject::GetMainBody() const
{
    return mainBodyIndex >= 0 && mainBodyIndex < kMaxBodies ? bodies[mainBodyIndex] : nullptr;
}

// GetBodyForPart is virtual, so a derived class may map parts to bodies in its own way; its answer
// is therefore checked against both the array and the current body count.
RigidBody* PhysicsObject::BodyOfPart(uint32_t part) const
{
    const int32_t bodyIndex = GetBodyForPart(int32_t(part));
    if (bodyIndex < 0 || bodyIndex >= kMaxBodies || bodyIndex >= bodyCount)
        return nullptr;
    return bodies[bodyIndex];
}

// Attachments come first in a part's shape order, so j serves directly as n for GetElementIndex.
// The pose is that of the part's body, not of the whole object.
void PhysicsObject::PlaceAttachments(uint32_t part, const PhysicsModelPart& record, const Matrix44& pose)
{
    for (uint32_t j = 0; j < record.lists[0].count; ++j)
    {
        const int32_t shapeIndex = GetElementIndex(int32_t(part), int32_t(j));
        if (shapeIndex < 0 || shapeIndex >= kMaxShapes || shapeIndex >= shapeCount || shapes[shapeIndex] == nullptr)
            continue;
        const Matrix44 placed = ComposeRows(record.GetAttachment(j)->local, pose);
        for (int r = 0; r < 4; ++r)
            shapes[shapeIndex]->transform.rows[r] = placed.rows[r];
    }
}

void PhysicsObject::PlaceChassisShape()
{
    if (chassisShape != nullptr)
        if (const RigidBody* main = GetMainBody())
        {
            const Matrix44 placed = ComposeRows(chassisShapeOffset, PoseOf(*main));
            for (int r = 0; r < 4; ++r)
                chassisShape->transform.rows[r] = placed.rows[r];
        }
}

// Each body is set before the shapes that hang on it, and the chassis shape comes last because it
// reads the main body's new pose. The bounding sphere is not moved here; UpdateBoundingSphere does
// that.
void PhysicsObject::SetPose(const Matrix44& world)
{
    const PhysicsModelRecord* record = model.Get();
    if (record != nullptr)
    {
        const PhysicsModelPart* parts = record->parts.Get();
        for (uint32_t i = 0; i < record->partCount; ++i)
        {
            // A part whose body lies outside the set is left out, with its attachments.
            RigidBody* body = BodyOfPart(i);
            if (body == nullptr)
                continue;
            Matrix44 pose = ComposeRows(parts[i].local, world);
            // Makes the rotation orthonormal again, so that rounding or scale from the product
            // doesn't reach the body.
            ko::math::vpu::Matrix33Orthonormalise(pose, pose);
            body->SetTransform(pose);
            // World inverse inertia depends on orientation, so it must follow SetTransform.
            body->UpdateWorldInverseInertia();
            PlaceAttachments(i, parts[i], pose);
        }
    }
    PlaceChassisShape();
}

void PhysicsObject::RefreshAttachments()
{
    const PhysicsModelRecord* record = model.Get();
    if (record != nullptr)
    {
        const PhysicsModelPart* parts = record->parts.Get();
        for (uint32_t i = 0; i < record->partCount; ++i)
            if (const RigidBody* body = BodyOfPart(i))
                PlaceAttachments(i, parts[i], PoseOf(*body));
    }
    PlaceChassisShape();
}

void PhysicsObject::SetLinearVelocity(const Vector4& v)
{
    for (int32_t i = 0; i < bodyCount; ++i)
        if (bodies[i] != nullptr)
            bodies[i]->SetLinearVelocity(v);
}

// Each body gets the same spin about itself; linear velocities are not adjusted to make the set
// turn as one.
void PhysicsObject::SetAngularVelocity(const Vector4& w)
{
    for (int32_t i = 0; i < bodyCount; ++i)
        if (bodies[i] != nullptr)
            bodies[i]->SetAngularVelocity(w);
}

// Linear speed is tested on the main body alone but spin on each body, so a car standing still
// with one wheel turning is not at rest.
bool PhysicsObject::IsAtRest(const Vector4& linearLimit, const Vector4& angularLimit) const
{
    const RigidBody* main = GetMainBody();
    if (main == nullptr)
        return false;
    bool rest = LanesBelow(main->linearVelocity, linearLimit);
    for (int32_t i = 0; i < bodyCount; ++i)
        if (bodies[i] != nullptr)
            rest = rest && LanesBelow(bodies[i]->angularVelocity, angularLimit);
    return rest;
}

// Moves the centre only; w is the radius, which SetBounds computes.
void PhysicsObject::UpdateBoundingSphere()
{
    const Vector4 p = GetWorldMatrix().rows[3];
    boundingSphere = Vector4{p.x, p.y, p.z, boundingSphere.w};
}

template <class F> void PhysicsObject::ForEachJoint(F&& f)
{
    for (int32_t i = 0; i < jointCount; ++i)
        if (joints[i] != nullptr)
            f(*joints[i]);
    for (int32_t i = 0; i < extraJointCount; ++i)
        if (extraJoints[i] != nullptr)
            f(*extraJoints[i]);
}

// Velocities and accumulators are cleared so that no old motion or force acts when the object
// wakes. The rest time of 1 is set back to 0 by Activate.
void PhysicsObject::Deactivate()
{
    for (int32_t i = 0; i < bodyCount; ++i)
        if (RigidBody* b = bodies[i])
        {
            b->SetInactive(true);
            b->SetLinearVelocity(kObjectZero);
            b->SetAngularVelocity(kObjectZero);
            b->ClearAccumulators();
            b->SetRestTime(1.0f);
        }
    ForEachJoint([](Joint& j) { j.flags = uint8_t(j.flags | Joint::kFlagInactive); });
}

void PhysicsObject::Activate()
{
    for (int32_t i = 0; i < bodyCount; ++i)
        if (RigidBody* b = bodies[i])
        {
            b->SetInactive(false);
            b->SetRestTime(0.0f);
        }
    ForEachJoint([](Joint& j) { j.flags = uint8_t(j.flags & ~Joint::kFlagInactive); });
}

// Spreads the main body's state to the whole set, for when that body alone has fallen asleep or
// woken. Does nothing without a main body.
void PhysicsObject::SyncActivation()
{
    const RigidBody* main = GetMainBody();
    if (main == nullptr)
        return;
    if (main->IsInactive())
    {
        for (int32_t i = 0; i < bodyCount; ++i)
            if (RigidBody* b = bodies[i])
            {
                b->SetInactive(true);
                b->SetLinearVelocity(kObjectZero);
                b->SetAngularVelocity(kObjectZero);
                b->ClearAccumulators();
            }
        ForEachJoint([](Joint& j) { j.flags = uint8_t(j.flags | Joint::kFlagInactive); });
        return;
    }
    // The w lane of the main body's angular impulse carries its rest time. Copying it, instead of
    // zeroing as Activate does, keeps the time already counted.
    const float restTime = main->angularImpulse.w;
    for (int32_t i = 0; i < bodyCount; ++i)
        if (RigidBody* b = bodies[i])
        {
            b->SetInactive(false);
            b->SetRestTime(restTime);
        }
    ForEachJoint([](Joint& j) { j.flags = uint8_t(j.flags & ~Joint::kFlagInactive); });
}

// The order of calls fixes the index: by default part i moves body i, and wheels are bodies 1 to
// 4. Duplicates are not detected.
bool PhysicsObject::AddBody(RigidBody* body)
{
    if (body == nullptr || bodyCount >= kMaxBodies)
        return false;
    bodies[bodyCount++] = body;
    return true;
}

// The flag follows the main body, so that body must be in place first; without one the joint keeps
// the flags it came with.
bool PhysicsObject::AddJoint(Joint* joint)
{
    if (joint == nullptr || jointCount >= kMaxJoints)
        return false;
    // A joint of an inactive object starts disabled.
    if (const RigidBody* main = GetMainBody())
        joint->flags = uint8_t(main->IsInactive() ? (joint->flags | Joint::kFlagInactive)
                                                  : (joint->flags & ~Joint::kFlagInactive));
    joints[jointCount++] = joint;
    return true;
}

// Shapes must be added in the order GetElementIndex counts them, or attachments would move the
// wrong shapes.
bool PhysicsObject::AddShape(PhysicsShape* shape)
{
    if (shape == nullptr || shapeCount >= kMaxShapes)
        return false;
    shapes[shapeCount++] = shape;
    return true;
}

bool PhysicsObject::AddExtraJoint(Joint* joint)
{
    if (joint == nullptr || extraJointCount >= kMaxExtraJoints)
        return false;
    extraJoints[extraJointCount++] = joint;
    return true;
}

Matrix44 PhysicsObject::GetWorldMatrix() const
{
    const RigidBody* main = GetMainBody();
    if (main == nullptr)
        return offsetMatrix;
    return ComposeRows(offsetMatrix, PoseOf(*main));
}

// Zero also stands for a missing main body, so it can't be told from a body at the origin.
Vector4 PhysicsObject::GetPosition() const
{
    const RigidBody* main = GetMainBody();
    if (main == nullptr || main->TestFlagBit1())
        return kObjectZero;
    return main->position;
}

// Takes the farther side of the box on each axis. From (-2, -1, -1) to (1, 2, 1) the reaches are
// 2, 2 and 1, so the radius is 3 plus the margin. A margin changed later counts only after another
// call.
void PhysicsObject::SetBounds(const Vector4& minimum, const Vector4& maximum)
{
    localBoundsMin = minimum;
    localBoundsMax = maximum;
    const float x = std::fmax(maximum.x, -minimum.x);
    const float y = std::fmax(maximum.y, -minimum.y);
    const float z = std::fmax(maximum.z, -minimum.z);
    boundingSphere.w = std::sqrt(x * x + y * y + z * z) + radiusMargin;
}
