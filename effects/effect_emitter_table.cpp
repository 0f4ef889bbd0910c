/*
 * Hands out emitter slots to game code and takes them back through generation-stamped handle
 * words. The create methods go through Allocate, which claims the first free slot and fills the
 * record's trailer; they then write the body part that belongs to their kind. A slot's life ends
 * in two steps: Stop silences the record but keeps the slot taken, and Retire frees the word for
 * reuse.
 */
#include "effects/effect_emitter_table.h"

#include <cstring>

void EffectEmitterTable::Reset()
{
    // Generation zero with free index bits, so the first handle given for a slot equals its index.
    for (uint32_t i = 0; i < kSlots; ++i)
        handleWords[i] = kEffectHandleNone;
    std::memset(static_cast<void*>(records), 0, sizeof records);
}

EffectEmitterRecord* EffectEmitterTable::Allocate(EffectEmitterHandle* out,
                                                  const DovResource::THandle& effect, uint8_t kind,
                                                  uint32_t callerWord)
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        // Only the index bits tell whether a slot is free; the generation above them may have any
        // value.
        if ((handleWords[i] & kEffectHandleIndexMask) != kEffectHandleNone)
            continue;
        // Swaps the free marker for the slot index and keeps the generation: 0x2fff in slot 5
        // becomes the handle 0x2005.
        handleWords[i] = (handleWords[i] & ~kEffectHandleIndexMask) | i;
        *out = handleWords[i];
        EffectEmitterRecord& r = records[i];
        // Clears what the previous owner left, so body fields that a create method does not write
        // read as zero.
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.effect = effect;
        r.state = kEmitterAlive | kEmitterEmitting;
        r.kind = kind;
        r.callerWord = callerWord;
        return &r;
    }
    *out = kEffectHandleNone;
    // The none handle has index 0xfff, past the 128 slots, so IsCurrent rejects it.
    return nullptr;
}

void EffectEmitterTable::Create(EffectEmitterHandle* out, const KoMathVPU::Matrix44& transform,
                                const KoMathVPU::Vector4& velocity, const DovResource::THandle& effect,
                                uint32_t callerWord)
{
    if (EffectEmitterRecord* r = Allocate(out, effect, kEmitterTransform, callerWord))
    {
        r->body.moving.transform = transform;
        r->body.moving.velocity = velocity;
        r->body.moving.intensity = 1.0f;
    }
}

void EffectEmitterTable::CreateVehicle(EffectEmitterHandle* out, const KoMathVPU::Matrix44& transform,
                                       const KoMathVPU::Vector4& velocity,
                                       const KoMathVPU::Vector4 vehicleParams[3],
                                       const DovResource::THandle& effect, uint32_t callerWord)
{
    if (EffectEmitterRecord* r = Allocate(out, effect, kEmitterVehicle, callerWord))
    {
        r->body.moving.transform = transform;
        r->body.moving.velocity = velocity;
        r->body.moving.intensity = 1.0f;
        for (int i = 0; i < 3; ++i)
            r->body.moving.vehicleParams[i] = vehicleParams[i];
    }
}

void EffectEmitterTable::CreateWheel(EffectEmitterHandle* out, const KoMathVPU::Vector4 contact[5],
                                     const KoMathVPU::Matrix44& transform, const KoMathVPU::Vector4& velocity,
                                     const KoMathVPU::Vector4& callerVector, bool flag,
                                     const DovResource::THandle& effect, uint32_t callerWord)
{
    if (EffectEmitterRecord* r = Allocate(out, effect, kEmitterWheel, callerWord))
    {
        for (int i = 0; i < 5; ++i)
            r->body.wheel.contact[i] = contact[i];
        r->body.wheel.velocity = velocity;
        r->body.wheel.transform = transform;
        // The row fourth components must be written after the whole transform is copied, or the
        // copy would overwrite them. callerVector.w is not kept.
        r->body.wheel.transform.rows[0].w = callerVector.x;
        r->body.wheel.transform.rows[1].w = callerVector.y;
        r->body.wheel.transform.rows[2].w = callerVector.z;
        r->body.wheel.transform.rows[3].w = flag ? 1.0f : 0.0f;
    }
}

void EffectEmitterTable::CreateCone(EffectEmitterHandle* out, const DovResource::THandle& effect,
                                    const KoMathVPU::Vector4& localPosition,
                                    const KoMathVPU::Vector4& direction, uint32_t entityId,
                                    uint32_t callerWord)
{
    if (EffectEmitterRecord* r = Allocate(out, effect, kEmitterCone, callerWord))
    {
        r->body.cone.localPosition = localPosition;
        r->body.cone.direction = direction;
        r->body.cone.entityId = entityId;
    }
}

void EffectEmitterTable::Stop(EffectEmitterHandle handle)
{
    if (!IsCurrent(handle))
        return;
    // The handle word stays untouched, so Allocate cannot give the slot away yet and the handle
    // still passes IsCurrent, while IsEmitting turns false.
    EffectEmitterRecord& r = records[handle & kEffectHandleIndexMask];
    r.effect = DovResource::THandle{};
    r.state = 0;
    r.kind = kEmitterStopped;
    r.callerWord = 0;
}

void EffectEmitterTable::Retire(uint32_t slot)
{
    // The low bits end as 0xfff and the generation goes up by one: 0x2005 becomes 0x2fff + 0x1000
    // = 0x3fff. After the last generation the sum wraps to 0xfff, which is again a free word of
    // generation zero.
    handleWords[slot] = RetireHandleWord(handleWords[slot]);
    EffectEmitterRecord& r = records[slot];
    r.effect = DovResource::THandle{};
    r.state = 0;
    r.kind = kEmitterStopped;
    r.callerWord = 0;
}
