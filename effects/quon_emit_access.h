#pragma once
#include <cstdint>
#include <cstring>
#include <new>

#include "core/math/vector.h"
#include "core/memory/linear_arena.h"
#include "effects/quon_images.h"
#include "effects/quon_lanes.h"
#include "effects/quon_storage.h"

// What the emitter and initialiser modules share: their instances in the effect's memory, the
// checks of the handles their parameters hold, and the values and streams those handles name.
// Effect data comes from outside: every handle is checked when the module is created, and every
// stream range again against the block it lands in, so no module writes outside its block.
namespace QuonEmitAccess
{
using KoMathVPU::Vector4;

inline float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
inline void StoreFloat(uint8_t* p, float f)
{
    std::memcpy(p, &f, 4);
}
inline Vector4 LoadVector(const uint8_t* p)
{
    Vector4 v;
    std::memcpy(&v, p, 16);
    return v;
}
inline void StoreVector(uint8_t* p, const Vector4& v)
{
    std::memcpy(p, &v, 16);
}

// A zeroed instance of `size` bytes on the given alignment; null when the memory is full.
inline uint8_t* Reserve(LinearArena* arena, uint32_t size, uint32_t alignment)
{
    const uint32_t previous = arena->GetAlignment();
    arena->SetAlignment(alignment);
    auto* block = static_cast<uint8_t*>(arena->Allocate(size));
    arena->SetAlignment(previous);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

// An instance built from `value`, on the given alignment; null when the memory is full.
template <class T> uint8_t* Place(LinearArena* arena, const T& value, uint32_t alignment)
{
    uint8_t* block = Reserve(arena, sizeof(T), alignment);
    if (block != nullptr)
        new (block) T(value);
    return block;
}

// Create-time checks: a value of `size` bytes inside the effect's values or the shared set; a
// value the module addresses as a record also on `alignment`.
inline bool EffectFits(const QuonCreationContext& c, uint32_t handle, uint32_t size, uint32_t alignment = 1)
{
    return QuonInterfaceHandle::Fits(handle, size, c.ValueAreaBytes()) &&
           QuonInterfaceHandle::Offset(handle) % alignment == 0;
}
inline bool GlobalFits(const QuonCreationContext& c, uint32_t handle, uint32_t size, uint32_t alignment = 1)
{
    return QuonInterfaceHandle::Fits(handle, size, c.InterfaceSetValueBytes()) &&
           QuonInterfaceHandle::Offset(handle) % alignment == 0;
}
// Element `index` of a float table: inside the named value, which runs at most to the end of the
// shared set (`tableBytes` when its size is known, the nine floats of the bindings).
inline bool TableIndexFits(const QuonCreationContext& c, uint32_t handle, uint32_t index,
                           uint32_t tableBytes = 0xFFFFFFFFu)
{
    const uint64_t end = uint64_t(index) * 4 + 4;
    return end <= tableBytes && end <= 0xFFFFFFFFu && GlobalFits(c, handle, uint32_t(end));
}
constexpr uint32_t kBindingsBytes = 36;
constexpr uint32_t kRandomBytes = 176;
constexpr uint32_t kSimBytes = 128;
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kVectorBytes = 16;
// SimInterface fields: the viewer row of its matrix and the frame's time step.
constexpr uint32_t kSimViewer = 48;
constexpr uint32_t kSimDelta = 100;

// Run-time values. An effect value was checked at create against this instance's value area.
inline uint8_t* EffectValue(const QuonModuleContext* c, uint32_t handle)
{
    return c->valueArea != nullptr ? c->valueArea + QuonInterfaceHandle::Offset(handle) : nullptr;
}
// A shared value checked again against the set the run was handed; null when it is not there.
inline uint8_t* GlobalValue(const QuonModuleContext* c, uint32_t handle, uint32_t size)
{
    uint8_t* set = c->interfaceSet;
    if (set == nullptr)
        return nullptr;
    const uint32_t at = QuonRuntime::ReadU16(set), end = QuonRuntime::ReadU16(set + 2);
    if (at == 0 || end <= at || !QuonInterfaceHandle::Fits(handle, size, end - at))
        return nullptr;
    return set + at + QuonInterfaceHandle::Offset(handle);
}
inline QuonRandom* RandomBlock(const QuonModuleContext* c, uint32_t handle)
{
    uint8_t* p = GlobalValue(c, handle, kRandomBytes);
    return p != nullptr && reinterpret_cast<uintptr_t>(p) % alignof(QuonRandom) == 0
               ? reinterpret_cast<QuonRandom*>(p)
               : nullptr;
}
inline float TableValue(const QuonModuleContext* c, uint32_t handle, uint32_t index)
{
    const uint8_t* table = index < 0x4000u ? GlobalValue(c, handle, index * 4 + 4) : nullptr;
    return table != nullptr ? LoadFloat(table + 4 * index) : 0.0f;
}

// Bytes of the block a range of particles lies in: a pool chunk or the scratch block, or the
// running emitter's ring; 0 for anything else.
inline uint32_t BlockBytes(const QuonModuleContext* c, const uint8_t* block)
{
    if (block == nullptr)
        return 0;
    if (block == c->scratchBlock)
        return kQuonChunkBytes;
    if (const QuonChunkPool* pool = c->pool;
        pool != nullptr && pool->base != nullptr && block >= pool->base &&
        block < pool->base + size_t(pool->chunkCount) * kQuonChunkBytes &&
        (block - pool->base) % kQuonChunkBytes == 0)
        return kQuonChunkBytes;
    const uint8_t* emitter = c->emitter;
    if (emitter != nullptr && (emitter[QuonImage::kFlags] & QuonImage::kFlagSpawner) == 0 &&
        (emitter[QuonImage::kFlags] & QuonImage::kFlagChunked) == 0)
    {
        const uint32_t ring = QuonRuntime::ReadU16(emitter + QuonImage::kStorage);
        const uint32_t end = QuonRuntime::ReadU16(emitter + QuonImage::kEmitterEnd);
        if (block == emitter + ring && end > ring)
            return end - ring;
    }
    return 0;
}

// A range of new particles: the block, first slot and count a spawn or the runner gave.
struct Range
{
    uint8_t* block = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t blockBytes = 0;
};
// The range being initialised (the new particles' block and their first slot and number).
inline Range NewParticles(const QuonModuleContext* c)
{
    return Range{c->spawnBlock, c->newFirst, c->newCount, BlockBytes(c, c->spawnBlock)};
}
inline Range Granted(const QuonModuleContext* c, const QuonEmitRange& r)
{
    return Range{r.block, r.first, r.count, BlockBytes(c, r.block)};
}
// The stream's element of the range's first particle; null unless every element of the range
// lies inside the block, past its head.
inline uint8_t* Stream(const Range& r, uint32_t handle, uint32_t elementBytes)
{
    const uint64_t offset = QuonStreamHandle::InitialiserOffset(handle);
    if (r.block == nullptr || offset < kQuonChunkHeadBytes ||
        offset + (uint64_t(r.first) + r.count) * elementBytes > r.blockBytes)
        return nullptr;
    return r.block + offset + size_t(r.first) * elementBytes;
}

// Asks the running emitter for n particles and hands every grant to `fill`, until all are had or
// a grant is empty (the rest is lost).
template <class Fill> void SpawnAll(QuonModuleContext* c, uint32_t n, Fill&& fill)
{
    while (n != 0)
    {
        const QuonEmitRange r = QuonRuntime::QuonSpawnParticles(c, c->emitter, n);
        if (r.count == 0)
            return;
        fill(Granted(c, r));
        n -= r.count < n ? r.count : n;
    }
}

// A spawn accumulator's whole particles: truncated toward zero, none when negative (or not a
// number), at most what a count can hold.
inline uint32_t WholeParticles(float accumulator)
{
    if (!(accumulator >= 1.0f))
        return 0;
    if (accumulator >= 4294967040.0f)
        return 4294967040u;
    return uint32_t(accumulator);
}

// Lane arithmetic.
using QuonLanes::Add;
using QuonLanes::Dot3;
using QuonLanes::Mul;
using QuonLanes::Scale;
using QuonLanes::Sub;
} // namespace QuonEmitAccess
