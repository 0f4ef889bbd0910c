/*
 * Keeps the collision shapes, their per-slot records and the contact lists of the physics step.
 * One slot number ties a shape together: it indexes the pool slot, the local transform, the object
 * record and the broad-phase entry, and the shape carries it as ownerEntry. Start carves the
 * tables from a single block and must succeed before shapes are added. In a step, BeginStep poses
 * the shapes from their bodies and lists the vehicle pairs, WakePass rouses sleeping partners, and
 * BuildImpactSummaries condenses list P into car-to-car impacts before sorting it. Bodies are
 * reached through the island manager, and without one GetBody yields null and shapes stay unposed.
 */
#include "physics/collision_world.h"
#include "physics/pose_compose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/linear_arena.h"
#include "physics/physics_object.h"
#include "physics/physics_shape.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"

using ko::physics::Aabb;
using ko::physics::TypedPool;
using KoMathVPU::Load;
using KoMathVPU::Matrix44;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;

namespace
{
constexpr Vector4 kCollisionZero = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr Matrix44 kCollisionIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// The contact margin: 260 mph in metres per second over one 60 Hz step, rounded up.
constexpr float kWorldContactMargin = 2.0f;
// Body tag of a record side without a body. A record with this value on both sides counts as
// dropped and is passed over by the summaries.
constexpr uint16_t kNoBody16 = 0xFFFF;
// A world mesh takes hulls of either class and collides with whatever its group names.
constexpr uint32_t kMeshObjectFlags = 44;

// Slots of the typed shape pool per shape kind (box, cylinder, sphere, capsule, mesh, hull).
constexpr uint32_t kShapeKindSlots[kShapePoolKinds] = {160, 16, 64, 64, 64, 128};
// The kinds are also the ShapeType values that TakeShape passes to the pool, so the order of this
// table has to follow that enum.
static_assert(kShapeKindSlots[0] + kShapeKindSlots[1] + kShapeKindSlots[2] + kShapeKindSlots[3] +
                      kShapeKindSlots[4] + kShapeKindSlots[5] ==
                  kCollisionShapeSlots,
              "the six kinds share the 496 shape slots");

float Length3(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// --- Records ---

void ContactRunBlock::SortByBody()
{
    // A negative count sorts nothing, and a count above the capacity is cut to it, so the sort
    // stays within the entries.
    const int16_t n = count < 0 ? 0 : std::min<int16_t>(count, kCapacity);
    std::sort(entries, entries + n,
              [](const ContactRunEntry& a, const ContactRunEntry& b) { return a.body < b.body; });
}

// A full block is left unchanged and reported with false; the caller has to empty it before it
// appends again.
bool AppendContactRun(ContactRunBlock& block, int16_t body, int16_t first, int16_t count)
{
    if (block.count < 0 || block.count >= ContactRunBlock::kCapacity)
        return false;
    block.entries[block.count++] = ContactRunEntry{body, first, count};
    return true;
}

void ImpactSummary::Clear()
{
    // The vectors are sums that Accumulate adds to, so they must start from zero.
    relativeVelocity = pointOnA = pointOnB = normal = count = kCollisionZero;
    // All bits set marks a slot as belonging to nobody, since 0 is a real slot number.
    ownerSlotA = ownerSlotB = raceCarSlotA = raceCarSlotB = 0xFFFFFFFFu;
}

// Adds one contact to the running sums. The count grows in all four lanes, so that
// BuildImpactSummaries can turn it into a reciprocal and multiply whole vectors by it. The
// relative velocity is not summed; the caller sets it.
void ImpactSummary::Accumulate(ImpactSummary& summary, const Vector4& a, const Vector4& b, const Vector4& c,
                               float n)
{
    summary.pointOnA = ToVector4(_mm_add_ps(Load(summary.pointOnA), Load(a)));
    summary.pointOnB = ToVector4(_mm_add_ps(Load(summary.pointOnB), Load(b)));
    summary.normal = ToVector4(_mm_add_ps(Load(summary.normal), Load(c)));
    summary.count = ToVector4(_mm_add_ps(Load(summary.count), _mm_set1_ps(n)));
}

// Decides from the two records alone whether a pair is left out. The tests are symmetric in a and
// b, so the order of the arguments does not matter, and the first one that applies ends the
// search.
bool ShouldSkipPair(const CollisionObjectRecord& a, const CollisionObjectRecord& b)
{
    using R = CollisionObjectRecord;
    const auto has = [](const R& r, uint32_t flag) { return (r.flags & flag) != 0; };
    // 1: one object, or one body.
    if (&a == &b || a.body == b.body)
        return true;
    // 2: disabled.
    if (has(a, R::kFlagDisabled) || has(b, R::kFlagDisabled))
        return true;
    // 3: one group.
    if (a.group == b.group && a.group != -1)
        return true;
    // 4: an object grouped under the other's body that does not collide with its group.
    if ((!has(a, R::kFlagCollidesWithGroup) && a.group == b.body && b.body >= 0) ||
        (!has(b, R::kFlagCollidesWithGroup) && b.group == a.body && a.body >= 0))
        return true;
    // 5: the accept flags.
    if ((has(a, R::kFlagMarked) && !has(b, R::kFlagAcceptsMarked)) ||
        (!has(a, R::kFlagMarked) && !has(b, R::kFlagAcceptsUnmarked)) ||
        (has(b, R::kFlagMarked) && !has(a, R::kFlagAcceptsMarked)) ||
        (!has(b, R::kFlagMarked) && !has(a, R::kFlagAcceptsUnmarked)))
        return true;
    // 6: grouped under the other's body without the own-group flag.
    if ((!has(a, R::kFlagOwnGroupOnly) && b.group == a.body && a.body >= 0) ||
        (!has(b, R::kFlagOwnGroupOnly) && a.group == b.body && b.body >= 0))
        return true;
    // 7: the own-group flag and an object of another group.
    if ((has(a, R::kFlagOwnGroupOnly) && b.group != a.body && a.body >= 0) ||
        (has(b, R::kFlagOwnGroupOnly) && a.group != b.body && b.body >= 0))
        return true;
    return false;
}

// --- Life cycle ---

void CollisionWorld::Construct()
{
    simWorld = nullptr;
    broadPhase.Construct();
    vehiclePairSource = ko::physics::VehiclePairSource{};
    listP = listQ = nullptr;
    listR = nullptr;
    runTable = nullptr;
    spareRecords = nullptr;
    countP = countQ = countR = runCount = 0;
    for (ImpactSummary& s : summaries)
        s.Clear();
    summaryCount = 0;
    // Bytes of 0xFF read as -1 in these signed tables, which stands for no summary; 0 would name
    // the first one.
    std::memset(summaryIndex, 0xFF, sizeof summaryIndex);
    std::memset(firstSummary, 0xFF, sizeof firstSummary);
    std::memset(summaryCounts, 0, sizeof summaryCounts);
    shapeTransforms = nullptr;
    objectRecords = nullptr;
    shapeSlots = nullptr;
    shapeArena = nullptr;
    vehiclePairs = nullptr;
    vehiclePairCount = 0;
    for (int32_t& slot : launchSlots)
        slot = -1;
    contactMargin = kCollisionZero;
    collideDispatch = nullptr;
    islands = nullptr;
    vehicleWorldState = nullptr;
}

namespace
{
constexpr uint32_t Rounded128(uint64_t bytes)
{
    // Rounds up to the next multiple of 128: 1 gives 128, 128 stays 128 and 129 gives 256. Start
    // allocates with the same alignment, so the sum of the terms below covers the gaps between its
    // tables.
    return uint32_t((bytes + 127u) / 128u * 128u);
}

// Every table of the collision world, each rounded to 128 bytes, with the broad phase's.
constexpr uint32_t kCollisionWorldBytes =
    Rounded128(sizeof(ContactRecord) * kContactListPCapacity) +
    Rounded128(sizeof(ContactRecord) * kContactListQCapacity) +
    Rounded128(sizeof(ContactRunBlock) * kContactRunBlockCapacity) +
    Rounded128(sizeof(ContactRunTableEntry) * (kContactListQCapacity + 16)) +
    Rounded128(sizeof(ContactRecord) * kSpareContactRecords) +
    Rounded128(sizeof(Matrix44) * kCollisionShapeSlots) +
    Rounded128(sizeof(CollisionObjectRecord) * kCollisionShapeSlots) +
    Rounded128(sizeof(VehiclePairItem) * kCollisionShapeSlots) +
    Rounded128(sizeof(TypedPool::Slot) * kCollisionShapeSlots) + Rounded128(sizeof(LinearArena)) +
    Rounded128(sizeof(PhysicsShape) * kCollisionShapeSlots) + 2 * Rounded128(16u * kCollisionShapeSlots) +
    Rounded128(kCollisionShapeSlots) + Rounded128(2u * kCollisionShapeSlots) +
    Rounded128(sizeof(ko::physics::BroadPhasePair) * kBroadPhasePairCapacity);
} // namespace

bool CollisionWorld::Start(LinearArena* arena)
{
    // False means the world has no tables and its shape functions hand out null. The pointers are
    // stored after everything has been allocated, so a failure does not leave some of them set.
    if (arena == nullptr)
        return false;
    // One block for all of it, so a refusal takes nothing from the arena.
    const uint32_t savedAlignment = arena->GetAlignment();
    // The caller's alignment is put back right after the allocation, whether or not it succeeded.
    arena->SetAlignment(128);
    void* block = arena->Allocate(kCollisionWorldBytes);
    arena->SetAlignment(savedAlignment);
    if (block == nullptr)
        return false;
    // A temporary arena that divides the block. A table added below also needs its term in
    // kCollisionWorldBytes, or the last allocations run out of room.
    LinearArena local;
    local.Init(block, kCollisionWorldBytes);
    local.SetAlignment(128);
    auto* p = ko::physics::ArrayAlloc<ContactRecord>(local, kContactListPCapacity);
    auto* q = ko::physics::ArrayAlloc<ContactRecord>(local, kContactListQCapacity);
    auto* r = ko::physics::ArrayAlloc<ContactRunBlock>(local, kContactRunBlockCapacity);
    auto* runs = ko::physics::ArrayAlloc<ContactRunTableEntry>(local, kContactListQCapacity + 16);
    auto* spare = ko::physics::ArrayAlloc<ContactRecord>(local, kSpareContactRecords);
    auto* transforms = ko::physics::ArrayAlloc<Matrix44>(local, kCollisionShapeSlots);
    auto* records = ko::physics::ArrayAlloc<CollisionObjectRecord>(local, kCollisionShapeSlots);
    auto* pairItems = ko::physics::ArrayAlloc<VehiclePairItem>(local, kCollisionShapeSlots);
    auto* slots = ko::physics::ArrayAlloc<TypedPool::Slot>(local, kCollisionShapeSlots);
    auto* poolArena = ko::physics::ArrayAlloc<LinearArena>(local, 1);
    const uint32_t poolBytes = uint32_t(sizeof(PhysicsShape)) * kCollisionShapeSlots;
    void* poolBlock = local.Allocate(poolBytes);
    // The broad phase comes last in the chain, so it is initialised only when each table before it
    // was obtained.
    const bool started = p != nullptr && q != nullptr && r != nullptr && runs != nullptr &&
                         spare != nullptr && transforms != nullptr && records != nullptr &&
                         pairItems != nullptr && slots != nullptr && poolArena != nullptr &&
                         poolBlock != nullptr &&
                         broadPhase.Init(local, kCollisionShapeSlots, kBroadPhasePairCapacity);
    if (!started)
        return false;

    listP = p;
    listQ = q;
    listR = r;
    runTable = runs;
    spareRecords = spare;
    for (uint32_t i = 0; i < kSpareContactRecords; ++i)
        spareRecords[i].Reset();
    shapeTransforms = transforms;
    objectRecords = records;
    vehiclePairs = pairItems;
    shapeSlots = slots;
    for (uint32_t i = 0; i < kCollisionShapeSlots; ++i)
    {
        shapeTransforms[i] = kCollisionIdentity;
        // Body, group, owner and partner at -1 mark the slot as belonging to nothing; FreeShape
        // puts the same record back.
        objectRecords[i] = CollisionObjectRecord{0, -1, -1, -1, -1, 0, {}};
        shapeSlots[i] = TypedPool::Slot{};
    }
    // The pool's arena lives inside the block because the pool keeps working with it after this
    // function returns, when the temporary one is gone.
    shapeArena = new (poolArena) LinearArena();
    shapeArena->Init(poolBlock, poolBytes);
    shapeArena->SetAlignment(16);
    shapePool.Init(shapeArena, shapeSlots, kCollisionShapeSlots);
    // Ranges are added in kind order, and each kind has its own share: when the 16 cylinder slots
    // are taken, a further cylinder is refused even if box slots are free.
    for (uint32_t kind = 0; kind < kShapePoolKinds; ++kind)
        shapePool.AddRange(kind, uint32_t(sizeof(PhysicsShape)), kShapeKindSlots[kind]);
    shapePool.ClearAllSlots();
    contactMargin = KoMathVPU::Vector4Splat(kWorldContactMargin);
    ClearListCounts();
    return true;
}

void CollisionWorld::Clear()
{
    // The tables stay allocated. The slot test lets this run on a world that was constructed but
    // not started.
    ClearListCounts();
    vehiclePairCount = 0;
    if (shapeSlots != nullptr)
        shapePool.ClearAllSlots();
}

void CollisionWorld::ClearListCounts()
{
    countP = countQ = countR = runCount = 0;
}

void CollisionWorld::ResetStep(const Vector4& dt)
{
    (void)dt;
    // Without objects this empties the vehicle pair list and poses no shape.
    BeginStep(nullptr, 0);
    ClearListCounts();
}

RigidBody* CollisionWorld::GetBody(int32_t index) const
{
    return islands != nullptr ? islands->GetBody(index) : nullptr;
}

CollisionObjectRecord* CollisionWorld::GetObjectRecord(const PhysicsShape& shape)
{
    // A shape that was never registered has no usable slot number and gets null, which UpdateShape
    // takes as nothing to do.
    if (objectRecords == nullptr || shape.ownerEntry < 0 ||
        uint32_t(shape.ownerEntry) >= kCollisionShapeSlots)
        return nullptr;
    return &objectRecords[shape.ownerEntry];
}

// --- Shapes ---

void CollisionWorld::UpdateShape(const PhysicsObject& object, int32_t slot, PhysicsShape& shape)
{
    // Brings one shape up to date with its body: world transform, broad-phase position, owner
    // slot, disabled flag and group, then the vehicle's hull-against-mesh item. A shape without a
    // record or a body is left as it was.
    CollisionObjectRecord* record = GetObjectRecord(shape);
    if (record == nullptr)
        return;
    const RigidBody* body = GetBody(record->body);
    if (body == nullptr)
        return;
    // The local transform is the stored source and the world one is derived from it each time, so
    // rounding does not build up from step to step.
    const Matrix44& local = shapeTransforms[shape.ownerEntry];
    const Matrix44 world = PhysicsPose::ComposeRows(local, PhysicsPose::PoseOf(*body));
    for (int k = 0; k < 4; ++k)
        shape.transform.rows[k] = world.rows[k];
    // Row 3 is the position. Cylinders get the new transform and record like the others but are
    // not moved in the broad phase.
    if (ShapeType(shape.type) != ShapeType::Cylinder)
        broadPhase.UpdateObject(uint32_t(shape.ownerEntry), world.rows[3], body->linearVelocity);
    record->ownerSlot = int16_t(slot);
    // ShouldSkipPair and WakePass look at this flag and not at the body, so it has to be copied
    // over before pairs are tested.
    if (body->IsInactive())
        record->flags |= CollisionObjectRecord::kFlagDisabled;
    else
        record->flags &= ~CollisionObjectRecord::kFlagDisabled;
    record->group = int16_t(islands != nullptr ? islands->GetGroup(record->body) : IslandManager::kNoGroup);

    const PhysicsShape* mesh = object.meshShape;
    // An item is worth making only for a mesh whose slot is still in use and that holds triangles;
    // after ResetSceneCache with no batches the count is 0 and none is made.
    const bool meshReady = mesh != nullptr && ShapeType(mesh->type) == ShapeType::TriangleMesh &&
                           shapePool.IsSlotUsed(mesh->ownerEntry) && mesh->area.mesh.batchCount > 0;
    // Taken for whatever shape of the object is being updated, hull or not; CollideMeshItem drops
    // the items whose first shape is not a hull.
    if (!body->IsInactive() && meshReady && vehiclePairCount < kCollisionShapeSlots)
    {
        record->pairedObject = int16_t(mesh->ownerEntry);
        VehiclePairItem& item = vehiclePairs[vehiclePairCount++];
        item = VehiclePairItem{int16_t(shape.ownerEntry),
                               record->body,
                               int16_t(mesh->ownerEntry),
                               int16_t(slot),
                               record->kind,
                               {}};
    }
    else
    {
        record->pairedObject = -1;
    }
}

void CollisionWorld::BeginStep(PhysicsObject* const* objects, uint32_t objectCount)
{
    // The list is rebuilt from nothing, so pairs of the last step cannot return when their object
    // is gone.
    vehiclePairCount = 0;
    for (uint32_t slot = 0; objects != nullptr && slot < objectCount; ++slot)
    {
        PhysicsObject* object = objects[slot];
        if (object == nullptr)
            continue;
        for (int32_t i = 0; i < object->shapeCount && i < PhysicsObject::kMaxShapes; ++i)
            if (object->shapes[i] != nullptr)
                UpdateShape(*object, int32_t(slot), *object->shapes[i]);
        // The chassis shape is held apart from the shapes array and needs its own call, or it
        // would keep last step's pose.
        if (object->chassisShape != nullptr)
            UpdateShape(*object, int32_t(slot), *object->chassisShape);
    }
    FillVehiclePairs();
}

void CollisionWorld::FillVehiclePairs()
{
    if (vehiclePairs == nullptr)
        return;
    // Rounds the list up to a multiple of eight: 13 items get three fillers and an empty list gets
    // none. The 496 slots are themselves 62 times eight, so the capacity does not cut the filling
    // short.
    while (vehiclePairCount % 8 != 0 && vehiclePairCount < kCollisionShapeSlots)
    {
        VehiclePairItem& item = vehiclePairs[vehiclePairCount++];
        // Sets the object numbers to -1, which CollideMeshItem recognises as an empty item.
        std::memset(&item, 0xFF, sizeof item);
    }
}

PhysicsShape* CollisionWorld::TakeShape(uint32_t kind, int32_t* slot)
{
    // Null when the world has not been started or the kind's share is used up; slot then holds
    // nothing a caller may use.
    if (shapeSlots == nullptr)
        return nullptr;
    void* record = nullptr;
    if (!shapePool.Acquire(kind, &record, slot))
        return nullptr;
    return static_cast<PhysicsShape*>(record);
}

// Ties a taken shape to its slot and its body. The world transform is worked out at once because
// RegisterBroadPhase reads the position from it, so this has to run first.
void CollisionWorld::RegisterShape(PhysicsShape& shape, int32_t slot, const RigidBody& body,
                                   const Matrix44& local, uint8_t kind, uint32_t objectFlags)
{
    shape.ownerEntry = slot;
    const Matrix44 world = PhysicsPose::ComposeRows(local, PhysicsPose::PoseOf(body));
    for (int k = 0; k < 4; ++k)
        shape.transform.rows[k] = world.rows[k];
    shapeTransforms[slot] = local;
    // Owner, group and partner start as none; UpdateShape fills them in at the next step.
    objectRecords[slot] = CollisionObjectRecord{objectFlags, -1, int16_t(body.GetIndex()), -1, -1, kind, {}};
}

void CollisionWorld::RegisterBroadPhase(const PhysicsShape& shape, const RigidBody& body, float extraMargin)
{
    // A sphere around the shape's dimensions, widened by both margins. Half extents (1, 2, 2) have
    // length 3, so with an extra margin of 0.5 and the world margin of 2 the radius is 5.5.
    const float radius = Length3(shape.dimensions) + extraMargin + contactMargin.w;
    broadPhase.RegisterObject(uint32_t(shape.ownerEntry), uint16_t(body.GetIndex()), shape.transform.rows[3],
                              body.linearVelocity, KoMathVPU::Vector4Splat(radius));
}

// The pattern of the Add functions for body shapes: take a slot, initialise the shape, register
// it, set its size, then enter it in the broad phase. The size must come before the last step,
// which derives the radius from it. Null means no slot of the kind was free. FinishBodyShapes is a
// separate call, to be made once the body's shapes are there.
PhysicsShape* CollisionWorld::AddBoxShape(const RigidBody& body, const Matrix44& local,
                                          const Vector4& halfExtents, float extraMargin, uint32_t objectFlags)
{
    int32_t slot = -1;
    PhysicsShape* shape = TakeShape(uint32_t(ShapeType::Box), &slot);
    if (shape == nullptr)
        return nullptr;
    shape->InitBox();
    RegisterShape(*shape, slot, body, local, 0, objectFlags);
    shape->dimensions = Vector4{halfExtents.x, halfExtents.y, halfExtents.z, 0.0f};
    RegisterBroadPhase(*shape, body, extraMargin);
    return shape;
}

PhysicsShape* CollisionWorld::AddSphereShape(const RigidBody& body, const Matrix44& local, float radius,
                                             float extraMargin, uint32_t objectFlags)
{
    int32_t slot = -1;
    PhysicsShape* shape = TakeShape(uint32_t(ShapeType::Sphere), &slot);
    if (shape == nullptr)
        return nullptr;
    shape->InitSphere();
    RegisterShape(*shape, slot, body, local, 0, objectFlags);
    // The unused lanes are 0 so that the length of the vector is the radius itself.
    shape->dimensions = Vector4{radius, 0.0f, 0.0f, 0.0f};
    RegisterBroadPhase(*shape, body, extraMargin);
    return shape;
}

PhysicsShape* CollisionWorld::AddCylinderShape(const RigidBody& body, const Matrix44& local, float radius,
                                               float height, float extraMargin, uint32_t objectFlags)
{
    int32_t slot = -1;
    PhysicsShape* shape = TakeShape(uint32_t(ShapeType::Cylinder), &slot);
    if (shape == nullptr)
        return nullptr;
    shape->InitCylinder();
    RegisterShape(*shape, slot, body, local, 0, objectFlags);
    // The cylinder view reads the radius from lane x and the half height from lane z.
    shape->dimensions = Vector4{radius, radius, height, 0.0f};
    RegisterBroadPhase(*shape, body, extraMargin);
    return shape;
}

PhysicsShape* CollisionWorld::AddCapsuleShape(const RigidBody& body, const Matrix44& local, float radius,
                                              float halfLength, float extraMargin, uint32_t objectFlags)
{
    int32_t slot = -1;
    PhysicsShape* shape = TakeShape(uint32_t(ShapeType::Capsule), &slot);
    if (shape == nullptr)
        return nullptr;
    shape->InitCapsule();
    RegisterShape(*shape, slot, body, local, 0, objectFlags);
    shape->dimensions = Vector4{radius, radius, halfLength, 0.0f};
    RegisterBroadPhase(*shape, body, extraMargin);
    return shape;
}

PhysicsShape* CollisionWorld::AddHullShape(const RigidBody& body, const Matrix44& local,
                                           const ko::collision::ConvexHull* hull, float extraMargin,
                                           uint32_t objectFlags)
{
    // Tested before a slot is taken, so a missing hull does not use one up.
    if (hull == nullptr)
        return nullptr;
    int32_t slot = -1;
    PhysicsShape* shape = TakeShape(uint32_t(ShapeType::ConvexHull), &slot);
    if (shape == nullptr)
        return nullptr;
    shape->InitConvexHull();
    RegisterShape(*shape, slot, body, local, 0, objectFlags);
    shape->SetHull(hull);
    RegisterBroadPhase(*shape, body, extraMargin);
    return shape;
}

PhysicsShape* CollisionWorld::AddMeshShape(int32_t ownerSlot)
{
    int32_t slot = -1;
    PhysicsShape* shape = TakeShape(uint32_t(ShapeType::TriangleMesh), &slot);
    if (shape == nullptr)
        return nullptr;
    shape->InitTriangleMesh();
    // A mesh gets a slot and a record but no body and no broad-phase entry. It meets its vehicle's
    // shapes through the pair items of UpdateShape instead.
    shape->ownerEntry = slot;
    shapeTransforms[slot] = kCollisionIdentity;
    objectRecords[slot] = CollisionObjectRecord{kMeshObjectFlags, -1, -1, int16_t(ownerSlot), -1, 0, {}};
    return shape;
}

uint32_t CollisionWorld::AllocateSceneHandle(int32_t ownerSlot)
{
    const PhysicsShape* shape = AddMeshShape(ownerSlot);
    // Handles are the slot number plus one, which leaves 0 free to mean none: slot 0 becomes
    // handle 1 and slot 495 becomes 496.
    return shape != nullptr ? uint32_t(shape->ownerEntry) + 1 : 0;
}

PhysicsShape* CollisionWorld::GetSceneShape(uint32_t handle) const
{
    // The upper bound is inclusive because of that shift: 496 is the last valid handle.
    if (handle == 0 || shapeSlots == nullptr || handle > kCollisionShapeSlots)
        return nullptr;
    const int32_t slot = int32_t(handle - 1);
    if (!shapePool.IsSlotUsed(slot))
        return nullptr;
    auto* shape = static_cast<PhysicsShape*>(shapePool.GetSlotRecord(slot));
    // The type test refuses a number whose slot holds something other than a mesh, so a handle
    // cannot reach a body's shape.
    return shape != nullptr && shape->type == uint32_t(ShapeType::TriangleMesh) ? shape : nullptr;
}

void CollisionWorld::ReleaseSceneHandle(uint32_t handle)
{
    // A handle of 0, or one whose slot is no longer in use, finds no shape and nothing is
    // released.
    if (PhysicsShape* shape = GetSceneShape(handle))
        FreeShape(shape);
}

void CollisionWorld::ResetSceneCache(uint32_t handle, const ko::collision::TriangleBatch4* batches,
                                     uint32_t batchCount)
{
    PhysicsShape* shape = GetSceneShape(handle);
    if (shape == nullptr)
        return;
    // A scene range longer than the cache keeps only what fits: no mask bit past the cache.
    const int32_t count =
        batches != nullptr ? int32_t(std::min<uint32_t>(batchCount, kSceneHandleBatches)) : 0;
    // The pointer is stored and the triangles are not copied, so the caller's batches must outlive
    // their use here. Null batches give a count of 0, which switches the mesh off.
    shape->area.mesh.batches = batches;
    shape->area.mesh.batchCount = count;
    // Four triangles per batch, one mask bit per triangle. 20 batches make 80 triangles: the first
    // word is full, the second has its low 16 bits set and the third is 0.
    const uint32_t triangles = uint32_t(count) * 4;
    for (uint32_t w = 0; w < 3; ++w)
    {
        const uint32_t from = w * 64;
        // A full word is handled apart because shifting a 64-bit value by 64 is undefined in C++.
        shape->area.mesh.enableMask[w] = triangles >= from + 64 ? ~0ull
                                         : triangles > from     ? (uint64_t(1) << (triangles - from)) - 1
                                                                : 0;
    }
}

void CollisionWorld::SetOwnerId(int32_t object, int16_t id)
{
    if (objectRecords != nullptr && object >= 0 && uint32_t(object) < kCollisionShapeSlots)
        objectRecords[object].body = id;
}

const Matrix44* CollisionWorld::GetObjectTransform(int32_t object) const
{
    if (shapeTransforms == nullptr || object < 0 || uint32_t(object) >= kCollisionShapeSlots)
        return nullptr;
    return &shapeTransforms[object];
}

void CollisionWorld::SetObjectTransform(int32_t object, const Matrix44& transform)
{
    if (shapeTransforms != nullptr && object >= 0 && uint32_t(object) < kCollisionShapeSlots)
        shapeTransforms[object] = transform;
}

void CollisionWorld::FreeShape(const PhysicsShape* shape)
{
    if (shape == nullptr || shapeSlots == nullptr)
        return;
    // The pool answers with the slot that was freed, or a negative number when there is nothing to
    // clean up after.
    const int32_t slot = shapePool.Free(shape);
    if (slot >= 0 && uint32_t(slot) < kCollisionShapeSlots)
    {
        objectRecords[slot] = CollisionObjectRecord{0, -1, -1, -1, -1, 0, {}};
        // Meshes are not entered in the broad phase, hence the test. Clearing the flags keeps this
        // shape's state from passing to the next one that gets the slot.
        if (broadPhase.IsObject(uint32_t(slot)))
            broadPhase.flags[slot] = 0;
    }
}

void CollisionWorld::FinishBodyShapes(RigidBody& body)
{
    // Derives the body's inertia from the shapes registered to it. It belongs after the shapes
    // have been added and the mass and centre of mass set, since it reads all of these. With no
    // shape that counts, the body keeps the inertia it had.
    if (objectRecords == nullptr)
        return;
    const PhysicsShape* single = nullptr;
    uint32_t count = 0;
    Aabb box;
    box.Reset();
    const Vector4 mass = body.GetMass();
    // The shapes' boxes in the body's centre-of-mass frame: local transform less the centre.
    for (uint32_t slot = 0; slot < kCollisionShapeSlots; ++slot)
    {
        if (!shapePool.IsSlotUsed(int32_t(slot)) || objectRecords[slot].body != int16_t(body.GetIndex()))
            continue;
        auto* shape = static_cast<const PhysicsShape*>(shapePool.GetSlotRecord(int32_t(slot)));
        if (shape == nullptr || ShapeType(shape->type) == ShapeType::TriangleMesh)
            continue;
        // Works on a copy, because the shape itself must keep its world transform.
        PhysicsShape local = *shape;
        for (int k = 0; k < 4; ++k)
            local.transform.rows[k] = shapeTransforms[slot].rows[k];
        local.transform.rows[3] =
            ToVector4(_mm_sub_ps(Load(local.transform.rows[3]), Load(body.centreOfMass)));
        Aabb shapeBox;
        // A shape without bounds is left out of the count as well, so it cannot turn a
        // single-shape body into a compound one.
        if (!local.GetBounds(shapeBox))
            continue;
        if (ShapeType(shape->type) == ShapeType::ConvexHull)
        {
            // A hull's box lies in its own frame; carry it through the local transform.
            Aabb carried;
            carried.Reset();
            carried.AddTransformedBox(shapeBox, Matrix44{{local.transform.rows[0], local.transform.rows[1],
                                                          local.transform.rows[2], local.transform.rows[3]}});
            shapeBox = carried;
        }
        box.Grow(shapeBox.minimum);
        box.Grow(shapeBox.maximum);
        // Means something only when the count ends at 1; otherwise the last shape seen is not
        // used.
        single = shape;
        ++count;
    }
    if (count == 0)
        return;
    Vector4 inertia = kCollisionZero;
    // One shape gets the formula for its own form. Several are treated as one solid box around
    // them.
    if (count == 1)
    {
        const Vector4 d = single->dimensions;
        switch (ShapeType(single->type))
        {
        case ShapeType::Cylinder:
            ShapeInertia::Cylinder(inertia, KoMathVPU::Vector4Splat(d.x), KoMathVPU::Vector4Splat(d.z), mass);
            break;
        case ShapeType::Sphere:
            ShapeInertia::Sphere(inertia, KoMathVPU::Vector4Splat(d.x), mass);
            break;
        case ShapeType::Capsule:
            ShapeInertia::Capsule(inertia, KoMathVPU::Vector4Splat(d.x), KoMathVPU::Vector4Splat(d.z), mass);
            break;
        default:
            // Boxes and hulls both end up here and use their dimensions as half extents.
            ShapeInertia::Box(inertia, d, mass);
            break;
        }
    }
    else
    {
        // Half the size of the common box: from -1 to 3 along an axis gives 2. Where the box lies
        // does not enter.
        const Vector4 half =
            ToVector4(_mm_mul_ps(_mm_sub_ps(Load(box.maximum), Load(box.minimum)), _mm_set1_ps(0.5f)));
        ShapeInertia::Box(inertia, half, mass);
    }
    // The body keeps the inverse: each lane's refined reciprocal, 0 where the inertia is 0.
    const __m128 i = Load(Vector4{inertia.x, inertia.y, inertia.z, 1.0f});
    const __m128 positive = _mm_cmpgt_ps(i, _mm_setzero_ps());
    // The mask clears lanes with an inertia of 0, whose reciprocal would not be finite. An inverse
    // of 0 means the body does not turn about that axis.
    Vector4 inverse = ToVector4(_mm_and_ps(KoMathVPU::ReciprocalRefined(i), positive));
    inverse.w = body.localInverseInertia.w;
    body.SetLocalInverseInertiaAndUpdate(inverse);
}

void CollisionWorld::StopPairRecording(const PhysicsObject& object)
{
    const auto stop = [this](const PhysicsShape* shape)
    {
        // Takes away one flag and leaves the others, so the shapes remain registered in the broad
        // phase.
        if (shape != nullptr && shape->ownerEntry >= 0 && broadPhase.IsObject(uint32_t(shape->ownerEntry)))
            broadPhase.flags[shape->ownerEntry] &= uint8_t(~ko::physics::BroadPhase::kFlagRecorded);
    };
    for (int32_t i = 0; i < object.shapeCount && i < PhysicsObject::kMaxShapes; ++i)
        stop(object.shapes[i]);
    stop(object.chassisShape);
}

// --- Contacts ---

bool CollisionWorld::WakePass()
{
    // Wakes the sleeping side of each pair that has one disabled and one enabled object. Waking
    // spreads along the pair order: with A awake, the pairs (A, B), (B, C) wake both in one pass,
    // while (B, C), (A, B) wake only B. True therefore tells the caller that another pass may find
    // more.
    bool changed = false;
    for (uint32_t i = 0; i < broadPhase.pairCount; ++i)
    {
        const ko::physics::BroadPhasePair& pair = broadPhase.pairs[i];
        if (pair.objectA == ko::physics::BroadPhase::kNoObject ||
            pair.objectB == ko::physics::BroadPhase::kNoObject || pair.objectA >= kCollisionShapeSlots ||
            pair.objectB >= kCollisionShapeSlots)
            continue;
        CollisionObjectRecord& a = objectRecords[pair.objectA];
        CollisionObjectRecord& b = objectRecords[pair.objectB];
        const bool disabledA = (a.flags & CollisionObjectRecord::kFlagDisabled) != 0;
        const bool disabledB = (b.flags & CollisionObjectRecord::kFlagDisabled) != 0;
        // Two sleeping objects leave each other asleep, and two awake ones need nothing.
        if (disabledA == disabledB)
            continue;
        for (const CollisionObjectRecord* r : {&a, &b})
            if (RigidBody* body = GetBody(r->body))
            {
                body->SetInactive(false);
                // The rest time starts over on both bodies, so time already spent at rest does not
                // count after the contact.
                body->SetRestTime(0.0f);
            }
        // The flags are changed here as well because they are otherwise refreshed from the bodies
        // only in UpdateShape; later pairs of this pass already see the new state.
        a.flags &= ~CollisionObjectRecord::kFlagDisabled;
        b.flags &= ~CollisionObjectRecord::kFlagDisabled;
        changed = true;
    }
    return changed;
}

// Finds the summary of an ordered pair of cars or opens a new one. (2, 5) and (5, 2) are two
// summaries, one from the view of each car. When the table is full the result is -1 and no entry
// is made.
int8_t CollisionWorld::SummaryFor(int32_t raceA, int32_t raceB, uint32_t ownerA, uint32_t ownerB)
{
    int8_t& index = summaryIndex[raceA][raceB];
    if (index >= 0)
        return index;
    if (uint32_t(summaryCount) >= kImpactSummaryCapacity)
        return -1;
    // Index refers into the table, so this also records the number for the next contact of the
    // same two cars.
    index = summaryCount++;
    ImpactSummary& s = summaries[index];
    s.Clear();
    s.ownerSlotA = ownerA;
    s.ownerSlotB = ownerB;
    s.raceCarSlotA = uint32_t(raceA);
    s.raceCarSlotB = uint32_t(raceB);
    return index;
}

void CollisionWorld::BuildImpactSummaries(const Vector4& dt, const int32_t* raceCarOfSlot)
{
    // 1: the race-car number of each slot, -1 for any other object.
    int32_t raceCarOf[kImpactObjectSlots];
    for (uint32_t slot = 0; slot < kImpactObjectSlots; ++slot)
    {
        const int32_t car = raceCarOfSlot != nullptr ? raceCarOfSlot[slot] : -1;
        // Numbers outside the car range become -1 too, so the values left can index the summary
        // tables without further tests.
        raceCarOf[slot] = car >= 0 && uint32_t(car) < kImpactRaceCarSlots ? car : -1;
    }
    // 2: cleared.
    for (ImpactSummary& s : summaries)
        s.Clear();
    summaryCount = 0;
    std::memset(summaryIndex, 0xFF, sizeof summaryIndex);
    std::memset(firstSummary, 0xFF, sizeof firstSummary);
    std::memset(summaryCounts, 0, sizeof summaryCounts);
    // 3: every record between two race cars whose predicted points still meet.
    for (uint32_t i = 0; listP != nullptr && i < countP; ++i)
    {
        const ContactRecord& r = listP[i];
        if (r.tag1First == kNoBody16 && r.tag1Second == kNoBody16)
            continue;
        // Owner tags index raceCarOf; this also drops a side without an owner as long as 0xFFFF
        // lies past the slots.
        if (r.tag2First >= kImpactObjectSlots || r.tag2Second >= kImpactObjectSlots)
            continue;
        const int32_t carA = raceCarOf[r.tag2First];
        const int32_t carB = raceCarOf[r.tag2Second];
        const RigidBody* bodyA = GetBody(int16_t(r.tag1First));
        const RigidBody* bodyB = GetBody(int16_t(r.tag1Second));
        if (carA < 0 || carB < 0 || bodyA == nullptr || bodyB == nullptr)
            continue;
        // Both contact points are carried ahead by the step, so the test below judges where they
        // will be and not where they were found.
        const Vector4 a = bodyA->PredictPointPosition(r.point1, dt);
        const Vector4 b = bodyB->PredictPointPosition(r.point2, dt);
        // Only points that come apart over the step are ignored: touching contacts count.
        const float apart = (a.x - b.x) * r.normal.x + (a.y - b.y) * r.normal.y + (a.z - b.z) * r.normal.z;
        // Measured along the normal: with the normal (0, 0, 1), a at height 1.0 and b at 0.9 give
        // 0.1 and are ignored, while a at 0.8 gives -0.1 and counts.
        if (apart > 0.0f)
            continue;
        const int8_t ab = SummaryFor(carA, carB, r.tag2First, r.tag2Second);
        if (ab < 0)
            continue;
        // The same contact seen from the other car. If there is room for one summary only, the
        // first view is kept without its mirror.
        const int8_t ba = SummaryFor(carB, carA, r.tag2Second, r.tag2First);
        const Vector4 relative =
            ToVector4(_mm_sub_ps(Load(bodyB->linearVelocity), Load(bodyA->linearVelocity)));
        const Vector4 p1 = {r.point1.x, r.point1.y, r.point1.z, 0.0f};
        const Vector4 p2 = {r.point2.x, r.point2.y, r.point2.z, 0.0f};
        const Vector4 n = {r.normal.x, r.normal.y, r.normal.z, 0.0f};
        ImpactSummary& sab = summaries[ab];
        // Velocity of B as seen from A. It is overwritten and not averaged, so the last contact of
        // the pair decides; contacts of the same two bodies give the same value.
        sab.relativeVelocity = relative;
        ImpactSummary::Accumulate(sab, p1, p2, n, 1.0f);
        if (ba >= 0)
        {
            ImpactSummary& sba = summaries[ba];
            sba.relativeVelocity = ToVector4(_mm_sub_ps(_mm_setzero_ps(), Load(relative)));
            // The mirror swaps the points and turns the normal round, so that A is again the car
            // whose view it is.
            ImpactSummary::Accumulate(sba, p2, p1, ToVector4(_mm_sub_ps(_mm_setzero_ps(), Load(n))), 1.0f);
        }
    }
    // 4: sorted by (race car A, race car B); means and unit normals; the first summary per car.
    const int32_t n = summaryCount;
    // Puts the summaries of one car next to each other, which lets GetFirstImpact and
    // GetImpactCount describe them as a start and a length.
    std::sort(summaries, summaries + n,
              [](const ImpactSummary& x, const ImpactSummary& y)
              {
                  return x.raceCarSlotA != y.raceCarSlotA ? x.raceCarSlotA < y.raceCarSlotA
                                                          : x.raceCarSlotB < y.raceCarSlotB;
              });
    // Sorting has moved the summaries, so the old numbers are wiped and the table is written again
    // from the new places.
    std::memset(summaryIndex, 0xFF, sizeof summaryIndex);
    for (int32_t k = 0; k < n; ++k)
    {
        ImpactSummary& s = summaries[k];
        // The count is at least 1, because a summary is opened only for a contact that is then
        // added. Two contacts with x at 2 and 4 sum to 6 and come out as 3.
        const __m128 inverseCount = KoMathVPU::ReciprocalRefined(Load(s.count));
        s.pointOnA = ToVector4(_mm_mul_ps(Load(s.pointOnA), inverseCount));
        s.pointOnB = ToVector4(_mm_mul_ps(Load(s.pointOnB), inverseCount));
        const __m128 normal = Load(s.normal);
        // A sum of unit normals is shorter than its count when they differ, so it is scaled to
        // length 1 instead of being divided.
        s.normal =
            ToVector4(_mm_mul_ps(normal, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(normal, normal))));
        summaryIndex[s.raceCarSlotA][s.raceCarSlotB] = int8_t(k);
        // The loop runs in sorted order, so the first hit for a car is where its run begins.
        if (firstSummary[s.raceCarSlotA] < 0)
            firstSummary[s.raceCarSlotA] = int8_t(k);
        ++summaryCounts[s.raceCarSlotA];
    }
    // 5 and 6: every pair of bodies stored as (smaller, larger), then P in that order.
    for (uint32_t i = 0; listP != nullptr && i < countP; ++i)
    {
        ContactRecord& r = listP[i];
        if (r.tag1First == kNoBody16 && r.tag1Second == kNoBody16)
            continue;
        // Compared as signed numbers, so a missing body (-1) counts as smallest and moves to the
        // front: (7, none) becomes (none, 7).
        if (int16_t(r.tag1Second) < int16_t(r.tag1First))
            r.Flip();
    }
    // The pair jobs append their pairs in whatever order they finish, so records of one key are
    // ordered by their bytes as well: the list, and so the solve, comes out the same however the
    // jobs ran. Every byte of a record is a field (its layout is checked where it is declared),
    // so no padding can make two equal records compare unequal.
    if (listP != nullptr)
        std::sort(listP, listP + countP,
                  [](const ContactRecord& x, const ContactRecord& y)
                  {
                      // The key is unsigned: bodies 3 and 9 give 196617, while (none, 7) gives
                      // 4294901767. Contacts with one body therefore follow those with two, and
                      // dropped records come at the very end.
                      const uint32_t kx = uint32_t(x.tag1First) * 65536u + x.tag1Second;
                      const uint32_t ky = uint32_t(y.tag1First) * 65536u + y.tag1Second;
                      if (kx != ky)
                          return kx < ky;
                      return std::memcmp(&x, &y, sizeof x) < 0;
                  });
}

const ImpactSummary* CollisionWorld::GetFirstImpact(int32_t raceCarSlot) const
{
    // The pointer leads into the summary array and holds until the next build. The car's other
    // summaries follow it directly, GetImpactCount of them in all.
    if (raceCarSlot < 0 || uint32_t(raceCarSlot) >= kImpactRaceCarSlots || firstSummary[raceCarSlot] < 0)
        return nullptr;
    return &summaries[firstSummary[raceCarSlot]];
}

int32_t CollisionWorld::GetImpactCount(int32_t raceCarSlot) const
{
    if (raceCarSlot < 0 || uint32_t(raceCarSlot) >= kImpactRaceCarSlots)
        return 0;
    // Counts partners and not contacts: one opponent touched at several points adds one.
    return summaryCounts[raceCarSlot];
}

void CollisionWorld::DropFailed(ContactRecord* list, uint32_t count,
                                bool (*check)(const ContactRecord&, const void*), const void* sideData)
{
    // A failed record is marked and not removed. The list keeps its length and order, so runs that
    // name records by index stay right.
    if (list == nullptr || check == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (!check(list[i], sideData))
            list[i].tag1First = list[i].tag1Second = kNoBody16;
}

void CollisionWorld::DropFailedMeshContacts(bool (*check)(const ContactRecord&, const void*),
                                            const void* sideData)
{
    DropFailed(listQ, countQ, check, sideData);
}

void CollisionWorld::DropFailedPairContacts(bool (*check)(const ContactRecord&, const void*),
                                            const void* sideData)
{
    // Meant to run before BuildImpactSummaries, so that the failed contacts stay out of the
    // impacts and are sorted behind the rest.
    DropFailed(listP, countP, check, sideData);
}
