#pragma once
#include <cstdint>

#include "core/math/vector.h"

class LinearArena;
class PhysicsObject;

namespace ko::physics
{
// One candidate pair of the broad phase: two object rows and the motion expansion of the pair.
// 0xFFFF in either object marks a filler item.
struct BroadPhasePair
{
    uint16_t objectA;
    uint16_t objectB;
    float expansion;
};
static_assert(sizeof(BroadPhasePair) == 8, "the collide jobs cut the pair list into 128-byte groups");

// What the vehicle pair search reads besides the table: the scene's candidate vehicle pairs (four
// 16-bit words per entry, the first two the vehicle ids) and the race's objects with their ids.
struct VehiclePairSource
{
    const uint16_t* entries = nullptr;
    int32_t entryCount = 0;
    const int32_t* vehicleIds = nullptr;
    PhysicsObject* const* objects = nullptr;
    uint32_t vehicleCount = 0;
};

// The bounding spheres, velocities, flags and owners of every collidable shape, one row per
// shape slot, and the pair list they produce each step. Main thread only.
class BroadPhase
{
public:
    static constexpr uint16_t kNoObject = 0xFFFF;
    static constexpr uint8_t kFlagSearched = 1u << 0;
    static constexpr uint8_t kFlagRecorded = 1u << 4;
    // Registering sets bits 0, 1 and 4.
    static constexpr uint8_t kRegisterFlags = 19;
    // Bits 1 to 3 are marks of one step.
    static constexpr uint8_t kStepMarksKept = 0xF1;
    static constexpr uint32_t kTouchedOwnerBits = 192;

    // Pointers, counts, the touched-owner set and the pair count cleared.
    void Construct();
    // The arrays for n objects and at least m pairs (m rounded up to a multiple of 32) from the
    // arena at 128-byte alignment, which goes back to 16 after; false when the arena has not the
    // room (the table is left empty).
    bool Init(LinearArena& arena, uint32_t objectCount, uint32_t pairCapacity);
    // Pair list and touched owners cleared, the vehicle pair search, the list padded with filler
    // to a multiple of 16, bits 1-3 of every object cleared.
    void BeginStep(const VehiclePairSource& source, const KoMathVPU::Vector4& stepLength);
    void FindVehiclePairs(const VehiclePairSource& source, const KoMathVPU::Vector4& stepLength);
    // Every searched object against every later searched one, in index order: a pair when the
    // spheres grown by stepLength.x times their relative speed reach each other (inclusive),
    // recorded with the relative speed itself. Nothing in a step calls it.
    void FindAllPairs(const KoMathVPU::Vector4& stepLength);
    // Nothing when the list is full or both share an owner; otherwise both owners are marked
    // touched and, when both record pairs (bit 4), the pair is appended.
    void AddPair(uint32_t a, uint32_t b, float expansion);

    void RegisterObject(uint32_t object, uint16_t owner, const KoMathVPU::Vector4& centre,
                        const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& radiusSource);
    void UpdateObject(uint32_t object, const KoMathVPU::Vector4& centre, const KoMathVPU::Vector4& velocity);
    uint8_t* MarkRecorded(uint32_t object);
    void ClearAllFlags();
    void SetFlagsTo4(uint32_t object);
    // One filler pair; its index, or -1 when the list is full.
    int32_t AppendFiller();
    void ClearTouchedOwners();
    bool IsOwnerTouched(uint32_t owner) const
    {
        return owner < kTouchedOwnerBits && ((touchedOwners[owner / 64] >> (owner % 64)) & 1u) != 0;
    }
    bool IsObject(uint32_t object) const { return object < objectCount; }
    uint32_t IsSearchable(uint32_t object) const { return flags[object] & kFlagSearched; }
    uint32_t IsRecorded(uint32_t object) const { return (flags[object] >> 4) & 1u; }
    KoMathVPU::Vector4& GetBounds(KoMathVPU::Vector4& out, uint32_t object) const
    {
        return out = bounds[object];
    }
    KoMathVPU::Vector4& GetVelocity(KoMathVPU::Vector4& out, uint32_t object) const
    {
        return out = velocities[object];
    }
    KoMathVPU::Vector4& GetRadius(KoMathVPU::Vector4& out, uint32_t object) const
    {
        return out = KoMathVPU::Vector4Splat(bounds[object].w);
    }
    uint32_t GetObjectCount() const { return objectCount; }

    uint64_t touchedOwners[3] = {};
    KoMathVPU::Vector4* bounds = nullptr;
    KoMathVPU::Vector4* velocities = nullptr;
    uint8_t* flags = nullptr;
    uint16_t* owners = nullptr;
    uint32_t objectCount = 0;
    BroadPhasePair* pairs = nullptr;
    uint32_t pairCapacity = 0;
    uint32_t pairCount = 0;

private:
    bool TestPair(uint32_t a, uint32_t b, float step);
};
} // namespace ko::physics
