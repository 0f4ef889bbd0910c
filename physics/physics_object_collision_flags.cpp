// The accept bits of an object's shapes in the collision world: which shapes the marked and the
// unmarked objects collide with.
#include "physics/collision_world.h"
#include "physics/physics_object.h"
#include "physics/physics_shape.h"

// Writes both accept bits at once and leaves the record's other flags alone. A negative index is
// rejected before the cast, which would turn it into a huge number.
void CollisionWorld::SetObjectAccepts(int32_t object, bool acceptsUnmarked, bool acceptsMarked)
{
    if (objectRecords == nullptr || object < 0 || uint32_t(object) >= kCollisionShapeSlots)
        return;
    uint32_t& flags = objectRecords[object].flags;
    flags = acceptsUnmarked ? flags | CollisionObjectRecord::kFlagAcceptsUnmarked
                            : flags & ~CollisionObjectRecord::kFlagAcceptsUnmarked;
    flags = acceptsMarked ? flags | CollisionObjectRecord::kFlagAcceptsMarked
                          : flags & ~CollisionObjectRecord::kFlagAcceptsMarked;
}

namespace
{
enum class AcceptBit
{
    Unmarked,
    Marked,
};

// One accept bit of a shape, the other as it was.
void SetShapeAccept(CollisionWorld& world, const PhysicsShape* shape, AcceptBit bit, bool on)
{
    if (shape == nullptr)
        return;
    const CollisionObjectRecord* record = world.GetObjectRecord(*shape);
    if (record == nullptr)
        return;
    // SetObjectAccepts always writes both bits, so the one not being changed is read here and
    // passed back.
    const bool unmarked = (record->flags & CollisionObjectRecord::kFlagAcceptsUnmarked) != 0;
    const bool marked = (record->flags & CollisionObjectRecord::kFlagAcceptsMarked) != 0;
    world.SetObjectAccepts(shape->ownerEntry, bit == AcceptBit::Unmarked ? on : unmarked,
                           bit == AcceptBit::Marked ? on : marked);
}

constexpr int32_t kWheelShapes = 4;

// Part shapes and chassis shape get opposite values, so turning one side on turns the other off
// for that bit. With seven shapes and parts true, shapes 4, 5 and 6 accept and the chassis shape
// doesn't.
void UseShapes(PhysicsObject& object, CollisionWorld& world, AcceptBit bit, bool parts)
{
    for (int32_t i = kWheelShapes; i < object.shapeCount && i < PhysicsObject::kMaxShapes; ++i)
        SetShapeAccept(world, object.shapes[i], bit, parts);
    SetShapeAccept(world, object.chassisShape, bit, !parts);
}
} // namespace

// Touches the marked bit only, so marked and unmarked objects can be sent to different shapes.
void PhysicsObject::UseChassisShapeForMarked(CollisionWorld& world)
{
    UseShapes(*this, world, AcceptBit::Marked, false);
}

void PhysicsObject::UsePartShapesForMarked(CollisionWorld& world)
{
    UseShapes(*this, world, AcceptBit::Marked, true);
}

void PhysicsObject::UseChassisShapeForUnmarked(CollisionWorld& world)
{
    UseShapes(*this, world, AcceptBit::Unmarked, false);
}

void PhysicsObject::UsePartShapesForUnmarked(CollisionWorld& world)
{
    UseShapes(*this, world, AcceptBit::Unmarked, true);
}

// Clears both bits. The four methods above start at shape 4, so none of them turns a wheel shape
// back on.
void PhysicsObject::ExcludeWheelShapes(CollisionWorld& world)
{
    for (int32_t i = 0; i < kWheelShapes && i < shapeCount; ++i)
    {
        SetShapeAccept(world, shapes[i], AcceptBit::Unmarked, false);
        SetShapeAccept(world, shapes[i], AcceptBit::Marked, false);
    }
}
