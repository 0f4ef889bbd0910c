#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "vehicle/world/vehicle_contact_input.h"

class LinearArena;
class VehicleSimWorld;

// Where a race car touched the static world this update.
struct alignas(16) WorldContactRecord
{
    KoMathVPU::Vector4 point;
    // w: |closing speed|.
    KoMathVPU::Vector4 secondPoint;
    // w: impact strength, the impulse times 1/dt.
    KoMathVPU::Vector4 normal;
    KoMathVPU::Vector4 patchAxis1;
    KoMathVPU::Vector4 patchAxis2;
    uint32_t surface;
};

struct alignas(16) TrafficWorldContactRecord
{
    KoMathVPU::Vector4 point;
    KoMathVPU::Vector4 secondPoint;
    KoMathVPU::Vector4 normal;
    // 0 when the contact has no feature.
    uint32_t surface;
};

// A race car's contact with another race car or a traffic vehicle, from the race car's side.
struct alignas(16) CarContactRecord
{
    static constexpr uint32_t kNoParty = 0xFFFFFFFFu;

    // w: impact strength.
    KoMathVPU::Vector4 ownPoint;
    KoMathVPU::Vector4 otherPoint;
    // From the owner towards the other vehicle; w: |closing speed|.
    KoMathVPU::Vector4 normal;
    KoMathVPU::Vector4 patchAxis1;
    KoMathVPU::Vector4 patchAxis2;
    // The other race car's slot, or the traffic vehicle's slot (a slot index where a 32-bit
    // build kept a reference to the slot record).
    uint32_t otherParty;
    uint8_t flags;
};

// The vehicles' contacts of one module update in compact per-car and per-slot records.
class CollisionAnalyzer
{
public:
    static constexpr int32_t kRaceCars = 8;
    static constexpr int32_t kTrafficSlots = 10;
    static constexpr uint8_t kCarCarCapacity = 7;
    static constexpr uint8_t kCarTrafficCapacity = 10;

    void Init(const VehicleContactInput* input, const VehicleSimWorld* simWorld);
    // The buffers from the arena, once; true when they exist.
    bool Allocate(LinearArena* arena);
    // Masks and counts cleared (the records stay), then the world contacts of race cars and of
    // traffic vehicles and the vehicle-against-vehicle contacts.
    void Update(const KoMathVPU::Vector4& invDt);

    // The records of a car's lists; a count never exceeds its list's capacity.
    const CarContactRecord* GetCarCarContacts(int32_t car) const;
    uint8_t GetCarCarCount(int32_t car) const;
    const CarContactRecord* GetCarTrafficContacts(int32_t car) const;
    uint8_t GetCarTrafficCount(int32_t car) const;

    struct CarList
    {
        CarContactRecord* records;
        uint32_t capacity;
    };

    const VehicleContactInput* input = nullptr;
    const VehicleSimWorld* simWorld = nullptr;
    uint64_t carWorldMask = 0;
    WorldContactRecord* carWorldContacts = nullptr;
    uint64_t trafficWorldMask = 0;
    TrafficWorldContactRecord* trafficWorldContacts = nullptr;
    uint8_t carCarCount[kRaceCars] = {};
    CarList carCarContacts[kRaceCars] = {};
    uint8_t carTrafficCount[kRaceCars] = {};
    uint8_t trafficCarCount[kTrafficSlots] = {};
    CarList carTrafficContacts[kRaceCars] = {};
    uint8_t allocated = 0;

private:
    void HandleRaceCarWorld(const KoMathVPU::Vector4& invDt);
    void HandleNonRaceCarWorld(const KoMathVPU::Vector4& invDt);
    void HandleObjectObject(const KoMathVPU::Vector4& invDt);
    int32_t EntryOfBody(uint32_t body) const;
    bool IsMainBody(int32_t entry, uint32_t body) const;
    bool IsTrafficEntry(int32_t entry) const;
};
