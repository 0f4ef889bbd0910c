#pragma once
// A movie's decoder: several frames decode at once on the job manager's workers, each frame with
// a decoding context of its own and cut into bands of two macroblock rows, one job per band; a
// band starts once the bands of the previous frame it can reference are done. A last job per
// frame hands the finished frame to the caller's callback, in frame order.
#include <cstddef>
#include <cstdint>

#include "core/jobs/job_manager.h"
#include "core/threads/mutex.h"
#include "core/threads/semaphore.h"
#include "ui/video/vp6_decode_context.h"

class IAllocator;

namespace Vp6
{
// The one-time set-up of the shared tables (the installed kernel set's layout builder, the
// transform constants and the kernel table). It may run again and writes the same values.
void Vp6InitGlobalTables();
void Vp6ShutdownGlobalTables();
// Every allocation of the decoders goes to the allocator (tag "VP6", flags 1) and every release
// to its Free(pointer, 0); null: the C heap.
void Vp6SetAllocator(IAllocator* allocator);
// An aligned block from the hook: the raw address is kept in the 8 bytes before it.
void* Vp6AllocateAligned(size_t size, size_t alignment);
void Vp6FreeAligned(void* block);

struct Vp6OutputPlanes
{
    int32_t width;
    int32_t height;
    int32_t lumaStride;
    int32_t chromaWidth;
    int32_t chromaHeight;
    int32_t chromaStride;
    const uint8_t* luma;
    const uint8_t* u;
    const uint8_t* v;
    const uint8_t* buffer;
};

using Vp6FrameCallback = void (*)(uint32_t frameNumber, const Vp6OutputPlanes& planes, uintptr_t a1, uintptr_t a2,
                                  uintptr_t a3);

// One frame buffer of the pool and its slot record.
struct Vp6BufferSlot
{
    Vp6FrameBuffer* buffer;
    int32_t frameNumber; // -1: free
    uint8_t golden;
    uint8_t busy; // being decoded or not yet output
};

struct Vp6FrameBufferPool
{
    uint8_t* memory; // every buffer, one 32-byte-aligned block
    Vp6FrameBuffer* buffers;
    Vp6BufferSlot* slots;
    uint32_t count;
    Mutex* mutex;
    Semaphore* free;
};

class Vp6Decoder;

struct Vp6PoolContext
{
    Vp6DecodeContext* decode;
    Mutex* mutex;
    uint8_t decoding;      // the next frame still needs this context's models
    uint8_t outputPending; // its output job has not run
    uint8_t refused;       // the frame could not be decoded: its bands write nothing
    Ot::Jobs::JobHandle* slots; // B band jobs, then the output job
    uint32_t frameNumber;
    Vp6BufferSlot* slot;
    Vp6BufferSlot* previous;
    Vp6BufferSlot* golden;
    Vp6PoolContext* previousContext;
    Vp6Decoder* decoder;
    Vp6FrameCallback callback;
    uintptr_t arguments[3];
};

struct Vp6ContextPool
{
    Vp6PoolContext* contexts;
    Vp6PoolContext** freeStack;
    uint32_t freeCount;
    Mutex* mutex;
    Semaphore* free;
    Vp6PoolContext* mostRecent;
};

class Vp6Decoder
{
public:
    static constexpr int32_t RowsPerBand = 2;
    static constexpr int32_t MaxSide = 4096;

    // 1 with the decoder in *out; 0 when any of its memory cannot be had (all of it is given
    // back), the size is not a non-zero multiple of 16 up to 4096 on both sides, or the job
    // manager has no scheduler to run the frames.
    static int32_t Create(Vp6Decoder** out, int32_t width, int32_t height, uint32_t contexts,
                          Ot::Jobs::JobManager* jobs, uint32_t bandAffinity, uint32_t outputAffinity, bool lumaOnly);
    // Queues the frame's jobs and returns 0; waits (without a time-out) for a free context and a
    // free buffer first. With `gate`, the frame's output waits until the caller submits it.
    static int32_t DecodeFrame(Vp6Decoder* decoder, const uint8_t* data, size_t size, uint32_t frameNumber,
                               Vp6FrameCallback callback, uintptr_t a1, uintptr_t a2, uintptr_t a3,
                               Ot::Jobs::JobHandle* chain, Ot::Jobs::JobHandle* gate);
    // Waits for the last frame's output, frees everything and empties *location; 1.
    static int32_t Destroy(Vp6Decoder** location);

    uint32_t BandCount() const { return m_bands; }
    uint32_t SlotCount() const { return m_bands + 1; }
    uint32_t ContextCount() const { return m_contextCount; }
    const Vp6FrameBufferPool& Buffers() const { return m_buffers; }
    const Vp6PlaneGeometry& Geometry() const { return m_geometry; }

    // The job entries (user data: the context).
    static void DecodeBandJob(uintptr_t a0, uintptr_t context, uintptr_t a2, uintptr_t a3);
    static void OutputFrameJob(uintptr_t a0, uintptr_t context, uintptr_t a2, uintptr_t a3);
    // Clears one of the context's two flags; with both clear it goes back to the free stack.
    static void ReleaseFlag(Vp6PoolContext* context, uint8_t Vp6PoolContext::*flag);
    // The release rules after frame `frame` was output.
    static void ReleaseBuffers(Vp6FrameBufferPool& pool, int32_t frame);

private:
    void FreeMembers();

    Vp6ContextPool m_pool;
    Vp6FrameBufferPool m_buffers;
    Ot::Jobs::JobManager* m_jobs;
    uint32_t m_bandAffinity;
    uint32_t m_outputAffinity;
    uint32_t m_contextCount;
    uint32_t m_bands;
    int32_t m_width;
    int32_t m_height;
    bool m_lumaOnly;
    Vp6PlaneGeometry m_geometry;
    Vp6PoolContext* m_lastContext;
    Vp6BufferSlot* m_previous;
    Vp6BufferSlot* m_golden;
};
} // namespace Vp6
