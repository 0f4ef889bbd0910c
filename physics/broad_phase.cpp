/*
 * Keeps a table of moving bounding spheres and builds from it, each step, the list of object pairs
 * close enough to touch. Init takes the arrays from an arena, and RegisterObject and UpdateObject
 * fill the rows. BeginStep then empties the last step's results, tests the shapes of the listed
 * vehicle pairs against each other and pads the list. Results pass through AddPair, which also
 * notes the owners involved, even for some pairs it does not list.
 */
#include "physics/broad_phase.h"

#include <cmath>
#include <cstring>

#include "core/memory/linear_arena.h"
#include "physics/physics_object.h"
#include "physics/physics_shape.h"

using KoMathVPU::Vector4;

namespace ko::physics
{
namespace
{
// A multiple of kPairPadding, so a full list is already padded.
constexpr uint32_t kPairCapacityStep = 32;
constexpr uint32_t kPairPadding = 16;
constexpr uint32_t kTableAlignment = 128;
constexpr uint32_t kRestoredAlignment = 16;

// Slot of the vehicle with this id, or -1. The id is widened before comparing, so 0xFFFF is 65535
// and does not match a stored -1.
int32_t FindVehicleSlot(const VehiclePairSource& source, uint16_t id)
{
    for (uint32_t slot = 0; slot < source.vehicleCount; ++slot)
        if (source.vehicleIds[slot] == int32_t(id))
            return int32_t(slot);
    return -1;
}
} // namespace

void BroadPhase::Construct()
{
    *this = BroadPhase{};
}

bool BroadPhase::Init(LinearArena& arena, uint32_t n, uint32_t m)
{
    Construct();
    // Rounds up: 33 pairs become 64, 32 stay 32 and 0 stays 0.
    const uint32_t capacity = (m + kPairCapacityStep - 1) / kPairCapacityStep * kPairCapacityStep;
    arena.SetAlignment(kTableAlignment);
    auto* b = static_cast<Vector4*>(arena.Allocate(16 * n));
    auto* v = static_cast<Vector4*>(arena.Allocate(16 * n));
    auto* f = static_cast<uint8_t*>(arena.Allocate(n));
    auto* o = static_cast<uint16_t*>(arena.Allocate(2 * n));
    auto* p = static_cast<BroadPhasePair*>(arena.Allocate(8 * capacity));
    // Put back before the checks, so a failed Init also leaves the arena at its usual alignment.
    arena.SetAlignment(kRestoredAlignment);
    // With no objects a null array is no failure, hence the test of n.
    if (n != 0 && (b == nullptr || v == nullptr || f == nullptr || o == nullptr))
        return false;
    if (capacity != 0 && p == nullptr)
        return false;
    // Members are set only once every allocation has succeeded; until then the table stays as
    // Construct left it, with objectCount 0 so that IsObject refuses every index.
    bounds = b;
    velocities = v;
    flags = f;
    owners = o;
    objectCount = n;
    pairs = p;
    pairCapacity = capacity;
    for (uint32_t i = 0; i < n; ++i)
    {
        bounds[i] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        owners[i] = 0;
        flags[i] = 0;
    }
    for (uint32_t i = 0; i < capacity; ++i)
        pairs[i] = BroadPhasePair{kNoObject, kNoObject, 0.0f};
    return true;
}

void BroadPhase::BeginStep(const VehiclePairSource& source, const Vector4& stepLength)
{
    pairCount = 0;
    // Has to come before the search, which marks owners as it finds pairs.
    ClearTouchedOwners();
    FindVehiclePairs(source, stepLength);
    // Five pairs get eleven fillers; an empty list gets none. The AppendFiller test ends the loop
    // if the list is full.
    while (pairCount % kPairPadding != 0 && AppendFiller() >= 0)
    {
    }
    // Done after the search. A newly registered object goes from 19 to 17: still searched and
    // recorded, its step mark gone.
    for (uint32_t i = 0; i < objectCount; ++i)
        flags[i] &= kStepMarksKept;
}

// True means the two were tested, not that they touch: unknown or unsearched objects give false.
bool BroadPhase::TestPair(uint32_t a, uint32_t b, float step)
{
    if (!IsObject(a) || !IsObject(b))
        return false;
    if ((flags[a] & kFlagSearched) == 0 || (flags[b] & kFlagSearched) == 0)
        return false;
    const Vector4& ca = bounds[a];
    const Vector4& cb = bounds[b];
    const Vector4& va = velocities[a];
    const Vector4& vb = velocities[b];
    const float dvx = vb.x - va.x, dvy = vb.y - va.y, dvz = vb.z - va.z;
    // Distance the two can close in the step, whatever the direction of their relative motion.
    const float g = std::sqrt(dvx * dvx + dvy * dvy + dvz * dvz) * step;
    const float dx = cb.x - ca.x, dy = cb.y - ca.y, dz = cb.z - ca.z;
    const float reach = ca.w + cb.w + g;
    // Squares are compared to spare a root, and equality counts. Radii 1 and 1 with a relative
    // speed of 2 over a step of 0.5 reach 3, so centres 3 apart still pair.
    if (reach * reach >= dx * dx + dy * dy + dz * dz)
        AddPair(a, b, g);
    return true;
}

void BroadPhase::FindVehiclePairs(const VehiclePairSource& source, const Vector4& stepLength)
{
    if (source.entryCount < 1 || source.entries == nullptr || source.vehicleIds == nullptr ||
        source.objects == nullptr)
        return;
    const float step = stepLength.x;
    for (int32_t e = 0; e < source.entryCount; ++e)
    {
        // Entries are four words apart; only the two ids are read.
        const uint16_t* entry = source.entries + 4 * e;
        const int32_t slot1 = FindVehicleSlot(source, entry[0]);
        const int32_t slot2 = FindVehicleSlot(source, entry[1]);
        // An entry naming a vehicle that is not among the source's ids is skipped, and the others
        // still count.
        if (slot1 < 0 || slot2 < 0)
            continue;
        const PhysicsObject* v1 = source.objects[slot1];
        const PhysicsObject* v2 = source.objects[slot2];
        if (v1 == nullptr || v2 == nullptr)
            continue;
        // Each vehicle's listed shapes, then its extra (chassis) shape.
        const PhysicsShape* list1[PhysicsObject::kMaxShapes + 1];
        // One place beyond kMaxShapes for the chassis shape, which is added even when the listed
        // shapes fill the rest.
        const PhysicsShape* list2[PhysicsObject::kMaxShapes + 1];
        uint32_t n1 = 0, n2 = 0;
        for (int32_t i = 0; i < v1->shapeCount && i < PhysicsObject::kMaxShapes; ++i)
            if (v1->shapes[i] != nullptr)
                list1[n1++] = v1->shapes[i];
        if (v1->chassisShape != nullptr)
            list1[n1++] = v1->chassisShape;
        for (int32_t i = 0; i < v2->shapeCount && i < PhysicsObject::kMaxShapes; ++i)
            if (v2->shapes[i] != nullptr)
                list2[n2++] = v2->shapes[i];
        if (v2->chassisShape != nullptr)
            list2[n2++] = v2->chassisShape;
        // Every shape of one against every shape of the other: 5 and 5 make 25 tests. An entry of
        // -1 turns into 0xFFFFFFFF here, which IsObject refuses.
        for (uint32_t i = 0; i < n1; ++i)
            for (uint32_t j = 0; j < n2; ++j)
                TestPair(uint32_t(list1[i]->ownerEntry), uint32_t(list2[j]->ownerEntry), step);
    }
}

void BroadPhase::AddPair(uint32_t a, uint32_t b, float expansion)
{
    // The full-list test comes before the marking, so a pair that arrives too late leaves no trace
    // on its owners either.
    if (pairCount >= pairCapacity || !IsObject(a) || !IsObject(b) || owners[a] == owners[b])
        return;
    // One bit per owner: 70 is bit 6 of word 1. Owners from 192 up have no bit and are passed
    // over.
    for (const uint16_t owner : {owners[a], owners[b]})
        if (owner < kTouchedOwnerBits)
            touchedOwners[owner / 64] |= uint64_t(1) << (owner % 64);
    // Checked after the marking on purpose of order: an object without bit 4 still gets its owner
    // noted as touched, but makes no list entry.
    if ((flags[a] & kFlagRecorded) == 0 || (flags[b] & kFlagRecorded) == 0)
        return;
    pairs[pairCount++] = BroadPhasePair{uint16_t(a), uint16_t(b), expansion};
}

void BroadPhase::RegisterObject(uint32_t object, uint16_t owner, const Vector4& centre,
                                const Vector4& velocity, const Vector4& radiusSource)
{
    if (!IsObject(object))
        return;
    // Or-ed in, so marks already on the row survive registration.
    flags[object] |= kRegisterFlags;
    bounds[object] = Vector4{centre.x, centre.y, centre.z, radiusSource.w};
    owners[object] = owner;
    velocities[object] = velocity;
}

void BroadPhase::UpdateObject(uint32_t object, const Vector4& centre, const Vector4& velocity)
{
    if (!IsObject(object))
        return;
    flags[object] |= 8;
    // The radius in w stays as registered; only the centre moves.
    bounds[object] = Vector4{centre.x, centre.y, centre.z, bounds[object].w};
    velocities[object] = velocity;
}

uint8_t* BroadPhase::MarkRecorded(uint32_t object)
{
    if (!IsObject(object))
        return nullptr;
    flags[object] |= kFlagRecorded;
    // Points into the flag array itself, so a write through it changes the object's flags.
    return &flags[object];
}

void BroadPhase::ClearAllFlags()
{
    if (flags != nullptr)
        std::memset(flags, 0, objectCount);
}

void BroadPhase::SetFlagsTo4(uint32_t object)
{
    // Assigned, not or-ed: the searched and recorded bits go too, so TestPair refuses the object
    // until it is registered again. The next BeginStep clears the 4 as well.
    if (IsObject(object))
        flags[object] = 4;
}

int32_t BroadPhase::AppendFiller()
{
    if (pairCount >= pairCapacity)
        return -1;
    pairs[pairCount] = BroadPhasePair{kNoObject, kNoObject, 0.0f};
    // The index of the filler just written, as the count is raised after it is read.
    return int32_t(pairCount++);
}

void BroadPhase::ClearTouchedOwners()
{
    touchedOwners[0] = touchedOwners[1] = touchedOwners[2] = 0;
}
} // namespace ko::physics
