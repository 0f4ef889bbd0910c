#include "resource/loader/decompression_range_list.h"

#include <cstdio>
#include <cstring>

namespace
{
voidpf ZlibAllocate(voidpf opaque, uInt items, uInt size)
{
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes == 0 || bytes > DecompressionRangeList::HeapBytes)
        return Z_NULL;
    return static_cast<MemoryHeap*>(opaque)->Allocate(uint32_t(bytes), 4);
}

void ZlibFree(voidpf opaque, voidpf address)
{
    static_cast<MemoryHeap*>(opaque)->Free(address);
}

void ReportInflateError()
{
    std::fputs("Error during decompression\n", stderr);
}

// A new stream writing into the range's destination.
void BeginStream(DecompressionInflateState& s, MemoryHeap& heap, const DecompressionRange& range)
{
    std::memset(&s.stream, 0, sizeof s.stream);
    s.stream.zalloc = &ZlibAllocate;
    s.stream.zfree = &ZlibFree;
    s.stream.opaque = &heap;
    s.stream.next_out = range.destination;
    s.stream.avail_out = range.destinationLength;
    s.result = inflateInit_(&s.stream, ZLIB_VERSION, int(sizeof(z_stream)));
    s.live = s.result == Z_OK ? 1 : 0;
    if (s.result != Z_OK)
    {
        ReportInflateError();
        s.failed = 1;
    }
}

void EndInflate(DecompressionInflateState& s)
{
    if (s.live != 0)
        inflateEnd(&s.stream);
    s.live = 0;
}

// One range's bytes through the stream. A stream must end exactly where its destination ends;
// `complete` says the range holds all of its block's bytes, so its stream must have ended.
void InflateRange(DecompressionInflateState& s, const DecompressionRange& range, bool complete)
{
    if (s.live == 0)
    {
        s.failed = 1;
        return;
    }
    s.stream.next_in = const_cast<Bytef*>(range.source);
    s.stream.avail_in = range.sourceLength;
    s.result = inflate(&s.stream, Z_SYNC_FLUSH);
    if (s.result != Z_OK && s.result != Z_STREAM_END)
    {
        ReportInflateError();
        s.failed = 1;
    }
    if ((s.result == Z_STREAM_END && s.stream.avail_out != 0) || (complete && s.result != Z_STREAM_END))
        s.failed = 1;
}
} // namespace

DecompressionRangeList::DecompressionRangeList()
{
    std::memset(inflateBytes, 0, sizeof inflateBytes);
    inflateState.result = Z_STREAM_END;
}

DecompressionRangeList::~DecompressionRangeList()
{
    if (state == StateInFlight)
        job.Wait();
    EndStream();
    if (heap.GetBase() != nullptr)
        heap.Shutdown();
}

bool DecompressionRangeList::Init(Ot::Jobs::JobManager* manager, DecompressionRange* rangeArray,
                                  uint32_t rangeCapacity)
{
    // Again on a list in use: its stream and heap start over.
    EndStream();
    if (heap.GetBase() != nullptr)
        heap.Shutdown();
    jobManager = manager;
    ranges = rangeArray;
    capacity = rangeArray != nullptr ? rangeCapacity : 0;
    count = 0;
    state = StateIdle;
    rangeOpen = 0;
    return heap.Init(heapBlock, HeapBytes);
}

void DecompressionRangeList::EndStream()
{
    EndInflate(inflateState);
}

void DecompressionRangeList::Reset()
{
    // A stream cut off by a failed load still holds heap memory.
    EndStream();
    if (heap.GetBase() != nullptr)
        heap.Reset();
    state = StateFilling;
    count = 0;
    rangeOpen = 0;
    lastSubmittedComplete = 0;
    std::memset(jobData, 0, sizeof jobData);
    std::memset(inflateBytes, 0, sizeof inflateBytes);
    inflateState.result = Z_STREAM_END;
}

bool DecompressionRangeList::BeginRange(uint8_t* destination, uint32_t destinationLength)
{
    if (count >= capacity)
        return false;
    ranges[count++] = DecompressionRange{nullptr, 0, destination, destinationLength};
    rangeOpen = 1;
    return true;
}

void DecompressionRangeList::AddSource(const uint8_t* address, uint32_t length)
{
    if (count == 0)
        return;
    DecompressionRange& range = ranges[count - 1];
    if (range.source == nullptr)
    {
        range.source = address;
        range.sourceLength = length;
    }
    else
        range.sourceLength += length;
}

void DecompressionRangeList::CloseRange()
{
    if (count == 0)
        return;
    rangeOpen = 0;
}

bool DecompressionRangeList::Submit()
{
    // The last range waits for the next read when it has no bytes yet.
    uint32_t work = count;
    if (work > 0 && ranges[work - 1].source == nullptr)
        --work;
    if (work == 0)
        return false;
    lastSubmittedComplete = rangeOpen == 0 || work < count ? 1 : 0;
    jobData[JobWordInflateState] = reinterpret_cast<uintptr_t>(&inflateState);
    jobData[JobWordRanges] = reinterpret_cast<uintptr_t>(ranges);
    jobData[JobWordCount] = work;
    jobData[JobWordHeap] = reinterpret_cast<uintptr_t>(&heap);
    state = StateInFlight;
    job = Ot::Jobs::JobHandle();
    if (jobManager != nullptr && jobManager->GetScheduler() != nullptr)
    {
        Ot::Jobs::JobDeclaration declaration(&DecompressionRangeList::Run);
        declaration.SetName(JobName);
        declaration.priority = JobPriority;
        declaration.affinityMask = JobAffinity;
        jobManager->AddJob(job, declaration, 0, reinterpret_cast<uintptr_t>(jobData), sizeof jobData, 0);
    }
    else
    {
        // No workers to run it: the same work here; the empty handle counts as finished.
        Run(0, reinterpret_cast<uintptr_t>(jobData), sizeof jobData, 0);
    }
    return true;
}

bool DecompressionRangeList::Complete(bool wait)
{
    if (wait)
        job.Wait(nullptr, nullptr, -1);
    else if (job.IsValid() && !job.IsDone())
        return false;
    if (state == StateInFlight && lastSubmittedComplete != 0 && inflateState.result != Z_STREAM_END)
    {
        // The block's bytes are all in but its stream has not ended: it was cut short. Nothing
        // more can come of it; the next range starts a fresh stream.
        inflateState.failed = 1;
        EndStream();
        inflateState.result = Z_STREAM_END;
    }
    if (rangeOpen != 0 && count > 0)
    {
        DecompressionRange carried = ranges[count - 1];
        carried.source = nullptr;
        carried.sourceLength = 0;
        ranges[0] = carried;
        count = 1;
    }
    else
        count = 0;
    state = StateFilling;
    return true;
}

void DecompressionRangeList::Run(uintptr_t, uintptr_t data, uintptr_t, uintptr_t)
{
    const auto* words = reinterpret_cast<const uintptr_t*>(data);
    auto& s = *reinterpret_cast<DecompressionInflateState*>(words[JobWordInflateState]);
    const auto* work = reinterpret_cast<const DecompressionRange*>(words[JobWordRanges]);
    const auto n = uint32_t(words[JobWordCount]);
    MemoryHeap& heap = *reinterpret_cast<MemoryHeap*>(words[JobWordHeap]);
    if (n == 0)
        return;
    if (s.result == Z_STREAM_END)
        BeginStream(s, heap, work[0]);
    // Every range but the last holds a whole block: its stream ends inside it.
    for (uint32_t k = 0; k + 1 < n; ++k)
    {
        InflateRange(s, work[k], true);
        EndInflate(s);
        BeginStream(s, heap, work[k + 1]);
    }
    InflateRange(s, work[n - 1], false);
    if (s.result == Z_STREAM_END)
        EndInflate(s);
    else if (s.result != Z_OK)
    {
        // Nothing more can come of a broken stream; the next range starts a fresh one.
        EndInflate(s);
        s.result = Z_STREAM_END;
    }
}
