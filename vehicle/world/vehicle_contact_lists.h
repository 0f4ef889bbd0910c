#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "vehicle/world/vehicle_contact_input.h"
#include "vehicle/world/vehicle_contact_records.h"

class LinearArena;
class VehicleSimWorld;

// Per-vehicle records of the vehicles each one touches, grouped by owning entry so that a
// reader gets one contiguous run: the records of entry a are [first, first + count).
template <class Record> struct ContactPairTable
{
    static constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

    struct Range
    {
        uint32_t first;
        uint32_t count;
    };

    Record* records = nullptr;
    Range* ranges = nullptr;
    uint32_t* entryWords = nullptr;
    // entryCount x entryCount: the record index of pair (a, b), -1 none.
    int32_t* pairIndex = nullptr;
    uint32_t capacity = 0;
    uint32_t entryCount = 0;
    uint32_t recordCount = 0;

    // Takes every array from the arena and clears the table; false when the arena is short.
    bool Allocate(LinearArena& arena, uint32_t recordCapacity, uint32_t entries);
    bool IsAllocated() const { return records != nullptr; }
    // Every used record cleared, every range and pair cell empty.
    void Clear();
    // The record of pair (a, b), made when new: the runs after it move up by one. Null when an
    // entry is out of range or a new record finds the table full.
    Record* AddPair(uint32_t a, uint32_t b);
    int32_t PairIndex(uint32_t a, uint32_t b) const
    {
        return a < entryCount && b < entryCount ? pairIndex[a * entryCount + b] : -1;
    }
    const Record* First(int32_t entry) const;
    uint32_t Count(int32_t entry) const;
};

// The vehicle world's contact lists: the race-car table for pairs of race cars while the
// race-car collision flag is set (classified), the vehicle table for every other pair.
class VehicleContactLists
{
public:
    static constexpr uint32_t kCapacity = 64;
    static constexpr uint32_t kEntries = 46;
    static constexpr uint32_t kNoEntity = 65535;

    // Stores the references and empties both tables' headers.
    void Init(const VehicleContactInput* input, const VehicleSimWorld* simWorld,
              const uint8_t* raceCarCollision);
    // Both tables from the arena, once; true when they exist.
    bool Allocate(LinearArena* arena);
    // Rebuilds the tables from the input's manifolds; invDt is 1/dt in every lane.
    void Update(const KoMathVPU::Vector4& invDt);

    const VehicleContactRecord* GetEntryContacts(int32_t entry) const { return vehicleTable.First(entry); }
    uint32_t GetEntryContactCount(int32_t entry) const { return vehicleTable.Count(entry); }
    const VehicleContactRecord* GetCarContacts(int32_t car) const
    {
        return GetEntryContacts(EntryOfCar(car));
    }
    uint32_t GetCarContactCount(int32_t car) const { return GetEntryContactCount(EntryOfCar(car)); }
    const RaceCarContactRecord* GetCarExtendedContacts(int32_t car) const
    {
        return raceCarTable.First(EntryOfCar(car));
    }
    uint32_t GetCarExtendedContactCount(int32_t car) const { return raceCarTable.Count(EntryOfCar(car)); }
    // The entry's entity id; 65535 for an entry not in use.
    uint32_t GetEntryEntityId(int32_t entry) const;

    const VehicleContactInput* input = nullptr;
    const VehicleSimWorld* simWorld = nullptr;
    const uint8_t* raceCarCollision = nullptr;
    ContactPairTable<VehicleContactRecord> vehicleTable;
    ContactPairTable<RaceCarContactRecord> raceCarTable;

private:
    enum class Pairs
    {
        RaceCarsOnly,
        AllButRaceCars,
        All,
    };
    int32_t EntryOfCar(int32_t car) const;
    bool IsRaceCarEntry(int32_t entry) const;
    template <class Record>
    void Rebuild(ContactPairTable<Record>& table, Pairs pairs, const KoMathVPU::Vector4& invDt);
    void Classify();
};

// The contact patch of a manifold: two tangent axes with their half extents in w.
struct ContactPatch
{
    KoMathVPU::Vector4 axis1;
    KoMathVPU::Vector4 axis2;
};
// axis1 = unit(n x up of body a) (up itself when too short), axis2 = unit(axis1 x n); the half
// extents over the points whose normal agrees with n (dot > 0.9) and whose two world points lie
// closer than 0.1 along it; 3.4028235e+38 when none qualifies.
ContactPatch MeasureContactPatch(const VehicleContactManifold& m, const KoMathVPU::Matrix44& bodyA,
                                 const KoMathVPU::Matrix44& bodyB);
// 3 above 80, 2 above 50, 1 above 20 (by magnitude), else 0.
uint32_t ClosingSpeedSeverity(float closingSpeed);
