#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// Handles that game code holds for effects it starts: slot index in bits 0-11 (0xfff none) and a
// generation in bits 12-31, so a handle to a retired slot never matches the slot's new owner.
using EffectEmitterHandle = uint32_t;
constexpr uint32_t kEffectHandleIndexMask = 0xfff;
constexpr uint32_t kEffectHandleNone = 0xfff;
constexpr uint32_t kEffectHandleGenerationStep = 4096;

// A handle word's retirement: free index bits, next generation.
inline uint32_t RetireHandleWord(uint32_t word)
{
    return (word | kEffectHandleIndexMask) + kEffectHandleGenerationStep;
}

enum EffectEmitterKind : uint8_t
{
    kEmitterStopped = 0,
    kEmitterTransform = 1,
    kEmitterVehicle = 2,
    kEmitterWheel = 3,
    kEmitterCone = 4,
};

enum EffectEmitterStateBits : uint8_t
{
    kEmitterAlive = 1,
    kEmitterEmitting = 2,
};

// One emitter's record; the kind decides which part of the body is meaningful. Game code writes
// the vectors, intensity and state bits directly every frame.
struct alignas(16) EffectEmitterRecord
{
    union Body
    {
        struct
        {
            KoMathVPU::Matrix44 transform;
            KoMathVPU::Vector4 velocity;
            float intensity;
            float pad[3];
            KoMathVPU::Vector4 vehicleParams[3]; // kind 2 only
        } moving;
        struct
        {
            KoMathVPU::Vector4 contact[5];
            KoMathVPU::Vector4 velocity;
            // Row fourth components carry the caller vector's x, y, z, then 1.0 or 0.0.
            KoMathVPU::Matrix44 transform;
        } wheel;
        struct
        {
            KoMathVPU::Vector4 localPosition;
            KoMathVPU::Vector4 direction;
            uint32_t entityId;
        } cone;
    } body;
    DovResource::THandle effect;
    uint8_t state;
    uint8_t kind;
    uint32_t callerWord;
};

// 128 handle words followed by 128 records; word i and record i are slot i. Main thread only.
class EffectEmitterTable
{
public:
    static constexpr uint32_t kSlots = 128;

    EffectEmitterTable() { Reset(); }
    // All words free, all trailers zero.
    void Reset();

    void Create(EffectEmitterHandle* out, const KoMathVPU::Matrix44& transform,
                const KoMathVPU::Vector4& velocity, const DovResource::THandle& effect, uint32_t callerWord);
    void CreateVehicle(EffectEmitterHandle* out, const KoMathVPU::Matrix44& transform,
                       const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4 vehicleParams[3],
                       const DovResource::THandle& effect, uint32_t callerWord);
    void CreateWheel(EffectEmitterHandle* out, const KoMathVPU::Vector4 contact[5],
                     const KoMathVPU::Matrix44& transform, const KoMathVPU::Vector4& velocity,
                     const KoMathVPU::Vector4& callerVector, bool flag, const DovResource::THandle& effect,
                     uint32_t callerWord);
    void CreateCone(EffectEmitterHandle* out, const DovResource::THandle& effect,
                    const KoMathVPU::Vector4& localPosition, const KoMathVPU::Vector4& direction,
                    uint32_t entityId, uint32_t callerWord);

    // An aimed emitter (kind 4) of the effect named by its two id words, alive and spawning:
    // vector 0 the position, vector 1 the direction, the first word of vector 2 the owner's id.
    // *out is none when the table is full.
    void SpawnAimed(EffectEmitterHandle* out, uint32_t effectId1, uint32_t effectId2,
                    const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction, uint32_t ownerId,
                    uint32_t flags)
    {
        DovResource::THandle effect;
        effect.entry.SetRaw(effectId1);
        effect.offset = effectId2;
        CreateCone(out, effect, position, direction, ownerId, flags);
    }

    bool IsCurrent(EffectEmitterHandle handle) const
    {
        const uint32_t index = handle & kEffectHandleIndexMask;
        return index < kSlots && handleWords[index] == handle;
    }
    bool IsEmitting(EffectEmitterHandle handle) const
    {
        return IsCurrent(handle) && (records[handle & kEffectHandleIndexMask].state & kEmitterAlive) != 0;
    }
    // The handle stays current until the render step retires the slot.
    void Stop(EffectEmitterHandle handle);
    // The record of a current handle, else null.
    EffectEmitterRecord* GetRecord(EffectEmitterHandle handle)
    {
        return IsCurrent(handle) ? &records[handle & kEffectHandleIndexMask] : nullptr;
    }
    bool IsSlotInUse(uint32_t slot) const
    {
        return (handleWords[slot] & kEffectHandleIndexMask) != kEffectHandleNone;
    }
    // Generation advance of a used slot; its record's trailer is cleared.
    void Retire(uint32_t slot);

    uint32_t handleWords[kSlots];
    EffectEmitterRecord records[kSlots];

private:
    // The slot taken for a new emitter (its record cleared and given the trailer), or null with
    // *out = none when every slot is used.
    EffectEmitterRecord* Allocate(EffectEmitterHandle* out, const DovResource::THandle& effect, uint8_t kind,
                                  uint32_t callerWord);
};
