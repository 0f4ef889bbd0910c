#pragma once
#include <cstdint>

#include "effects/quon_images.h"

class LinearArena;

// Particle storage of running effect instances: a pool of 2048-byte chunks shared by the
// chunked emitters, or a ring inside the emitter's own image. Chunk links are 32-bit chunk
// numbers in the pool (1 based, 0 none), so images and chunks stay position independent.

constexpr uint32_t kQuonChunkBytes = 2048;
constexpr uint32_t kQuonChunkHeadBytes = 16;

struct QuonChunkHead
{
    uint32_t firstSlot;
    uint32_t count;
    uint32_t serial; // serial number of the chunk's first slot
    uint32_t next;
};
static_assert(sizeof(QuonChunkHead) == kQuonChunkHeadBytes,
              "the capacity unit assumes 2032 bytes of particles");

// The runtime's context: the free chunks.
struct QuonChunkPool
{
    uint8_t* base = nullptr;
    uint32_t chunkCount = 0;
    uint32_t head = 0;
    uint32_t tail = 0;

    QuonChunkHead* Chunk(uint32_t link) const
    {
        return link != 0 && link <= chunkCount
                   ? reinterpret_cast<QuonChunkHead*>(base + size_t(link - 1) * kQuonChunkBytes)
                   : nullptr;
    }
};

// The particle blocks and their pool under the names the effect modules know them by.
using QuonParticleBlock = QuonChunkHead;
using QuonParticlePool = QuonChunkPool;

// {head, tail} chunk lists as a pool or an emitter keeps them.
struct QuonChunkList
{
    uint32_t head = 0;
    uint32_t tail = 0;
};

namespace QuonChunks
{
// The head, with its next cleared (0 when empty).
uint32_t TakeHead(const QuonChunkPool& pool, QuonChunkList* list);
void Append(const QuonChunkPool& pool, QuonChunkList* list, uint32_t chunk);
// Appends the whole source list; the source is emptied.
void AppendList(const QuonChunkPool& pool, QuonChunkList* list, QuonChunkList* source);
// Unlinks and returns the chunk after `previous` (0: the head).
uint32_t UnlinkAfter(const QuonChunkPool& pool, QuonChunkList* list, uint32_t previous);
uint32_t Count(const QuonChunkPool& pool, const QuonChunkList& list);
} // namespace QuonChunks

struct QuonUsage
{
    uint32_t chunks = 0;
    uint32_t capacity = 0;
    uint32_t particles = 0;
    uint32_t unit = 0;
};

// A range of particles given to an emitting module.
struct QuonEmitRange
{
    uint32_t first = 0; // slot
    uint32_t count = 0;
    uint8_t* block = nullptr; // the chunk or ring (its 16-byte head first) the range lies in
};

// What the runner hands every execute, in this order. Modules read the fields their role needs;
// the last one is the runner's own.
struct QuonModuleContext
{
    static constexpr uint32_t kNoLiveIndex = 0x7FFFFFFF;

    uint8_t* instance = nullptr;     // the effect instance
    uint8_t* valueArea = nullptr;    // the effect's interface values; add a handle's offset
    uint8_t* interfaceSet = nullptr; // the shared set's header
    QuonChunkPool* pool = nullptr;
    uint8_t* scratchBlock = nullptr; // during a run only
    uint8_t* emitter = nullptr;
    uint8_t blockStorage = 0;
    uint8_t inStretch = 0;
    uint8_t dropOldest = 0;
    uint8_t* moduleList = nullptr;
    // The current stretch: first slot in its block, particle count, serial of its first.
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t serial = 0;
    uint8_t firstCall = 0;   // the first stretch of the group in this run
    uint8_t lastStretch = 0; // the group's last stretch
    // What a module that found dead particles reports, relative to the stretch; left as they
    // are, the stretch stays unchanged; a last below the first removes it.
    uint32_t firstLive = kNoLiveIndex;
    uint32_t lastLive = 0;
    uint8_t* block = nullptr;      // the current block, ring buffer or scratch block
    uint8_t* spawnBlock = nullptr; // the block the last spawn went into
    uint8_t entryFlag = 0;         // the entry's flag bit 0
    // Spawned particles waiting for the initialisers of an emitter entry.
    struct Pending
    {
        uint8_t firstSlot = 0;
        uint8_t slotCount = 0;
        uint32_t first = 0;
        uint32_t count = 0;
        uint8_t* emitter = nullptr;
        uint8_t* list = nullptr;
        uint8_t* block = nullptr;
    } pending;
    // During initialisation, or after a spawn: the new particles' first slot and number.
    uint32_t newFirst = 0;
    uint32_t newCount = 0;
    // The executing entry's initialiser slots.
    uint8_t entrySlot = 0;
    uint8_t entrySlots = 0;
    struct Iterator
    {
        uint32_t removed = 0;
        uint8_t inPass = 0;
        uint8_t emitted = 0;
    } iterator;
};

namespace QuonRuntime
{
// Carves n chunks from the arena (16-byte aligned) and links them in address order; when they
// do not fit the pool stays empty.
void InitContext(QuonChunkPool* pool, LinearArena* arena, uint32_t chunkCount);
// Every chunked emitter's chunks go back to the pool.
void ReleaseInstance(uint8_t* instance, QuonChunkPool* pool);
QuonUsage GetEmitterUsage(const uint8_t* emitter, const QuonChunkPool& pool);
// Emitter count and the sums of the chunk, capacity and particle figures.
QuonUsage GetInstanceUsage(const uint8_t* instance, const QuonChunkPool& pool, uint32_t* emitterCount);

// Ring allocation outside a pass: min(asked, capacity - count, capacity - write position) at
// the write position, so one request never wraps.
QuonEmitRange AllocateRing(uint8_t* emitter, uint32_t asked);
// A module's request for particles of a target emitter, initialised by the shared modules of
// the executing entry's initialiser slots; the grant also lands in fields 16 and 19.
QuonEmitRange Emit(QuonModuleContext* context, uint8_t* targetEmitter, uint32_t asked);
// A parametric emitter's request for one-run particles in the scratch block, after the pending
// ones (which are initialised first when they fill the emitter's capacity or belong to another
// entry); the grant also lands in fields 16 and 19.
QuonEmitRange QuonSpawnParametricParticles(QuonModuleContext* context, uint32_t asked);
// A module's report of the live particles of the current stretch.
inline void ReportSurvivors(QuonModuleContext* context, uint32_t lowest, uint32_t highest)
{
    context->firstLive = lowest;
    context->lastLive = highest;
}

// Runs an emitter's module list over its storage; returns the result bits (bit 0 the pass
// result or particles remain, bit 1 the published count is non-zero).
uint8_t RunEmitter(QuonModuleContext* context, uint8_t* emitter, uint8_t* moduleList, uint32_t limit);
// "Quon": every emitter's update list; the status is the OR of the emitters' results.
uint8_t SimulateInstance(uint8_t* instance, uint8_t* parameterImage, QuonChunkPool* pool);
// "QuonRenderer": every emitter's render list, limited to its published count.
void DrawInstance(uint8_t* instance, uint8_t* parameterImage, QuonChunkPool* pool);

// The graphics module's names of the operations above.
inline QuonEmitRange QuonSpawnParticles(QuonModuleContext* context, uint8_t* targetEmitter, uint32_t asked)
{
    return Emit(context, targetEmitter, asked);
}
inline uint8_t QuonRunEmitter(QuonModuleContext* context, uint8_t* emitter, uint8_t* moduleList, uint32_t limit)
{
    return RunEmitter(context, emitter, moduleList, limit);
}
inline uint8_t RunSimulationPass(uint8_t* instance, uint8_t* interfaceSet, QuonParticlePool* pool)
{
    return SimulateInstance(instance, interfaceSet, pool);
}
inline void RunRenderPass(uint8_t* instance, uint8_t* interfaceSet, QuonParticlePool* pool)
{
    DrawInstance(instance, interfaceSet, pool);
}
inline void ReleaseEffectParticles(uint8_t* instance, QuonParticlePool* pool)
{
    ReleaseInstance(instance, pool);
}
} // namespace QuonRuntime
