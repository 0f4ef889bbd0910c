/*
 * Turns the physics step's manifolds into contact lists that can be read per vehicle entry. Every
 * accepted manifold feeds two records, one seen from each vehicle, and several manifolds of the
 * same pair add up in the same records. Update picks the tables by the race-car collision flag:
 * Rebuild refills a table from scratch, and Classify then judges the race-car records.
 * ContactPairTable keeps each entry's records side by side and finds a pair through an index
 * matrix. Init must come before Allocate, and Allocate before the updates can store anything.
 */
#include "vehicle/world/vehicle_contact_lists.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/math/vpu.h"
#include "core/memory/linear_arena.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/world/contact_vector_math.h"
#include "vehicle/world/race_car_contact_classification.h"

namespace
{
using namespace ContactMath;
using KoMathVPU::Matrix44;

// A cosine: a point's normal may deviate by about 26 degrees from the manifold's.
constexpr float kPatchNormalAgreement = 0.9f;
constexpr float kPatchSeparation = 0.1f;

// Leaves w alone, because the w lanes hold other quantities that Rebuild combines by their own
// rules.
void Accumulate(Vector4& sum, const Vector4& v)
{
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
}

// The two overloads let the table code reach the common part of either record type.
VehicleContactRecord& ContactOf(VehicleContactRecord& r)
{
    return r;
}
VehicleContactRecord& ContactOf(RaceCarContactRecord& r)
{
    return r.contact;
}

// Entries -1, sums, ids and flags zero; the patch and the vehicle table's severity stay.
void ClearRecord(VehicleContactRecord& r)
{
    r.ownEntry = r.otherEntry = VehicleContactRecord::kNone;
    r.ownPoints = r.otherPoints = r.normals = Vector4{};
    r.ownEntityId = r.otherEntityId = 0;
    r.contactFlags = 0;
}
void ClearRecord(RaceCarContactRecord& r)
{
    ClearRecord(r.contact);
    r.contact.severity = 0;
    r.impactType = RaceCarContactRecord::kUnclassified;
    r.aggressor = -1;
    r.decisive = 0;
}

// Returns raw memory without running constructors. The records are constructed in Allocate, and
// Clear fills the plain arrays.
template <class T> T* Take(LinearArena& arena, uint32_t count)
{
    return static_cast<T*>(arena.Allocate(uint32_t(sizeof(T) * count)));
}
} // namespace

// --- ContactPairTable ----------------------------------------------------------------------------

template <class Record>
bool ContactPairTable<Record>::Allocate(LinearArena& arena, uint32_t recordCapacity, uint32_t entries)
{
    // The records hold vectors: at least 16-byte alignment for the whole take.
    const uint32_t saved = arena.GetAlignment();
    arena.SetAlignment(saved > 16 ? saved : 16);
    Record* r = Take<Record>(arena, recordCapacity);
    Range* g = Take<Range>(arena, entries);
    uint32_t* w = Take<uint32_t>(arena, entries);
    int32_t* p = Take<int32_t>(arena, entries * entries);
    arena.SetAlignment(saved);
    // The members are set only once all four blocks exist, so a failed call leaves the table
    // without buffers.
    if (r == nullptr || g == nullptr || w == nullptr || p == nullptr)
        return false;
    for (uint32_t i = 0; i < recordCapacity; ++i)
        new (&r[i]) Record();
    records = r;
    ranges = g;
    entryWords = w;
    pairIndex = p;
    capacity = recordCapacity;
    entryCount = entries;
    recordCount = capacity; // every record is cleared once
    Clear();
    return true;
}

template <class Record> void ContactPairTable<Record>::Clear()
{
    if (records == nullptr)
        return;
    // Only the used records need clearing; those from recordCount on are still in their cleared
    // state.
    for (uint32_t i = 0; i < recordCount; ++i)
        ClearRecord(records[i]);
    for (uint32_t e = 0; e < entryCount; ++e)
    {
        ranges[e] = {kNoRecord, 0};
        entryWords[e] = 0;
    }
    for (uint32_t i = 0; i < entryCount * entryCount; ++i)
        pairIndex[i] = -1;
    recordCount = 0;
}

// Finds or creates the record of a as seen against b; the opposite direction is a separate pair.
// Records of one entry must stay contiguous, so a new one may be inserted in the middle. That
// moves later records, and pointers returned earlier may then refer to a different pair.
template <class Record> Record* ContactPairTable<Record>::AddPair(uint32_t a, uint32_t b)
{
    if (records == nullptr || a >= entryCount || b >= entryCount)
        return nullptr;
    const int32_t known = pairIndex[a * entryCount + b];
    if (known >= 0)
        return &records[known];
    // A full table drops the new pair for this update.
    if (recordCount >= capacity)
        return nullptr;
    // An entry's first record opens its range at the end of the used records.
    if (ranges[a].first == kNoRecord)
        ranges[a] = {recordCount, 0};
    const uint32_t index = ranges[a].first + ranges[a].count;
    // With records A-B, B-A and a new pair A-C, the index is 0 + 1 = 1: B-A moves to 2 and A-C
    // takes its place. When a's range is the last one, the index equals recordCount and nothing
    // moves.
    if (index < recordCount)
    {
        // Source and destination overlap, hence memmove. The capacity check above guarantees the
        // extra slot at the end.
        std::memmove(static_cast<void*>(&records[index + 1]), static_cast<const void*>(&records[index]),
                     sizeof(Record) * (recordCount - index));
        // The slot still holds a copy of the record that moved away, whose sums must not leak into
        // the new pair.
        ClearRecord(records[index]);
        // Ranges that start at or after the gap move up by one, and their pairs' index entries
        // must follow or lookups would land on the wrong record.
        for (uint32_t e = 0; e < entryCount; ++e)
        {
            if (e == a || ranges[e].first == kNoRecord || ranges[e].first < index)
                continue;
            ++ranges[e].first;
            for (uint32_t i = 0; i < ranges[e].count; ++i)
            {
                const uint32_t moved = ranges[e].first + i;
                pairIndex[e * entryCount + ContactOf(records[moved]).otherEntry] = int32_t(moved);
            }
        }
    }
    ++recordCount;
    ++ranges[a].count;
    pairIndex[a * entryCount + b] = int32_t(index);
    VehicleContactRecord& c = ContactOf(records[index]);
    c.ownEntry = a;
    c.otherEntry = b;
    return &records[index];
}

// The entry's records run on from here for Count(entry) elements; null when it has none.
template <class Record> const Record* ContactPairTable<Record>::First(int32_t entry) const
{
    if (records == nullptr || entry < 0 || uint32_t(entry) >= entryCount || ranges[entry].first == kNoRecord)
        return nullptr;
    return &records[ranges[entry].first];
}

template <class Record> uint32_t ContactPairTable<Record>::Count(int32_t entry) const
{
    if (records == nullptr || entry < 0 || uint32_t(entry) >= entryCount)
        return 0;
    return ranges[entry].count;
}

// The member templates are defined in this source file, so the two record types in use have to be
// instantiated here for other code to link.
template struct ContactPairTable<VehicleContactRecord>;
template struct ContactPairTable<RaceCarContactRecord>;

// --- Measurements --------------------------------------------------------------------------------

uint32_t ClosingSpeedSeverity(float closingSpeed)
{
    // The midpoint is 50, so a closing speed of -60 grades 2.
    return GradeSeverity(std::fabs(closingSpeed), 20.0f, 80.0f);
}

// Measures how far the touching area extends along two axes in the contact plane, with the extents
// returned in the axes' w. Only points whose normal agrees with the manifold's and whose two sides
// lie close together count.
ContactPatch MeasureContactPatch(const VehicleContactManifold& m, const Matrix44& bodyA,
                                 const Matrix44& bodyB)
{
    const Vector4 n = m.normal;
    const Vector4 up = bodyA.rows[1];
    Vector4 axis1;
    // A normal parallel to the body's up axis gives a cross product too short to normalise, so up
    // itself is used.
    if (!Normalise3(ko::math::vpu::Cross(n, up), axis1))
        axis1 = {up.x, up.y, up.z, 0.0f};
    Vector4 axis2 = {};
    Normalise3(ko::math::vpu::Cross(axis1, n), axis2);
    float min1 = FLT_MAX, max1 = -FLT_MAX, min2 = FLT_MAX, max2 = -FLT_MAX;
    for (uint32_t i = 0; m.points != nullptr && i < m.pointCount; ++i)
    {
        const ManifoldContactPoint& p = m.points[i];
        if (!(Dot3(p.normal, n) > kPatchNormalAgreement))
            continue;
        const Vector4 onA = TransformPoint(bodyA, p.localPointA);
        const Vector4 onB = TransformPoint(bodyB, p.localPointB);
        const Vector4 gap = {onA.x - onB.x, onA.y - onB.y, onA.z - onB.z, 0.0f};
        // Only the gap along the normal is tested; sideways offset between the two points does not
        // matter.
        if (!(std::fabs(Dot3(gap, n)) < kPatchSeparation))
            continue;
        const Vector4 d = {onA.x - m.pointA.x, onA.y - m.pointA.y, onA.z - m.pointA.z, 0.0f};
        const float t1 = Dot3(d, axis1);
        const float t2 = Dot3(d, axis2);
        min1 = std::fmin(min1, t1);
        max1 = std::fmax(max1, t1);
        min2 = std::fmin(min2, t2);
        max2 = std::fmax(max2, t2);
    }
    // Takes the nearer end as the extent: offsets from -0.3 to 0.5 give 0.3. If no point was
    // accepted, both ends are still at their start values and the extent is FLT_MAX.
    axis1.w = std::fmin(std::fabs(min1), std::fabs(max1));
    axis2.w = std::fmin(std::fabs(min2), std::fabs(max2));
    return {axis1, axis2};
}

// --- VehicleContactLists -------------------------------------------------------------------------

void VehicleContactLists::Init(const VehicleContactInput* contactInput, const VehicleSimWorld* world,
                               const uint8_t* raceCarCollisionFlag)
{
    input = contactInput;
    simWorld = world;
    // Kept as a pointer and read on every Update, so the mode can change between updates.
    raceCarCollision = raceCarCollisionFlag;
    // Resetting the tables drops their buffers, so Allocate has to run again after Init.
    vehicleTable = ContactPairTable<VehicleContactRecord>();
    raceCarTable = ContactPairTable<RaceCarContactRecord>();
}

bool VehicleContactLists::Allocate(LinearArena* arena)
{
    if (vehicleTable.IsAllocated() && raceCarTable.IsAllocated())
        return true;
    if (arena == nullptr)
        return false;
    // A table that already has its buffers is left alone, so a retry after a failure takes only
    // what is missing.
    return (vehicleTable.IsAllocated() || vehicleTable.Allocate(*arena, kCapacity, kEntries)) &&
           (raceCarTable.IsAllocated() || raceCarTable.Allocate(*arena, kCapacity, kEntries));
}

int32_t VehicleContactLists::EntryOfCar(int32_t car) const
{
    if (simWorld == nullptr || car < 0 || car >= VehicleSimWorld::kRaceCars)
        return -1;
    return simWorld->raceCarSlots[car];
}

bool VehicleContactLists::IsRaceCarEntry(int32_t entry) const
{
    return simWorld != nullptr && simWorld->GetRaceCarOfEntry(entry) >= 0;
}

// An entry that is out of range or not in use yields kNoEntity, so a stale id is not reported for
// it.
uint32_t VehicleContactLists::GetEntryEntityId(int32_t entry) const
{
    if (simWorld == nullptr || simWorld->entries == nullptr || entry < 0 ||
        entry >= VehicleSimWorld::kEntryCount || simWorld->entries[entry].inUse == 0)
        return kNoEntity;
    return uint32_t(simWorld->entryIds[entry]);
}

void VehicleContactLists::Update(const Vector4& invDt)
{
    if (raceCarCollision != nullptr && *raceCarCollision != 0)
    {
        Rebuild(raceCarTable, Pairs::RaceCarsOnly, invDt);
        // Must follow the rebuild, because it reads the summed points and closing speed and
        // replaces the severity stored there.
        Classify();
        Rebuild(vehicleTable, Pairs::AllButRaceCars, invDt);
    }
    else
    {
        // With the flag off, race-car pairs go into the vehicle table, and old race-car records
        // must not linger. The test saves resetting the whole index matrix when there is nothing
        // to remove.
        if (raceCarTable.recordCount > 0)
            raceCarTable.Clear();
        Rebuild(vehicleTable, Pairs::All, invDt);
    }
}

template <class Record>
void VehicleContactLists::Rebuild(ContactPairTable<Record>& table, Pairs pairs, const Vector4& invDt)
{
    // Clearing before the checks means that missing input gives an empty table and not the
    // previous update's contacts.
    table.Clear();
    if (!table.IsAllocated() || input == nullptr || input->manifolds == nullptr ||
        input->bodyEntries == nullptr || input->bodyTransforms == nullptr)
        return;
    for (uint32_t i = 0; i < input->manifoldCount; ++i)
    {
        const VehicleContactManifold& m = input->manifolds[i];
        if (m.active == 0 || m.bodyA >= input->bodyCount || m.bodyB >= input->bodyCount)
            continue;
        const int32_t a = input->bodyEntries[m.bodyA];
        const int32_t b = input->bodyEntries[m.bodyB];
        // Bodies of the same entry touching each other are no contact between vehicles.
        if (a < 0 || b < 0 || uint32_t(a) >= kEntries || uint32_t(b) >= kEntries || a == b)
            continue;
        const bool bothRaceCars = IsRaceCarEntry(a) && IsRaceCarEntry(b);
        if ((pairs == Pairs::RaceCarsOnly && !bothRaceCars) ||
            (pairs == Pairs::AllButRaceCars && bothRaceCars))
            continue;
        // Both records or neither: a full table drops the new pair for this update.
        const uint32_t needed = (table.PairIndex(a, b) < 0 ? 1u : 0u) + (table.PairIndex(b, a) < 0 ? 1u : 0u);
        // A pair already in the table needs 0 new records and keeps accumulating even when the
        // table is full. A new pair needs 2, so one free record is not enough.
        if (table.recordCount + needed > table.capacity)
            continue;
        table.AddPair(uint32_t(a), uint32_t(b));
        table.AddPair(uint32_t(b), uint32_t(a));
        // Looked up again through the index because the second AddPair may have moved the first
        // record.
        VehicleContactRecord& ab = ContactOf(table.records[table.PairIndex(a, b)]);
        VehicleContactRecord& ba = ContactOf(table.records[table.PairIndex(b, a)]);
        ab.ownEntityId = ba.otherEntityId = GetEntryEntityId(a);
        ab.otherEntityId = ba.ownEntityId = GetEntryEntityId(b);

        const float closing = Dot3(m.normal, m.relativeVelocity);
        const uint32_t severity = ClosingSpeedSeverity(closing);
        const ContactPatch patch =
            MeasureContactPatch(m, input->bodyTransforms[m.bodyA], input->bodyTransforms[m.bodyB]);
        const float impulse = m.normal.w;
        // An impulse of 0.1 at a 1/dt of 60 adds 0.1 + 6 = 6.1.
        const float strength = impulse + impulse * invDt.x;

        Accumulate(ab.ownPoints, m.pointA);
        // When the input points have w = 1, this sum counts the manifolds merged into the record.
        ab.ownPoints.w += m.pointA.w;
        Accumulate(ab.otherPoints, m.pointB);
        // Assigned and not summed, so the last manifold of a pair sets the closing speed.
        ab.otherPoints.w = closing;
        Accumulate(ab.normals, m.normal);
        ab.normals.w += strength;
        Accumulate(ba.ownPoints, m.pointB);
        ba.ownPoints.w += m.pointB.w;
        Accumulate(ba.otherPoints, m.pointA);
        ba.otherPoints.w = -closing;
        Accumulate(ba.normals, {-m.normal.x, -m.normal.y, -m.normal.z, 0.0f});
        ba.normals.w += strength;
        // These fields also come from the last manifold of the pair. Both sides share the patch,
        // although its axes are built from body A's up axis.
        for (VehicleContactRecord* r : {&ab, &ba})
        {
            r->patchAxis1 = patch.axis1;
            r->patchAxis2 = patch.axis2;
            r->contactFlags = m.flags;
            r->severity = severity;
        }
    }
}

void VehicleContactLists::Classify()
{
    if (input == nullptr || input->describeRaceCar == nullptr || simWorld == nullptr)
        return;
    // Each pair is judged twice, once per direction, with the two parties swapped.
    for (uint32_t i = 0; i < raceCarTable.recordCount; ++i)
    {
        RaceCarContactRecord& r = raceCarTable.records[i];
        RaceCarContactParty a, b;
        const int32_t carA = simWorld->GetRaceCarOfEntry(int32_t(r.contact.ownEntry));
        const int32_t carB = simWorld->GetRaceCarOfEntry(int32_t(r.contact.otherEntry));
        // A skipped record stays unclassified and keeps the severity from its closing speed.
        if (carA < 0 || carB < 0 || !input->describeRaceCar(carA, a) || !input->describeRaceCar(carB, b))
            continue;
        // Set after the callback so that the aggressor written to the record is the race-car
        // number, whatever the callback stored.
        a.slot = carA;
        b.slot = carB;
        ClassifyRaceCarContact(r, a, b);
    }
}
