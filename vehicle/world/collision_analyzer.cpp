/*
 * Turns the contacts of a physics step into records per vehicle: race cars against the world,
 * traffic against the world, and race cars against each other or traffic. Init sets the sources,
 * Allocate takes the record arrays from an arena, and Update then clears the masks and counts and
 * runs three passes. Records are not cleared between updates, so a mask bit or a count decides
 * whether one is current. World contacts keep one record per vehicle, while vehicle pairs fill
 * lists of fixed capacity.
 */
#include "vehicle/world/collision_analyzer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "core/memory/linear_arena.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/world/contact_vector_math.h"
#include "vehicle/world/vehicle_contact_lists.h"

namespace
{
using namespace ContactMath;
using KoMathVPU::Matrix44;

// A mean contact normal shorter than this (squared) pushes nowhere.
constexpr float kNoNormalSquared = 1e-6f;

Matrix44 IdentityTransform()
{
    Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}

// The patch of a world contact: the world side stands still at the identity.
ContactPatch WorldContactPatch(const WorldContact& c, const Matrix44& body)
{
    // The world contact is put in the form of a manifold, with the body as A and the world as B,
    // so the same measurement serves world and vehicle contacts.
    VehicleContactManifold m;
    m.pointA = c.point;
    m.pointB = c.secondPoint;
    m.normal = c.normal;
    m.points = c.points;
    m.pointCount = c.pointCount;
    return MeasureContactPatch(m, body, IdentityTransform());
}

// The memory belongs to the arena, and no destructors are run here. The block gets the arena's
// current alignment, so the caller must set that first. Returns null when the arena has no room.
template <class T> T* TakeRecords(LinearArena& arena, uint32_t count)
{
    void* block = arena.Allocate(uint32_t(sizeof(T) * count));
    if (block == nullptr)
        return nullptr;
    T* records = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        new (&records[i]) T();
    return records;
}

// Returns the value before the step, which is the index to write. With a capacity of 4, a counter
// at 3 returns 3 and becomes 4; the next call returns 4 and changes nothing, which tells the
// caller the list is full.
uint8_t SaturatingIncrement(uint8_t& counter, uint8_t capacity)
{
    const uint8_t before = counter;
    if (counter < capacity)
        ++counter;
    return before;
}
} // namespace

// Only the pointers are kept, so both objects must outlive their use here. Clearing allocated
// makes Update record nothing until Allocate has run again, and that call takes new blocks.
void CollisionAnalyzer::Init(const VehicleContactInput* contactInput, const VehicleSimWorld* world)
{
    input = contactInput;
    simWorld = world;
    carWorldMask = 0;
    allocated = 0;
}

bool CollisionAnalyzer::Allocate(LinearArena* arena)
{
    // A repeated call succeeds without touching the arena, so the record pointers stay the same.
    if (allocated != 0)
        return true;
    if (arena == nullptr)
        return false;
    const uint32_t saved = arena->GetAlignment();
    // Raises the alignment to at least 16 but never lowers it: 8 becomes 16, 64 stays 64. The old
    // value is restored before the result is checked, so a failure leaves the setting as it was
    // too.
    arena->SetAlignment(saved > 16 ? saved : 16);
    WorldContactRecord* cars = TakeRecords<WorldContactRecord>(*arena, kRaceCars);
    TrafficWorldContactRecord* traffic = TakeRecords<TrafficWorldContactRecord>(*arena, kTrafficSlots);
    CarContactRecord* carLists = TakeRecords<CarContactRecord>(*arena, kRaceCars * kCarCarCapacity);
    CarContactRecord* trafficLists = TakeRecords<CarContactRecord>(*arena, kRaceCars * kCarTrafficCapacity);
    arena->SetAlignment(saved);
    // The members are set only once all four blocks exist. On a shortage allocated stays 0 and
    // Update records nothing.
    if (cars == nullptr || traffic == nullptr || carLists == nullptr || trafficLists == nullptr)
        return false;
    carWorldContacts = cars;
    trafficWorldContacts = traffic;
    for (int32_t car = 0; car < kRaceCars; ++car)
    {
        // Each car gets its own stretch of one shared block: car 2 starts at 2 * kCarCarCapacity.
        carCarContacts[car] = {carLists + car * kCarCarCapacity, kCarCarCapacity};
        carTrafficContacts[car] = {trafficLists + car * kCarTrafficCapacity, kCarTrafficCapacity};
    }
    allocated = 1;
    return true;
}

const CarContactRecord* CollisionAnalyzer::GetCarCarContacts(int32_t car) const
{
    return car >= 0 && car < kRaceCars ? carCarContacts[car].records : nullptr;
}
uint8_t CollisionAnalyzer::GetCarCarCount(int32_t car) const
{
    return car >= 0 && car < kRaceCars ? std::min(carCarCount[car], kCarCarCapacity) : 0;
}
const CarContactRecord* CollisionAnalyzer::GetCarTrafficContacts(int32_t car) const
{
    return car >= 0 && car < kRaceCars ? carTrafficContacts[car].records : nullptr;
}
uint8_t CollisionAnalyzer::GetCarTrafficCount(int32_t car) const
{
    return car >= 0 && car < kRaceCars ? std::min(carTrafficCount[car], kCarTrafficCapacity) : 0;
}

// A result of 0 or more lies below kEntryCount and can index the entry arrays. Everything else,
// including a body past the map, becomes -1.
int32_t CollisionAnalyzer::EntryOfBody(uint32_t body) const
{
    if (input == nullptr || input->bodyEntries == nullptr || body >= input->bodyCount)
        return -1;
    const int32_t entry = input->bodyEntries[body];
    return entry >= 0 && entry < VehicleSimWorld::kEntryCount ? entry : -1;
}

// Checks neither input nor the upper bound of entry: it relies on Update having tested input and
// on the entry coming from EntryOfBody.
bool CollisionAnalyzer::IsMainBody(int32_t entry, uint32_t body) const
{
    return entry >= 0 && input->entryMainBodies != nullptr && input->entryMainBodies[entry] == int32_t(body);
}

bool CollisionAnalyzer::IsTrafficEntry(int32_t entry) const
{
    // inUse is tested along with kind, so an entry that is not in use does not count as traffic,
    // whatever its kind says.
    return simWorld != nullptr && simWorld->entries != nullptr && entry >= 0 &&
           simWorld->entries[entry].inUse != 0 &&
           simWorld->entries[entry].kind == VehicleSimWorld::kKindTraffic;
}

void CollisionAnalyzer::Update(const Vector4& invDt)
{
    // Cleared before the early return below, so an update without input shows no contacts rather
    // than those of the last step.
    carWorldMask = 0;
    trafficWorldMask = 0;
    for (int32_t car = 0; car < kRaceCars; ++car)
        carCarCount[car] = carTrafficCount[car] = 0;
    for (uint8_t& count : trafficCarCount)
        count = 0;
    if (allocated == 0 || input == nullptr || simWorld == nullptr || input->bodyTransforms == nullptr)
        return;
    HandleRaceCarWorld(invDt);
    HandleNonRaceCarWorld(invDt);
    HandleObjectObject(invDt);
}

void CollisionAnalyzer::HandleRaceCarWorld(const Vector4& invDt)
{
    for (uint32_t i = 0; input->raceCarWorldContacts != nullptr && i < input->raceCarWorldContactCount; ++i)
    {
        const WorldContact& c = input->raceCarWorldContacts[i];
        // The surface is read from features[0] further down, so a contact without features cannot
        // be recorded.
        if (c.featureCount == 0 || c.features == nullptr)
            continue;
        const int32_t entry = EntryOfBody(c.body);
        const int32_t car = simWorld->GetRaceCarOfEntry(entry);
        // Wheels and other parts of the car leave no world record.
        if (car < 0 || car >= kRaceCars || !IsMainBody(entry, c.body))
            continue;
        // A set whose rows push nowhere (a zero mean normal: the chassis only lies within the
        // contact margin of the ground its wheels carry it over) is no impact.
        if (Dot3(c.normal, c.normal) < kNoNormalSquared)
            continue;
        // A copy, because moveToHull changes the point in place. The patch below is still measured
        // from the contact's own, unmoved point.
        Vector4 point = c.point;
        if (input->moveToHull != nullptr)
            input->moveToHull(entry, point);
        const ContactPatch patch = WorldContactPatch(c, input->bodyTransforms[c.body]);
        // There is one record per car, so with several contacts in a step the last one in the list
        // stays, whatever its strength.
        WorldContactRecord& r = carWorldContacts[car];
        r.point = {point.x, point.y, point.z, 0.0f};
        // The w lane carries the speed along the normal, without sign: normal (0, 1, 0) and
        // velocity (3, -2, 0) give 2.
        r.secondPoint = {c.secondPoint.x, c.secondPoint.y, c.secondPoint.z,
                         std::fabs(Dot3(c.normal, c.relativeVelocity))};
        r.normal = {c.normal.x, c.normal.y, c.normal.z, c.relativeVelocity.w * invDt.x};
        r.patchAxis1 = patch.axis1;
        r.patchAxis2 = patch.axis2;
        // The surface is stored as raw bits in a float lane. A numeric conversion would change it:
        // the bits of integer 1 read as a tiny float and would convert to 0.
        r.surface = std::bit_cast<uint32_t>(c.features[0].second.w);
        // The 1 is widened to 64 bits before the shift, as the mask is; car 3 sets the value 8.
        carWorldMask |= uint64_t(1) << car;
    }
}

// Simpler than the race car pass: no patch is measured, the point is not moved to the hull, and a
// contact with a zero normal is still recorded.
void CollisionAnalyzer::HandleNonRaceCarWorld(const Vector4& invDt)
{
    for (uint32_t i = 0; input->otherWorldContacts != nullptr && i < input->otherWorldContactCount; ++i)
    {
        const WorldContact& c = input->otherWorldContacts[i];
        if (c.featureCount == 0 || c.features == nullptr)
            continue;
        const int32_t entry = EntryOfBody(c.body);
        // Records are indexed by traffic slot, not by entry, so without the lookup function
        // nothing can be stored.
        if (!IsTrafficEntry(entry) || !IsMainBody(entry, c.body) || input->trafficSlotOfEntry == nullptr)
            continue;
        const int32_t slot = input->trafficSlotOfEntry(entry);
        if (slot < 0 || slot >= kTrafficSlots)
            continue;
        TrafficWorldContactRecord& r = trafficWorldContacts[slot];
        r.point = c.point;
        r.secondPoint = {c.secondPoint.x, c.secondPoint.y, c.secondPoint.z,
                         std::fabs(Dot3(c.normal, c.relativeVelocity))};
        r.normal = {c.normal.x, c.normal.y, c.normal.z, c.relativeVelocity.w * invDt.x};
        r.surface = std::bit_cast<uint32_t>(c.features[0].second.w);
        trafficWorldMask |= uint64_t(1) << slot;
    }
}

void CollisionAnalyzer::HandleObjectObject(const Vector4& invDt)
{
    for (uint32_t i = 0; input->manifolds != nullptr && i < input->manifoldCount; ++i)
    {
        const VehicleContactManifold& m = input->manifolds[i];
        if (m.active == 0)
            continue;
        const int32_t a = EntryOfBody(m.bodyA);
        const int32_t b = EntryOfBody(m.bodyB);
        // Two bodies of the same vehicle share an entry and are skipped. There is no main body
        // test in this pass, so a contact of any body mapped to a vehicle counts.
        if (a < 0 || b < 0 || a == b)
            continue;
        const int32_t carA = simWorld->GetRaceCarOfEntry(a);
        const int32_t carB = simWorld->GetRaceCarOfEntry(b);
        const bool vehicleA = carA >= 0 || IsTrafficEntry(a);
        const bool vehicleB = carB >= 0 || IsTrafficEntry(b);
        // At least one side must be a race car; traffic against traffic is dropped.
        if (!vehicleA || !vehicleB || (carA < 0 && carB < 0))
            continue;
        const ContactPatch patch =
            MeasureContactPatch(m, input->bodyTransforms[m.bodyA], input->bodyTransforms[m.bodyB]);
        // Without a sign the value holds for both sides, so it is worked out once, like the patch.
        const float closing = std::fabs(Dot3(m.normal, m.relativeVelocity));
        // Here the scaled value comes from the normal's w lane, while the world passes take it
        // from relativeVelocity.w.
        const float strength = m.normal.w * invDt.x;
        // The record of one race car's side: its own point first, the normal towards the other.
        auto write = [&](CarContactRecord& r, bool ownerIsA, uint32_t other)
        {
            const Vector4& own = ownerIsA ? m.pointA : m.pointB;
            const Vector4& far = ownerIsA ? m.pointB : m.pointA;
            // The normal is stored pointing from A to B, so B's record needs it negated. The patch
            // axes and the flags are the same in both records.
            const float sign = ownerIsA ? 1.0f : -1.0f;
            r.ownPoint = {own.x, own.y, own.z, strength};
            r.otherPoint = far;
            r.normal = {m.normal.x * sign, m.normal.y * sign, m.normal.z * sign, closing};
            r.patchAxis1 = patch.axis1;
            r.patchAxis2 = patch.axis2;
            r.otherParty = other;
            r.flags = m.flags;
        };
        if (carA >= 0 && carB >= 0)
        {
            // Past the capacity a contact is neither written nor counted.
            const uint8_t nA = SaturatingIncrement(carCarCount[carA], kCarCarCapacity);
            if (nA < kCarCarCapacity)
                write(carCarContacts[carA].records[nA], true, uint32_t(carB));
            // The two lists fill independently: if car A's is full, car B still gets its record.
            const uint8_t nB = SaturatingIncrement(carCarCount[carB], kCarCarCapacity);
            if (nB < kCarCarCapacity)
                write(carCarContacts[carB].records[nB], false, uint32_t(carA));
            continue;
        }
        const bool raceCarIsA = carA >= 0;
        const int32_t car = raceCarIsA ? carA : carB;
        const int32_t trafficEntry = raceCarIsA ? b : a;
        // With no valid slot the race car's record is still written, with kNoParty as the other
        // side; only the count per slot is left out.
        const int32_t slot =
            input->trafficSlotOfEntry != nullptr ? input->trafficSlotOfEntry(trafficEntry) : -1;
        // Counts contacts, not distinct cars, even when the race car's own list is full. It stops
        // at 255 instead of wrapping to 0.
        if (slot >= 0 && slot < kTrafficSlots)
            SaturatingIncrement(trafficCarCount[slot], 0xFF);
        const uint8_t n = SaturatingIncrement(carTrafficCount[car], kCarTrafficCapacity);
        if (n < kCarTrafficCapacity)
            write(carTrafficContacts[car].records[n], raceCarIsA,
                  slot >= 0 && slot < kTrafficSlots ? uint32_t(slot) : CarContactRecord::kNoParty);
    }
}
