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
    uint8_t* data = nullptr; // particle data of the chunk or ring the range lies in
};

// What a module's run sees. Set up for each instance; the span fields change per span.
struct QuonRunContext
{
    uint8_t* instance = nullptr;
    uint8_t* dataBlock = nullptr;
    uint8_t* parameterImage = nullptr;
    QuonChunkPool* pool = nullptr;
    uint8_t* emitter = nullptr;
    uint8_t* moduleList = nullptr;
    alignas(16) uint8_t scratch[16] = {};
    // The span being run over.
    uint32_t spanFirst = 0;
    uint32_t spanLength = 0;
    uint8_t* spanData = nullptr;
    // The running module's entry: its flags, first initialiser slot and initialiser slot count.
    uint8_t values[3] = {};
    uint8_t entryBit = 0;
    uint8_t emitterFlagBit2 = 0;
    uint8_t inPass = 0;
    uint8_t emitted = 0;
    // Survivor report: lowest and highest surviving index of the span.
    uint8_t reported = 0;
    int32_t survivorLow = 0;
    int32_t survivorHigh = 0;
    // The emitted range whose initialisers have not run yet.
    struct Pending
    {
        uint8_t* emitter = nullptr;
        uint8_t* list = nullptr;
        uint8_t firstSlot = 0;
        uint8_t slotCount = 0;
        uint32_t first = 0;
        uint32_t count = 0;
        uint8_t* data = nullptr;
    } pending;
    uint32_t removed = 0;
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
// the running list's slots values[1] .. values[1] + values[2] - 1.
QuonEmitRange Emit(QuonRunContext* context, uint8_t* targetEmitter, uint32_t asked);
// A module's survivor report for the current span.
inline void ReportSurvivors(QuonRunContext* context, int32_t lowest, int32_t highest)
{
    context->reported = 1;
    context->survivorLow = lowest;
    context->survivorHigh = highest;
}

// Runs an emitter's module list over its storage; returns the result bits (bit 0 the pass
// result or particles remain, bit 1 the published count is non-zero).
uint8_t RunEmitter(QuonRunContext* context, uint8_t* emitter, uint8_t* moduleList, uint32_t limit);
// "Quon": every emitter's update list; the status is the OR of the emitters' results.
uint8_t SimulateInstance(uint8_t* instance, uint8_t* parameterImage, QuonChunkPool* pool);
// "QuonRenderer": every emitter's render list, limited to its published count.
void DrawInstance(uint8_t* instance, uint8_t* parameterImage, QuonChunkPool* pool);
} // namespace QuonRuntime
