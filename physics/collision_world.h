#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/narrowphase/contact_point.h"
#include "core/math/vector.h"
#include "core/memory/lockfree_append_array.h"
#include "physics/broad_phase.h"
#include "physics/physics_storage.h"

namespace ko::collision
{
struct ConvexHull;
struct TriangleBatch4;
} // namespace ko::collision

class LinearArena;
class PhysicsObject;
class RigidBody;
struct IslandManager;
struct PhysicsShape;

using ko::collision::ContactRecord;

constexpr uint32_t kContactListPCapacity = 2000;
constexpr uint32_t kContactListQCapacity = 1950;
constexpr uint32_t kContactRunBlockCapacity = 32;
constexpr uint32_t kSpareContactRecords = 50;
constexpr uint32_t kImpactSummaryCapacity = 32;
constexpr uint32_t kImpactRaceCarSlots = 8;
constexpr uint32_t kImpactObjectSlots = 46;
constexpr uint32_t kCollisionShapeSlots = 496;
constexpr uint32_t kShapePoolKinds = 6;
constexpr uint32_t kCollideLaunchCount = 6;
// Two contact records make one 128-byte unit of the lock-free lists.
constexpr uint32_t kContactUnitBytes = 128;
// Candidate pairs the broad phase keeps per step.
constexpr uint32_t kBroadPhasePairCapacity = 1024;

// A shape slot's collision flags, group, body and owner. Bits of flags: 1 collides only with
// objects grouped under its body, 2 disabled, 4 accepts unmarked objects, 8 accepts marked ones,
// 16 marked, 32 collides with the object its group names.
struct CollisionObjectRecord
{
    static constexpr uint32_t kFlagOwnGroupOnly = 1u << 0;
    static constexpr uint32_t kFlagDisabled = 1u << 1;
    static constexpr uint32_t kFlagAcceptsUnmarked = 1u << 2;
    static constexpr uint32_t kFlagAcceptsMarked = 1u << 3;
    static constexpr uint32_t kFlagMarked = 1u << 4;
    static constexpr uint32_t kFlagCollidesWithGroup = 1u << 5;

    uint32_t flags;
    int16_t group;
    int16_t body;
    int16_t ownerSlot;
    int16_t pairedObject;
    uint8_t kind;
    uint8_t spare[3];
};
static_assert(sizeof(CollisionObjectRecord) == 16);
static_assert(offsetof(CollisionObjectRecord, group) == 4 && offsetof(CollisionObjectRecord, body) == 6 &&
              offsetof(CollisionObjectRecord, ownerSlot) == 8 &&
              offsetof(CollisionObjectRecord, pairedObject) == 10 &&
              offsetof(CollisionObjectRecord, kind) == 12);

// A vehicle's hull against the mesh attached to it; -1 in the hull or mesh object marks an empty
// item.
struct VehiclePairItem
{
    int16_t hullObject;
    int16_t body;
    int16_t meshObject;
    int16_t vehicleSlot;
    uint8_t kind;
    uint8_t spare[7];
};
static_assert(sizeof(VehiclePairItem) == 16);

struct ContactRunEntry
{
    int16_t body;
    int16_t first;
    int16_t count;
};
static_assert(sizeof(ContactRunEntry) == 6);

// Up to 21 runs of list Q, one per vehicle pair item that produced contacts.
struct alignas(16) ContactRunBlock
{
    static constexpr int16_t kCapacity = 21;

    ContactRunEntry entries[kCapacity];
    int16_t count;

    // Entries ascending by body (signed); equal bodies in any order.
    void SortByBody();
};
static_assert(sizeof(ContactRunBlock) == 128 && offsetof(ContactRunBlock, count) == 126);

// Appends (body, first, count); false when the block already holds 21 entries.
bool AppendContactRun(ContactRunBlock& block, int16_t body, int16_t first, int16_t count);

// One entry of list Q's run table, written by the run merge.
// A record is empty when both its bodies are 0xFFFF.
inline bool IsEmptyContact(const ContactRecord& r)
{
    return r.tag1First == 0xFFFF && r.tag1Second == 0xFFFF;
}

struct ContactRunTableEntry
{
    int16_t body;
    int16_t first;
    int16_t count;
    int16_t valid;
};
static_assert(sizeof(ContactRunTableEntry) == 8);

// One ordered pair of race cars in contact over a step.
struct alignas(16) ImpactSummary
{
    KoMathVPU::Vector4 relativeVelocity; // B's linear velocity minus A's
    KoMathVPU::Vector4 pointOnA;         // sum, then mean
    KoMathVPU::Vector4 pointOnB;
    KoMathVPU::Vector4 normal; // sum, then unit mean
    KoMathVPU::Vector4 count;  // in four lanes
    uint32_t ownerSlotA;
    uint32_t ownerSlotB;
    uint32_t raceCarSlotA;
    uint32_t raceCarSlotB;

    // Vectors 0, the four ids -1.
    void Clear();
    // a, b and c onto the three sums, n onto the count in all four lanes.
    static void Accumulate(ImpactSummary& summary, const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b,
                           const KoMathVPU::Vector4& c, float n);
};
static_assert(sizeof(ImpactSummary) == 96);

// The pair test the collide jobs run: the narrow phase's dispatcher in the world's use.
using CollideDispatch = int32_t (*)(const PhysicsShape& a, const PhysicsShape& b, uint32_t bodyA,
                                    uint32_t bodyB, uint32_t ownerA, uint32_t ownerB,
                                    const KoMathVPU::Vector4* step, const KoMathVPU::Vector4& margin,
                                    int32_t* counter, ContactRecord* out, int32_t capacity);

// Whether the collide jobs leave a pair of collision objects untested (the first rule that holds).
bool ShouldSkipPair(const CollisionObjectRecord& a, const CollisionObjectRecord& b);

// Collision shapes and contact lists. Its first word is the vehicle simulation world. The lists
// and tables are carved from the race arena at Start; nothing is taken per step.
struct CollisionWorld
{
    void Construct();
    // The shape pool, transforms, object records, broad phase and contact lists from the arena;
    // false, and the world left without them, when the arena has not the room.
    bool Start(LinearArena* arena);
    // List counts 0, every shape slot free.
    void Clear();
    // The counts of P, Q, R and the run table back to 0.
    void ClearListCounts();
    // Steps 1 and 2 of the physics step alone.
    void ResetStep(const KoMathVPU::Vector4& dt);
    // A scene handle is a triangle mesh shape that caches the world triangles near one object:
    // its shape slot plus one, 0 for none.
    static constexpr uint32_t kSceneHandleTriangles = 60;
    static constexpr int32_t kSceneHandleBatches = int32_t(kSceneHandleTriangles / 4);
    // A new handle for the object in ownerSlot; 0 when the mesh kind has no free slot.
    uint32_t AllocateSceneHandle(int32_t ownerSlot);
    // The mesh of a live handle; null for 0, a stale handle or one that is not a mesh.
    PhysicsShape* GetSceneShape(uint32_t handle) const;
    // The handle's mesh goes back to the pool; nothing for a handle GetSceneShape refuses.
    void ReleaseSceneHandle(uint32_t handle);
    // The handle's cache reset to a run of world batches: at most kSceneHandleBatches of them,
    // every triangle enabled, no bit beyond the run.
    void ResetSceneCache(uint32_t handle, const ko::collision::TriangleBatch4* batches, uint32_t batchCount);
    bool IsStarted() const { return listP != nullptr; }

    // --- Shapes ---
    // The shape's world transform, broad-phase row and object record from its body and object.
    void UpdateShape(const PhysicsObject& object, int32_t slot, PhysicsShape& shape);
    // Every shape of every object in the table posed, then the vehicle pair items filled up.
    void BeginStep(PhysicsObject* const* objects, uint32_t objectCount);
    void FillVehiclePairs();
    // Owner entry, world transform, local transform and object record of a new shape.
    void RegisterShape(PhysicsShape& shape, int32_t slot, const RigidBody& body,
                       const KoMathVPU::Matrix44& local, uint8_t kind, uint32_t objectFlags);
    // The shape's broad-phase row: flags |= 19, radius |extents| + margin + the world's margin.
    void RegisterBroadPhase(const PhysicsShape& shape, const RigidBody& body, float extraMargin);
    PhysicsShape* AddBoxShape(const RigidBody& body, const KoMathVPU::Matrix44& local,
                              const KoMathVPU::Vector4& halfExtents, float extraMargin, uint32_t objectFlags);
    PhysicsShape* AddSphereShape(const RigidBody& body, const KoMathVPU::Matrix44& local, float radius,
                                 float extraMargin, uint32_t objectFlags);
    PhysicsShape* AddCylinderShape(const RigidBody& body, const KoMathVPU::Matrix44& local, float radius,
                                   float height, float extraMargin, uint32_t objectFlags);
    PhysicsShape* AddCapsuleShape(const RigidBody& body, const KoMathVPU::Matrix44& local, float radius,
                                  float halfLength, float extraMargin, uint32_t objectFlags);
    PhysicsShape* AddHullShape(const RigidBody& body, const KoMathVPU::Matrix44& local,
                               const ko::collision::ConvexHull* hull, float extraMargin,
                               uint32_t objectFlags);
    // A triangle mesh for an object's triangle cache: no body, the owner's slot, no triangles yet;
    // it accepts every hull. Null when the mesh kind has no free slot.
    PhysicsShape* AddMeshShape(int32_t ownerSlot);
    // Frees the shape's slot, found by address; nothing for a shape of no slot.
    void FreeShape(const PhysicsShape* shape);
    // The body's local inverse inertia from the shapes whose object record names it.
    void FinishBodyShapes(RigidBody& body);
    // Bit 4 of the broad-phase flags of every shape of the object and of its chassis shape.
    void StopPairRecording(const PhysicsObject& object);
    CollisionObjectRecord* GetObjectRecord(const PhysicsShape& shape);
    // The owner (body) field of an object's record; nothing for an object outside the table.
    void SetOwnerId(int32_t object, int16_t id);
    // The object's local transform; null (nothing set) outside the table.
    const KoMathVPU::Matrix44* GetObjectTransform(int32_t object) const;
    void SetObjectTransform(int32_t object, const KoMathVPU::Matrix44& transform);
    // Both accept bits of one object's record, unmarked first; nothing outside the table.
    void SetObjectAccepts(int32_t object, bool acceptsUnmarked, bool acceptsMarked);
    RigidBody* GetBody(int32_t index) const;

    // --- Contacts ---
    // Pair-list wake-up: see the physics step.
    bool WakePass();
    // The race-car pairs in contact this step, then P flipped to (smaller, larger) body order and
    // sorted by that key.
    // raceCarOfSlot: per object slot (46) its race-car number, -1 for any other object.
    void BuildImpactSummaries(const KoMathVPU::Vector4& dt, const int32_t* raceCarOfSlot);
    // The first summary whose race-car slot A is the slot, and their number (0 for none).
    const ImpactSummary* GetFirstImpact(int32_t raceCarSlot) const;
    int32_t GetImpactCount(int32_t raceCarSlot) const;
    // Both owner ids of every record the check refuses become 0xFFFF.
    void DropFailedMeshContacts(bool (*check)(const ContactRecord&, const void*), const void* sideData);
    void DropFailedPairContacts(bool (*check)(const ContactRecord&, const void*), const void* sideData);

    // --- Record ---
    void* simWorld = nullptr;
    ko::physics::BroadPhase broadPhase;
    ko::physics::VehiclePairSource vehiclePairSource;
    ContactRecord* listP = nullptr;
    uint32_t countP = 0;
    ContactRecord* listQ = nullptr;
    uint32_t countQ = 0;
    ContactRunBlock* listR = nullptr;
    uint32_t countR = 0;
    ContactRunTableEntry* runTable = nullptr;
    uint32_t runCount = 0;
    ContactRecord* spareRecords = nullptr;
    ImpactSummary summaries[kImpactSummaryCapacity] = {};
    int8_t summaryCount = 0;
    int8_t summaryIndex[kImpactRaceCarSlots][kImpactRaceCarSlots] = {};
    int8_t firstSummary[kImpactRaceCarSlots] = {};
    int8_t summaryCounts[kImpactRaceCarSlots] = {};
    KoMathVPU::Matrix44* shapeTransforms = nullptr;
    CollisionObjectRecord* objectRecords = nullptr;
    ko::physics::TypedPool shapePool;
    ko::physics::TypedPool::Slot* shapeSlots = nullptr;
    LinearArena* shapeArena = nullptr;
    VehiclePairItem* vehiclePairs = nullptr;
    uint32_t vehiclePairCount = 0;
    AtomicAppendArray outQ;
    AtomicAppendArray outR;
    AtomicAppendArray outP;
    int32_t launchSlots[kCollideLaunchCount] = {-1, -1, -1, -1, -1, -1};
    KoMathVPU::Vector4 contactMargin = {};
    // The collide jobs' pair test; null runs the narrow phase.
    CollideDispatch collideDispatch = nullptr;
    IslandManager* islands = nullptr;
    void* vehicleWorldState = nullptr;

private:
    PhysicsShape* TakeShape(uint32_t kind, int32_t* slot);
    int8_t SummaryFor(int32_t raceA, int32_t raceB, uint32_t ownerA, uint32_t ownerB);
    void DropFailed(ContactRecord* list, uint32_t count, bool (*check)(const ContactRecord&, const void*),
                    const void* sideData);
};
