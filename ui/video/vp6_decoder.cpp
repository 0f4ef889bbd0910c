/*
 * Decodes a movie's frames as overlapping chains of jobs. DecodeFrame takes a free context and a
 * free frame buffer, blocking until both exist, then queues the frame's band jobs and one output
 * job. A band waits for the band above it and for a band further down the previous frame; the
 * output job runs the callback, in frame order, and then gives buffers and context back. A context
 * returns to its pool only when its output is done and the next frame no longer needs its models.
 * The references to the last frames are changed without a lock, so DecodeFrame calls must not
 * overlap.
 */
#include "ui/video/vp6_decoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/jobs/job_batch.h"
#include "core/memory/allocator.h"
#include "ui/video/vp6_kernels.h"

namespace Vp6
{
namespace
{
// RawFree picks its route by the value at the time of freeing, so this must not change while any
// block is still allocated.
IAllocator* g_vp6Allocator = nullptr;

void* RawAllocate(size_t size)
{
    // The allocator takes a 32-bit size; a larger request fails here instead of being cut short by
    // the cast.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    return g_vp6Allocator != nullptr ? g_vp6Allocator->Allocate(uint32_t(size), "VP6", 1) : std::malloc(size);
}

void RawFree(void* p)
{
    if (p == nullptr)
        return;
    if (g_vp6Allocator != nullptr)
        g_vp6Allocator->Free(p, 0);
    else
        std::free(p);
}

// Constructs a T in aligned memory and returns null when the memory runs out. The result must go
// to Unmake, since plain delete knows nothing of the pointer stored before the block.
template <typename T, typename... Args> T* Make(Args&&... args)
{
    void* p = Vp6AllocateAligned(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    return p != nullptr ? new (p) T(static_cast<Args&&>(args)...) : nullptr;
}

template <typename T> void Unmake(T* p)
{
    if (p == nullptr)
        return;
    p->~T();
    Vp6FreeAligned(p);
}

Mutex* MakeMutex()
{
    return Make<Mutex>();
}

Semaphore* MakeSemaphore(int32_t count)
{
    Semaphore* s = Make<Semaphore>();
    if (s != nullptr && !SemaphoreInit(*s, count))
    {
        Unmake(s);
        return nullptr;
    }
    return s;
}

// The context goes on the stack before the semaphore is posted, so a thread woken by the post
// finds an entry to pop.
void PushFree(Vp6ContextPool& pool, Vp6PoolContext* context)
{
    {
        AutoMutex hold(*pool.mutex);
        pool.freeStack[pool.freeCount++] = context;
    }
    SemaphorePost(*pool.free);
}

Vp6PoolContext* TakeContext(Vp6ContextPool& pool)
{
    // The semaphore counts the entries of the free stack, so once the wait returns the pop below
    // cannot underflow.
    SemaphoreWait(*pool.free);
    Vp6PoolContext* context;
    {
        AutoMutex hold(*pool.mutex);
        context = pool.freeStack[--pool.freeCount];
    }
    {
        AutoMutex hold(*context->mutex);
        // Two separate holds on the context: decoding lasts until the next frame has taken over
        // its models, outputPending until the callback has run. ReleaseFlag clears them in either
        // order.
        context->decoding = 1;
        context->outputPending = 1;
    }
    pool.mostRecent = context;
    return context;
}

// The caller holds the pool's mutex. Frame number -1 is what marks a slot as free for
// DecodeFrame's search, so it is set before the post that lets a waiting frame look.
void FreeSlot(Vp6FrameBufferPool& pool, Vp6BufferSlot* slot)
{
    slot->frameNumber = -1;
    slot->golden = 0;
    slot->busy = 0;
    SemaphorePost(*pool.free);
}

Ot::Jobs::JobDeclaration Declaration(Ot::Jobs::JobEntry entry, uint32_t affinity)
{
    // A null entry leaves the declaration without a function; DecodeFrame uses that for its gate
    // job, which exists only to be waited on.
    Ot::Jobs::JobDeclaration d;
    if (entry != nullptr)
        d.Init(entry);
    d.priority = 128;
    d.affinityMask = affinity;
    return d;
}

// The output job waits for the other job to complete.
void WaitFor(Ot::Jobs::JobHandle& job, const Ot::Jobs::JobHandle& other)
{
    Ot::Jobs::JobHandle copy = other;
    // Each call adds one more hold to job and lets the completion of other release it, so job runs
    // after everything it was made to wait for.
    const Ot::Jobs::Token token = job.CreateFence();
    copy.AddContinuation(token, Ot::Jobs::JobWaitComplete);
}
} // namespace

void Vp6InitGlobalTables()
{
    InstallKernelSet(SelectKernelSet());
}

void Vp6ShutdownGlobalTables() {}

void Vp6SetAllocator(IAllocator* allocator)
{
    g_vp6Allocator = allocator;
}

// Over-allocates and stores the raw pointer in the 8 bytes before the returned address, where
// Vp6FreeAligned finds it. The alignment must be a power of two. With alignment 16 and raw at
// 0x1004, 0x1004 + 8 + 15 = 0x101B rounds down to 0x1010, and the pointer sits at 0x1008, still
// inside the block.
void* Vp6AllocateAligned(size_t size, size_t alignment)
{
    if (alignment < 8)
        alignment = 8;
    uint8_t* raw = static_cast<uint8_t*>(RawAllocate(size + alignment + 8));
    if (raw == nullptr)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 8 + alignment - 1) & ~uintptr_t(alignment - 1);
    std::memcpy(reinterpret_cast<void*>(aligned - 8), &raw, sizeof(raw));
    return reinterpret_cast<void*>(aligned);
}

void Vp6FreeAligned(void* block)
{
    if (block == nullptr)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<uint8_t*>(block) - 8, sizeof(raw));
    RawFree(raw);
}

// Returns 1 with the decoder in *out, or 0 with *out null. Sides must be positive multiples of 16
// up to MaxSide, and contexts, the number of frames in flight, 1 to 16.
int32_t Vp6Decoder::Create(Vp6Decoder** out, int32_t width, int32_t height, uint32_t contexts,
                           Ot::Jobs::JobManager* jobs, uint32_t bandAffinity, uint32_t outputAffinity, bool lumaOnly)
{
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (width <= 0 || height <= 0 || width % 16 != 0 || height % 16 != 0 || width > MaxSide || height > MaxSide ||
        contexts == 0 || contexts > 16)
        return 0;
    // Without a scheduler no job would run and the second frame would wait for ever.
    if (jobs == nullptr || jobs->GetScheduler() == nullptr)
        return 0;
    void* memory = Vp6AllocateAligned(sizeof(Vp6Decoder), 16);
    if (memory == nullptr)
        return 0;
    Vp6Decoder* d = static_cast<Vp6Decoder*>(memory);
    // Zeroing makes every pointer null, which is what lets FreeMembers run on a half-built decoder
    // when a later allocation fails.
    std::memset(static_cast<void*>(d), 0, sizeof(Vp6Decoder));
    new (&d->m_geometry) Vp6PlaneGeometry(MakePlaneGeometry(width / 16, height / 16, lumaOnly));
    d->m_jobs = jobs;
    d->m_bandAffinity = bandAffinity;
    d->m_outputAffinity = outputAffinity;
    d->m_contextCount = contexts;
    // A band is 32 luma lines, two macroblock rows, rounded up: a height of 720 has 45 macroblock
    // rows and gives (720 + 31) / 32 = 23 bands, the last one half full.
    d->m_bands = uint32_t((height + 31) / 32);
    d->m_width = width;
    d->m_height = height;
    d->m_lumaOnly = lumaOnly;
    bool ok = true;
    // The context pool.
    Vp6ContextPool& pool = d->m_pool;
    pool.contexts = static_cast<Vp6PoolContext*>(Vp6AllocateAligned(contexts * sizeof(Vp6PoolContext), 16));
    pool.freeStack = static_cast<Vp6PoolContext**>(Vp6AllocateAligned(contexts * sizeof(Vp6PoolContext*), 16));
    pool.mutex = MakeMutex();
    pool.free = MakeSemaphore(0);
    ok = pool.contexts != nullptr && pool.freeStack != nullptr && pool.mutex != nullptr && pool.free != nullptr;
    // Contexts the loop below never reaches after a failure keep null members, which FreeMembers
    // skips.
    if (pool.contexts != nullptr)
        std::memset(static_cast<void*>(pool.contexts), 0, contexts * sizeof(Vp6PoolContext));
    for (uint32_t i = 0; ok && i < contexts; ++i)
    {
        Vp6PoolContext& c = pool.contexts[i];
        // One job handle per band, followed by the output job's handle at index m_bands. All are
        // constructed at once, so FreeMembers can destroy them all whenever the array exists.
        c.slots = static_cast<Ot::Jobs::JobHandle*>(
            Vp6AllocateAligned(d->SlotCount() * sizeof(Ot::Jobs::JobHandle), 16));
        if (c.slots != nullptr)
            for (uint32_t s = 0; s < d->SlotCount(); ++s)
                new (c.slots + s) Ot::Jobs::JobHandle();
        c.mutex = MakeMutex();
        c.decode = Make<Vp6DecodeContext>(width / 16, height / 16, lumaOnly);
        c.decoder = d;
        ok = c.slots != nullptr && c.mutex != nullptr && c.decode != nullptr;
        if (ok)
        {
            c.decode->rowsPerBand = RowsPerBand;
            // 1 is kMbIntra: the whole type grid, its border included, starts out as intra.
            std::fill(c.decode->mbTypes.begin(), c.decode->mbTypes.end(), uint8_t(1));
            pool.freeStack[pool.freeCount++] = &c;
            SemaphorePost(*pool.free);
        }
    }
    // The frame buffers: N + 2 of the bordered size, in one block.
    Vp6FrameBufferPool& buffers = d->m_buffers;
    if (ok)
    {
        const uint32_t count = contexts + 2;
        // Rounded up to a multiple of 32 so that each buffer in the shared block starts 32-byte
        // aligned: 1000 bytes would take 1024.
        const size_t bytes = (d->m_geometry.bufferBytes + 31) / 32 * 32;
        buffers.count = count;
        buffers.memory = static_cast<uint8_t*>(Vp6AllocateAligned(bytes * count, 32));
        buffers.buffers = static_cast<Vp6FrameBuffer*>(Vp6AllocateAligned(count * sizeof(Vp6FrameBuffer), 16));
        buffers.slots = static_cast<Vp6BufferSlot*>(Vp6AllocateAligned(count * sizeof(Vp6BufferSlot), 16));
        buffers.mutex = MakeMutex();
        buffers.free = MakeSemaphore(0);
        ok = buffers.memory != nullptr && buffers.buffers != nullptr && buffers.slots != nullptr &&
             buffers.mutex != nullptr && buffers.free != nullptr;
        if (ok)
        {
            std::memset(buffers.memory, 0, bytes * count);
            for (uint32_t i = 0; i < count; ++i)
            {
                // This constructor only refers to the memory, which FreeMembers releases as one
                // block.
                new (buffers.buffers + i) Vp6FrameBuffer(buffers.memory + bytes * i, d->m_geometry.bufferBytes);
                buffers.slots[i] = Vp6BufferSlot{buffers.buffers + i, -1, 0, 0};
                SemaphorePost(*buffers.free);
            }
        }
        else
            buffers.count = 0;
    }
    if (!ok)
    {
        d->FreeMembers();
        Vp6FreeAligned(d);
        return 0;
    }
    *out = d;
    return 1;
}

// Serves both Destroy and a failed Create, so any pointer may be null here. No job may still be
// using the decoder.
void Vp6Decoder::FreeMembers()
{
    Vp6ContextPool& pool = m_pool;
    if (pool.contexts != nullptr)
        for (uint32_t i = 0; i < m_contextCount; ++i)
        {
            Vp6PoolContext& c = pool.contexts[i];
            if (c.slots != nullptr)
                for (uint32_t s = 0; s < SlotCount(); ++s)
                    c.slots[s].~JobHandle();
            Vp6FreeAligned(c.slots);
            Unmake(c.mutex);
            Unmake(c.decode);
        }
    Vp6FreeAligned(pool.contexts);
    Vp6FreeAligned(pool.freeStack);
    Unmake(pool.mutex);
    Unmake(pool.free);
    Vp6FrameBufferPool& buffers = m_buffers;
    if (buffers.buffers != nullptr)
        for (uint32_t i = 0; i < buffers.count; ++i)
            buffers.buffers[i].~Vp6FrameBuffer();
    Vp6FreeAligned(buffers.memory);
    Vp6FreeAligned(buffers.buffers);
    Vp6FreeAligned(buffers.slots);
    Unmake(buffers.mutex);
    Unmake(buffers.free);
    m_geometry.~Vp6PlaneGeometry();
}

int32_t Vp6Decoder::DecodeFrame(Vp6Decoder* d, const uint8_t* data, size_t size, uint32_t frameNumber,
                                Vp6FrameCallback callback, uintptr_t a1, uintptr_t a2, uintptr_t a3,
                                Ot::Jobs::JobHandle* chain, Ot::Jobs::JobHandle* gate)
{
    // The caller's thread needs both facts before any job parses the header, to choose references
    // for this frame and the next. A clear top bit in the first byte means a key frame, which
    // always renews the golden frame; an empty packet counts as an inter frame.
    const bool key = size >= 1 && data[0] < 128;
    const bool goldenRefresh = key || (size >= 4 && data[3] >= 128);
    Vp6PoolContext* c = TakeContext(d->m_pool);
    SemaphoreWait(*d->m_buffers.free);
    Vp6BufferSlot* slot = nullptr;
    {
        AutoMutex hold(*d->m_buffers.mutex);
        // The semaphore wait above reserved one free slot, so the search finds one.
        for (uint32_t i = 0; i < d->m_buffers.count && slot == nullptr; ++i)
            if (d->m_buffers.slots[i].frameNumber < 0)
                slot = d->m_buffers.slots + i;
        slot->frameNumber = int32_t(frameNumber);
        slot->golden = goldenRefresh ? 1 : 0;
        slot->busy = 1;
    }
    c->slot = slot;
    c->refused = 0;
    if (key)
    {
        c->previous = c->golden = nullptr;
        c->previousContext = nullptr;
        // A key frame copies no models, so no band of it will release the last context's decoding
        // hold; it is released here. Its output hold still keeps it out of the pool while its own
        // jobs run.
        if (d->m_lastContext != nullptr && d->m_lastContext != c)
            ReleaseFlag(d->m_lastContext, &Vp6PoolContext::decoding);
        d->m_previous = nullptr;
    }
    else
    {
        // Captured now, because m_previous, m_golden and m_lastContext move on to this frame
        // below, before its jobs may have started.
        c->previous = d->m_previous;
        c->golden = d->m_golden;
        c->previousContext = d->m_lastContext;
    }
    // With a single context the next frame reuses it and its models in place. Waiting for that
    // frame to release the hold would never end, as it could not get the context at all.
    if (d->m_contextCount == 1)
        ReleaseFlag(c, &Vp6PoolContext::decoding);
    d->m_previous = slot;
    if (goldenRefresh)
        d->m_golden = slot;
    Vp6DecodeContext& decode = *c->decode;
    decode.data = data != nullptr ? data : reinterpret_cast<const uint8_t*>("");
    decode.size = data != nullptr ? size : 0;
    // Zero is also how DecodeBandJob recognises the frame's first band, the one that parses the
    // header.
    decode.rowsDecoded = 0;
    decode.rowsPerBand = RowsPerBand;
    c->frameNumber = frameNumber;
    const uint32_t bands = d->m_bands;
    Vp6PoolContext* before = key ? nullptr : c->previousContext;
    for (uint32_t i = 0; i < bands; ++i)
    {
        Ot::Jobs::JobBatch batch;
        batch.declaration = Declaration(DecodeBandJob, d->m_bandAffinity);
        batch.SetUserData(c, sizeof(Vp6PoolContext));
        if (i > 0)
            batch.AddDependency(c->slots[i - 1]);
        // Band i waits for band i + 2 of the previous frame, which it predicts from. With 5 bands,
        // band 0 waits for band 2, and band 3 for slot 5, the output job; band 4 follows through
        // band 3. With one context, before is c itself, and slot i + 2 still holds the last
        // frame's job because the loop fills slots upwards.
        if (before != nullptr && i + 2 <= bands)
            batch.AddDependency(before->slots[i + 2]);
        d->m_jobs->AddJobBatch(c->slots[i], batch);
    }
    c->callback = callback;
    c->arguments[0] = a1;
    c->arguments[1] = a2;
    c->arguments[2] = a3;
    // With one context the last frame's output job sits in the very slot this frame's takes.
    const Ot::Jobs::JobHandle lastOutput =
        d->m_lastContext != nullptr ? d->m_lastContext->slots[bands] : Ot::Jobs::JobHandle();
    Ot::Jobs::JobHandle& output = c->slots[bands];
    d->m_jobs->CreateJob(output, Declaration(OutputFrameJob, d->m_outputAffinity), 0, reinterpret_cast<uintptr_t>(c),
                         sizeof(Vp6PoolContext), 0);
    Ot::Jobs::JobHandle gateJob;
    Ot::Jobs::JobDeclaration gateDeclaration = Declaration(nullptr, d->m_outputAffinity);
    gateDeclaration.SetName("");
    d->m_jobs->CreateJob(gateJob, gateDeclaration);
    // A hold of its own until every wait is in place: a wait on a job already done releases its
    // hold at once and must not let the output run before the others are added.
    const Ot::Jobs::Token own = output.CreateFence();
    WaitFor(output, gateJob);
    WaitFor(output, c->slots[bands - 1]);
    // Waiting for the last output keeps the callbacks in frame order, even when a later frame
    // finishes decoding first.
    if (lastOutput.IsValid())
        WaitFor(output, lastOutput);
    if (chain != nullptr && chain->IsValid())
        WaitFor(output, *chain);
    // The output job runs once its last hold is released: it is never submitted itself.
    FireToken(own);
    d->m_lastContext = c;
    // An invalid chain handle is filled with this output job; a valid one was waited for above and
    // stays as it is.
    if (chain != nullptr && !chain->IsValid())
        *chain = output;
    // A caller that asks for the gate receives it unsubmitted and holds back the output until it
    // submits it. Decoding does not wait for the gate.
    if (gate != nullptr)
        *gate = gateJob;
    else
        gateJob.Submit();
    return 0;
}

// The bands of one frame run strictly one after another, so they share the decode context and its
// row count without a lock. The first also parses the header and settles whether the frame is
// refused.
void Vp6Decoder::DecodeBandJob(uintptr_t, uintptr_t user, uintptr_t, uintptr_t)
{
    Vp6PoolContext* c = reinterpret_cast<Vp6PoolContext*>(user);
    Vp6DecodeContext& decode = *c->decode;
    const bool first = decode.rowsDecoded == 0;
    if (first)
    {
        decode.previousContext = c->previousContext != nullptr ? c->previousContext->decode : nullptr;
        const bool interlacedBefore = decode.interlaced;
        ParseFrameHeader(decode);
        Vp6FrameBuffer* current = c->slot->buffer;
        const Vp6DecodeContext& models = decode.previousContext != nullptr ? *decode.previousContext : decode;
        if (decode.frameType == FrameType::Key && decode.sizeMismatch)
        {
            // The refused header may have changed this flag, so the value from before is put back.
            decode.interlaced = interlacedBefore;
            c->refused = 1;
        }
        else if (decode.frameType == FrameType::Inter &&
                 (c->previous == nullptr || c->golden == nullptr || !models.keyFrameSeen))
            c->refused = 1;
        decode.current = current;
        // A missing reference falls back to the frame's own buffer, so neither pointer is null.
        decode.previous = c->previous != nullptr ? c->previous->buffer : current;
        decode.golden = c->golden != nullptr ? c->golden->buffer : current;
        if (c->refused == 0)
            StartCoefficientPartition(decode);
    }
    if (c->refused != 0)
    {
        // Nothing is decoded; the rows still count so the frame completes.
        decode.rowsDecoded += RowsPerBand;
    }
    else
    {
        DecodeMacroblockRows(decode, RowsPerBand);
        if (decode.rowsDecoded >= decode.geometry.macroblockRows && decode.frameType == FrameType::Key)
            decode.keyFrameSeen = true;
    }
    // The previous frame's models were copied by this frame's first rows.
    if (first && c->previousContext != nullptr && c->decoder->m_contextCount != 1)
        ReleaseFlag(c->previousContext, &Vp6PoolContext::decoding);
    g_kernelTable.ClearSimdState();
}

void Vp6Decoder::OutputFrameJob(uintptr_t, uintptr_t user, uintptr_t, uintptr_t)
{
    Vp6PoolContext* c = reinterpret_cast<Vp6PoolContext*>(user);
    Vp6Decoder* d = c->decoder;
    const Vp6PlaneGeometry& g = d->m_geometry;
    const uint8_t* buffer = c->slot->buffer->data();
    Vp6OutputPlanes planes;
    planes.width = d->m_width;
    planes.height = d->m_height;
    planes.lumaStride = g.lumaStride;
    planes.chromaWidth = d->m_width / 2;
    planes.chromaHeight = d->m_height / 2;
    planes.chromaStride = g.chromaStride;
    // The planes point into the frame buffer itself, past its border; nothing is copied. A later
    // frame's release can free the buffer for reuse, so a callback that needs the picture for
    // longer must copy it.
    planes.luma = buffer + g.lumaOrigin;
    planes.u = d->m_lumaOnly ? nullptr : buffer + g.uOrigin;
    planes.v = d->m_lumaOnly ? nullptr : buffer + g.vOrigin;
    planes.buffer = buffer;
    if (c->callback != nullptr)
        c->callback(c->frameNumber, planes, c->arguments[0], c->arguments[1], c->arguments[2]);
    ReleaseBuffers(d->m_buffers, int32_t(c->frameNumber));
    // This comes last: once the hold is gone, another DecodeFrame may take the context and
    // overwrite its fields.
    ReleaseFlag(c, &Vp6PoolContext::outputPending);
}

void Vp6Decoder::ReleaseFlag(Vp6PoolContext* c, uint8_t Vp6PoolContext::*flag)
{
    bool bothClear;
    {
        AutoMutex hold(*c->mutex);
        // A hold already released is ignored, so a context cannot be pushed twice. Clearing and
        // testing under one lock means just one of the two releasing threads sees both flags
        // clear.
        if (c->*flag == 0)
            return;
        c->*flag = 0;
        bothClear = c->decoding == 0 && c->outputPending == 0;
    }
    if (bothClear)
        PushFree(c->decoder->m_pool, c);
}

// Called when frame f has been output, to free buffers no later frame refers to. Say 0 is golden
// and 1 and 2 are not: output of 2 frees 1 and keeps 0. If 3 is golden, its output frees both 2
// and 0.
void Vp6Decoder::ReleaseBuffers(Vp6FrameBufferPool& pool, int32_t f)
{
    AutoMutex hold(*pool.mutex);
    Vp6BufferSlot* current = nullptr;
    for (uint32_t i = 0; i < pool.count; ++i)
        if (pool.slots[i].frameNumber == f)
            current = pool.slots + i;
    if (f >= 1)
    {
        Vp6BufferSlot* previous = nullptr;
        Vp6BufferSlot* highest = nullptr;
        Vp6BufferSlot* oldGolden = nullptr;
        for (uint32_t i = 0; i < pool.count; ++i)
        {
            Vp6BufferSlot& s = pool.slots[i];
            if (s.frameNumber == f - 1)
                previous = &s;
            // Stands in for the previous frame when number f - 1 is not in the pool, as after a
            // gap in the numbering.
            if (s.frameNumber >= 1 && s.frameNumber <= f - 1 && (highest == nullptr || s.frameNumber > highest->frameNumber))
                highest = &s;
            if (s.frameNumber >= 0 && s.golden != 0 && s.busy == 0 && &s != current)
                oldGolden = &s;
        }
        if (previous == nullptr)
            previous = highest;
        // A golden frame stays, since later frames may still predict from it; it goes only when a
        // newer golden frame is output or the numbering restarts.
        if (previous != nullptr && previous->golden == 0 && previous->busy == 0)
            FreeSlot(pool, previous);
        if (current != nullptr && current->golden != 0 && oldGolden != nullptr && oldGolden->frameNumber >= 0)
            FreeSlot(pool, oldGolden);
    }
    else if (f == 0)
    {
        // Frame number 0 starts the numbering afresh, so every other slot already output is freed,
        // golden or not. Busy slots belong to frames whose output is still to come.
        for (uint32_t i = 0; i < pool.count; ++i)
        {
            Vp6BufferSlot& s = pool.slots[i];
            if (s.frameNumber >= 0 && s.busy == 0 && &s != current)
                FreeSlot(pool, &s);
        }
    }
    // From here on a later frame's release may free this slot.
    if (current != nullptr)
        current->busy = 0;
}

int32_t Vp6Decoder::Destroy(Vp6Decoder** location)
{
    if (location == nullptr || *location == nullptr)
        return 1;
    Vp6Decoder* d = *location;
    // Each output job waits for the one before, so the last one covers them all. A gate handed to
    // a caller must have been submitted, or this wait does not end.
    if (d->m_lastContext != nullptr)
        d->m_lastContext->slots[d->m_bands].WaitBlocking();
    Vp6ContextPool& pool = d->m_pool;
    for (uint32_t i = 1; i <= d->m_contextCount; ++i)
    {
        // The newest context has no following frame to release its decoding hold, so it is
        // released here before the last wait. With one context DecodeFrame has already done so.
        if (i == d->m_contextCount && d->m_contextCount >= 2 && pool.mostRecent != nullptr)
            ReleaseFlag(pool.mostRecent, &Vp6PoolContext::decoding);
        // Taking every context out of the pool proves that no frame holds one any more, and only
        // then are the members freed.
        SemaphoreWait(*pool.free);
        AutoMutex hold(*pool.mutex);
        --pool.freeCount;
    }
    d->FreeMembers();
    Vp6FreeAligned(d);
    *location = nullptr;
    return 1;
}
} // namespace Vp6
