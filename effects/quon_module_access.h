#pragma once
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_lanes.h"
#include "effects/quon_storage.h"

// How the update, parametric and binding modules reach their data: interface values by handle
// and particle streams by stream handle, each checked against the area it lies in, so that a
// handle of broken effect data reads nothing rather than memory outside its block.
namespace QuonModuleAccess
{
using KoMathVPU::Vector4;

// A zeroed instance from the effect's arena, or null when it is full.
inline uint8_t* Reserve(LinearArena* arena, uint32_t bytes, uint32_t alignment)
{
    const uint32_t previous = arena->GetAlignment();
    arena->SetAlignment(alignment);
    auto* block = static_cast<uint8_t*>(arena->Allocate(bytes));
    arena->SetAlignment(previous);
    if (block != nullptr)
        std::memset(block, 0, bytes);
    return block;
}

// A create that copies its parameter block whole; null when the block is short or the arena full.
inline uint8_t* CopyParameters(LinearArena* arena, const uint8_t* parameters, uint32_t available,
                               uint32_t bytes, uint32_t instanceBytes, uint32_t alignment)
{
    if (parameters == nullptr || available < bytes)
        return nullptr;
    uint8_t* instance = Reserve(arena, instanceBytes, alignment);
    if (instance != nullptr)
        std::memcpy(instance, parameters, bytes);
    return instance;
}

inline uint32_t Word(const uint8_t* p, uint32_t at)
{
    return QuonRuntime::ReadU32(p + at);
}
inline float Float(const uint8_t* p, uint32_t at)
{
    float v;
    std::memcpy(&v, p + at, 4);
    return v;
}
inline Vector4 Vector(const uint8_t* p, uint32_t at)
{
    Vector4 v;
    std::memcpy(&v, p + at, 16);
    return v;
}

// Bytes of the shared set's value area; 0 without one.
inline uint32_t SetValueBytes(const uint8_t* set)
{
    if (set == nullptr || QuonRuntime::ReadU16(set) == 0)
        return 0;
    const uint32_t at = QuonRuntime::ReadU16(set), end = QuonRuntime::ReadU16(set + 2);
    return end > at ? end - at : 0;
}

// `p` as a T when it meets T's alignment (handles of broken data may name any fourth byte).
template <class T> T* Aligned(uint8_t* p)
{
    return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0 ? reinterpret_cast<T*>(p) : nullptr;
}

// A value of the shared set, when `bytes` of it lie inside the value area.
template <class T = uint8_t>
T* Global(const QuonModuleContext* context, uint32_t handle, uint32_t bytes = sizeof(T))
{
    uint8_t* set = context->interfaceSet;
    if (!QuonInterfaceHandle::Fits(handle, bytes, SetValueBytes(set)))
        return nullptr;
    return Aligned<T>(set + QuonRuntime::ReadU16(set) + QuonInterfaceHandle::Offset(handle));
}

// The same, with the value's bit of the set's written mask set.
template <class T> T* WriteGlobal(const QuonModuleContext* context, uint32_t handle)
{
    T* value = Global<T>(context, handle);
    if (value != nullptr)
        reinterpret_cast<QuonInterfaceBlock*>(context->interfaceSet)->Write(handle);
    return value;
}

// Bytes of the effect instance's value area; 0 without one.
inline uint32_t EffectValueBytes(const QuonModuleContext* context)
{
    if (context->instance == nullptr || context->valueArea == nullptr)
        return 0;
    const uint8_t* descriptor =
        context->instance + QuonRuntime::ReadU16(context->instance + QuonImage::kParameterCopy);
    return QuonRuntime::ReadU16(descriptor + 4);
}

// A value of the effect's own interface block, when it lies inside the value area.
template <class T = uint8_t>
T* Effect(const QuonModuleContext* context, uint32_t handle, uint32_t bytes = sizeof(T))
{
    if (!QuonInterfaceHandle::Fits(handle, bytes, EffectValueBytes(context)))
        return nullptr;
    return Aligned<T>(context->valueArea + QuonInterfaceHandle::Offset(handle));
}

// Bytes of the block a stream lies in: a pool block and the scratch block hold 2048, a ring
// buffer what the emitter record gives it.
inline uint32_t BaseBytes(const QuonModuleContext* context, const uint8_t* base)
{
    if (base == context->scratchBlock || context->blockStorage != 0 || context->emitter == nullptr)
        return kQuonChunkBytes;
    const uint8_t* emitter = context->emitter;
    const uint32_t ring = QuonRuntime::ReadU16(emitter + QuonImage::kStorage);
    const uint32_t end = QuonRuntime::ReadU16(emitter + QuonImage::kEmitterEnd);
    return base == emitter + ring && end > ring ? end - ring : kQuonChunkBytes;
}

// Element `first` of a stream of `elementBytes` values, when the `count` elements from it lie
// inside the block and past its 16-byte head; null otherwise. Bit 0 of the handle picks the
// scratch block, else `base`.
template <class T>
T* StreamAt(const QuonModuleContext* context, uint8_t* base, uint32_t offset, bool scratch, uint32_t first,
            uint32_t count)
{
    uint8_t* block = scratch ? context->scratchBlock : base;
    const uint64_t end = uint64_t(offset) + uint64_t(sizeof(T)) * (uint64_t(first) + count);
    if (block == nullptr || offset < kQuonChunkHeadBytes || end > BaseBytes(context, block))
        return nullptr;
    T* stream = Aligned<T>(block + offset);
    return stream != nullptr ? stream + first : nullptr;
}

// A stream of the current stretch (fields 9, 10 and 15).
template <class T> T* Stretch(const QuonModuleContext* context, uint32_t handle)
{
    return StreamAt<T>(context, context->block, QuonStreamHandle::Offset(handle),
                       QuonStreamHandle::InScratch(handle), context->first, context->count);
}

// A stream of newly spawned particles (fields 16 and 19), addressed by the offset alone.
template <class T>
T* Spawned(const QuonModuleContext* context, uint32_t handle, uint32_t first, uint32_t count)
{
    return StreamAt<T>(context, context->spawnBlock, QuonStreamHandle::InitialiserOffset(handle), false,
                       first, count);
}

inline float Clamp01(float v)
{
    // NaN goes to 0 with the low end.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

using QuonLanes::Add;
using QuonLanes::Cross3;
using QuonLanes::Dot3;
using QuonLanes::Mul;
using QuonLanes::MulAdd;
using QuonLanes::Scale;
using QuonLanes::Sub;

inline float& LaneOf(Vector4& v, uint32_t lane)
{
    return (&v.x)[lane];
}
// A three-key curve over normalised life as an offset and two slopes: the value at t is
// a + s1·min(t, k) + s2·max(t, k), c0 at 0, c1 at k and c2 at 1.
struct alignas(16) QuonLifeCurve
{
    Vector4 offset;
    Vector4 slope1;
    Vector4 slope2;

    // The middle key a curve can use: a key at or before the start (or not a number) is the
    // start, one at or past the end is the end. A key there would make a slope infinite and the
    // values not numbers; the curve instead runs straight from c1 to c2, or from c0 to c1.
    static float Key(float k) { return !(k > 0.0f) ? 0.0f : k >= 1.0f ? 1.0f : k; }
    static QuonLifeCurve From(float key, const Vector4& c0, const Vector4& c1, const Vector4& c2)
    {
        const float k = Key(key);
        const Vector4 rise1 = Sub(c1, c0), rise2 = Sub(c2, c1);
        if (k == 0.0f)
            return {c1, Vector4{}, rise2};
        if (k == 1.0f)
            return {c0, rise1, Vector4{}};
        return {MulAdd(c0, rise2, -k / (1.0f - k)), Scale(rise1, 1.0f / k), Scale(rise2, 1.0f / (1.0f - k))};
    }
    Vector4 At(float t, float k) const
    {
        const float low = t < k ? t : k, high = t > k ? t : k;
        return MulAdd(MulAdd(offset, slope1, low), slope2, high);
    }
};

} // namespace QuonModuleAccess
