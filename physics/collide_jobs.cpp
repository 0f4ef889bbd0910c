/*
 * Works through collide items one at a time: it looks up two shapes by slot number, filters the
 * pair, has the dispatcher write contact records into the job's own context and appends them to a
 * shared list. Set-up zeroes the context, copies the parameters and registers the job as a writer;
 * the finish function takes that registration back, so the two belong together. Mesh jobs also
 * note which records each stored item got, as runs that go out in sorted blocks when a block fills
 * and once more at the finish.
 */
#include "physics/collide_jobs.h"

#include <cstring>

#include "collision/narrowphase/pair_dispatch.h"
#include "physics/physics_job_set.h"
#include "physics/physics_shape.h"

using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kHullType = uint32_t(ShapeType::ConvexHull);
constexpr uint16_t kNoBody = 0xFFFF;

// Null for a slot number past the table or a slot not in use, which drops the pair. A number that
// passes also indexes objectRecords in the item functions without a second test, so that table
// needs slotCount entries too.
const PhysicsShape* ShapeOf(const CollideParameters& p, uint32_t object)
{
    if (p.shapeSlots == nullptr || object >= p.slotCount || p.shapeSlots[object].used == 0)
        return nullptr;
    return static_cast<const PhysicsShape*>(p.shapeSlots[object].record);
}

// A hull on either side lets the hull gate decide, otherwise the other gate does. With the gates
// as set up, 0 and 1, box against sphere is refused and box against hull goes on.
bool PassesGates(uint8_t withoutHull, uint8_t withHull, uint32_t typeA, uint32_t typeB)
{
    const bool hull = typeA == kHullType || typeB == kHullType;
    return hull ? withHull != 0 : withoutHull != 0;
}

// An odd count gets one empty record so that the records fill whole units.
int32_t MakeEven(ContactRecord* records, int32_t n)
{
    if (n <= 0)
        return 0;
    if ((n & 1) != 0)
    {
        // Needs room at records[n]. Both contact capacities are even, so a clamped odd count is at
        // most 29 or 269 and this write stays inside the array.
        records[n].Reset();
        ++n;
    }
    return n;
}

// Reserves the units once and copies the records in; the first unit, or -1 when the list is full.
int32_t AppendUnits(AtomicAppendArray* out, const ContactRecord* records, int32_t n)
{
    if (out == nullptr || n <= 0)
        return -1;
    // Two records fill one unit, so six records take three units. The count must be even here, or
    // the last record would be left behind.
    const uint32_t units = uint32_t(n) / 2;
    const int32_t first = out->PushN(nullptr, units);
    if (first < 0)
        return -1;
    std::memcpy(out->storage + uint64_t(first) * kContactUnitBytes, records,
                uint64_t(units) * kContactUnitBytes);
    return first;
}

void PushRunBlock(MeshCollideContext& c)
{
    // Entries arrive in the order the items ran, so the block is put in body order before it is
    // shared.
    c.runs.SortByBody();
    if (c.parameters.outR != nullptr)
        c.parameters.outR->Push(&c.runs);
    // Brings the count back to 0, so the next item starts a fresh block and no entry is pushed
    // twice.
    std::memset(&c.runs, 0, sizeof c.runs);
}

CollideDispatch DispatchOf(const CollideParameters& p)
{
    return p.dispatch != nullptr ? p.dispatch : &DispatchCollide;
}

// A launch without its block leaves the context empty, and its items find no shapes.
void SetUpPairBody(void* context, const PhysicsJobUserRecord& user, void*, uint32_t)
{
    std::memset(context, 0, sizeof(PairCollideContext));
    if (user.blockCount > 0 && user.blocks[0] != nullptr)
        SetUpPairCollide(*static_cast<PairCollideContext*>(context),
                         *static_cast<const CollideParameters*>(user.blocks[0]));
}

void SetUpMeshBody(void* context, const PhysicsJobUserRecord& user, void*, uint32_t)
{
    std::memset(context, 0, sizeof(MeshCollideContext));
    if (user.blockCount > 0 && user.blocks[0] != nullptr)
        SetUpMeshCollide(*static_cast<MeshCollideContext*>(context),
                         *static_cast<const CollideParameters*>(user.blocks[0]));
}
} // namespace

// Raising a contact capacity enlarges its context and can trip these checks; 128 bytes of the
// budget must stay free beside it.
static_assert(sizeof(PairCollideContext) + 128 <= kCollideJobBudget,
              "the pair context fits the collide budget");
static_assert(sizeof(MeshCollideContext) + 128 <= kCollideJobBudget,
              "the mesh context fits the collide budget");

int32_t DispatchCollide(const PhysicsShape& a, const PhysicsShape& b, uint32_t bodyA, uint32_t bodyB,
                        uint32_t ownerA, uint32_t ownerB, const Vector4* step, const Vector4& margin,
                        int32_t* counter, ContactRecord* out, int32_t capacity)
{
    return ko::collision::VolumePairDispatcher(a, b, bodyA, bodyB, ownerA, ownerB, step, margin, counter, out,
                                               capacity);
}

void SetUpPairCollide(PairCollideContext& context, const CollideParameters& parameters)
{
    context.parameters = parameters;
    // Registered here and released in FinishPairContacts. A context left zeroed has a null list,
    // so both ends skip it alike.
    if (context.parameters.outP != nullptr)
        context.parameters.outP->Acquire();
    // Only pairs with a hull are tested here.
    context.testWithoutHull = 0;
    context.testWithHull = 1;
}

void SetUpMeshCollide(MeshCollideContext& context, const CollideParameters& parameters)
{
    context.parameters = parameters;
    if (context.parameters.outQ != nullptr)
        context.parameters.outQ->Acquire();
    if (context.parameters.outR != nullptr)
        context.parameters.outR->Acquire();
    std::memset(&context.runs, 0, sizeof context.runs);
    context.testWithoutHull = 0;
    context.testWithHull = 1;
}

void CollidePairItem(void* context, const void* item, uint32_t itemNumber)
{
    (void)itemNumber;
    auto& c = *static_cast<PairCollideContext*>(context);
    const auto& pair = *static_cast<const ko::physics::BroadPhasePair*>(item);
    if (pair.objectA == ko::physics::BroadPhase::kNoObject ||
        pair.objectB == ko::physics::BroadPhase::kNoObject)
        return;
    const CollideParameters& p = c.parameters;
    const PhysicsShape* a = ShapeOf(p, pair.objectA);
    const PhysicsShape* b = ShapeOf(p, pair.objectB);
    if (a == nullptr || b == nullptr || p.objectRecords == nullptr)
        return;
    if (!PassesGates(c.testWithoutHull, c.testWithHull, a->type, b->type))
        return;
    const CollisionObjectRecord& ra = p.objectRecords[pair.objectA];
    const CollisionObjectRecord& rb = p.objectRecords[pair.objectB];
    if (ShouldSkipPair(ra, rb))
        return;
    // The 16-bit casts turn a body or owner of -1 into 0xFFFF, the same value as kNoBody; widened
    // directly it would become 0xFFFFFFFF. The margin comes from the pair itself, unlike the mesh
    // items, which share one.
    int32_t n = DispatchOf(p)(*a, *b, uint16_t(ra.body), uint16_t(rb.body), uint16_t(ra.ownerSlot),
                              uint16_t(rb.ownerSlot), &p.stepLength, KoMathVPU::Vector4Splat(pair.expansion),
                              p.testCounter, c.records, kPairContactCapacity);
    // Keeps the padding and the copy within the records array whatever count the dispatcher
    // returns.
    if (n > kPairContactCapacity)
        n = kPairContactCapacity;
    n = MakeEven(c.records, n);
    AppendUnits(p.outP, c.records, n);
}

void CollideMeshItem(void* context, const void* item, uint32_t itemNumber)
{
    (void)itemNumber;
    auto& c = *static_cast<MeshCollideContext*>(context);
    const auto& pair = *static_cast<const VehiclePairItem*>(item);
    // Filler items that round the pair list up to eight hold -1 in these fields and end here.
    if (pair.hullObject < 0 || pair.meshObject < 0)
        return;
    const CollideParameters& p = c.parameters;
    const PhysicsShape* hull = ShapeOf(p, uint32_t(pair.hullObject));
    const PhysicsShape* mesh = ShapeOf(p, uint32_t(pair.meshObject));
    if (hull == nullptr || mesh == nullptr || p.objectRecords == nullptr)
        return;
    // Only a hull that really is one meets its mesh here.
    if (hull->type != kHullType || !PassesGates(c.testWithoutHull, c.testWithHull, hull->type, mesh->type))
        return;
    if (ShouldSkipPair(p.objectRecords[pair.hullObject], p.objectRecords[pair.meshObject]))
        return;
    int32_t n = DispatchOf(p)(*hull, *mesh, uint16_t(pair.body), kNoBody, uint16_t(pair.vehicleSlot), kNoBody,
                              &p.stepLength, p.contactMargin, p.testCounter, c.records, kMeshContactCapacity);
    if (n > kMeshContactCapacity)
        n = kMeshContactCapacity;
    n = MakeEven(c.records, n);
    if (n <= 0)
        return;
    const int32_t first = AppendUnits(p.outQ, c.records, n);
    if (first < 0)
        return;
    // Runs count in records, the list in units: first unit 10 with six contacts gives records 20
    // to 25, stored as first 20, count 6.
    AppendContactRun(c.runs, pair.body, int16_t(2 * first), int16_t(n));
    // Pushed as soon as it is full, so the append above finds a free entry each time.
    if (c.runs.count >= ContactRunBlock::kCapacity)
        PushRunBlock(c);
}

void FinishPairContacts(void* context)
{
    auto& c = *static_cast<PairCollideContext*>(context);
    if (c.parameters.outP != nullptr)
        c.parameters.outP->Release();
}

void FlushContactRuns(void* context)
{
    auto& c = *static_cast<MeshCollideContext*>(context);
    if (c.parameters.outQ != nullptr)
        c.parameters.outQ->Release();
    // The partly filled block must go out while the job is still registered with R, hence before
    // the release below.
    if (c.runs.count > 0)
        PushRunBlock(c);
    if (c.parameters.outR != nullptr)
        c.parameters.outR->Release();
}

void InstallCollideJobBodies()
{
    PhysicsJobBody pair;
    pair.contextBytes = uint32_t(sizeof(PairCollideContext));
    pair.setUp = &SetUpPairBody;
    pair.handleItem = &CollidePairItem;
    pair.finish = &FinishPairContacts;
    // Jobs 0 and 1 share one body and jobs 2 and 3 the other; they differ by the contexts they run
    // on.
    InstallPhysicsJobBody(0, pair);
    InstallPhysicsJobBody(1, pair);
    PhysicsJobBody mesh;
    mesh.contextBytes = uint32_t(sizeof(MeshCollideContext));
    mesh.setUp = &SetUpMeshBody;
    mesh.handleItem = &CollideMeshItem;
    mesh.finish = &FlushContactRuns;
    InstallPhysicsJobBody(2, mesh);
    InstallPhysicsJobBody(3, mesh);
}
