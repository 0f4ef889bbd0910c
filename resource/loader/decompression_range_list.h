#pragma once
// The work list of a compressed bundle stream: each range is a stretch of compressed bytes in the
// read buffer and the memory it inflates into. The list is handed to a "Decompression" job at the
// end of each read step; a range whose bytes go on in the next read is carried into the next
// batch with the inflate stream, so one block may span any number of batches.
#include <cstdint>
#include <zlib.h>

#include "core/jobs/job_manager.h"
#include "core/memory/memory_heap.h"

struct DecompressionRange
{
    const uint8_t* source; // null while the range has no bytes yet
    uint32_t sourceLength;
    uint8_t* destination;
    uint32_t destinationLength;
};

// What persists between batches: the zlib stream (kept in place: zlib refuses a stream record
// that moved), the result of the last inflate call, and what the job found.
struct DecompressionInflateState
{
    z_stream stream;
    int32_t result;
    uint8_t live;   // inflateInit has run and inflateEnd has not
    uint8_t failed; // a stream broke, or did not fill its destination exactly
};
static_assert(sizeof(DecompressionInflateState) <= 128, "the inflate state is one 128-byte block");

// One instance is over 128 KB (its heap block): it lives in its owner's memory, never on a stack.
struct DecompressionRangeList
{
    static constexpr uint32_t HeapBytes = 0x20000;
    static constexpr char JobName[] = "Decompression";
    static constexpr uint32_t JobPriority = 128;
    static constexpr uint32_t JobAffinity = 1;
    static constexpr uint32_t StateIdle = 0;
    static constexpr uint32_t StateFilling = 1;
    static constexpr uint32_t StateInFlight = 2;

    // The job's four words: the inflate state, the range array, the number of ranges, the heap.
    enum JobWord
    {
        JobWordInflateState,
        JobWordRanges,
        JobWordCount,
        JobWordHeap,
    };

    Ot::Jobs::JobManager* jobManager = nullptr;
    alignas(16) uintptr_t jobData[16] = {};
    union
    {
        DecompressionInflateState inflateState;
        uint8_t inflateBytes[128];
    };
    Ot::Jobs::JobHandle job;
    DecompressionRange* ranges = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t state = StateIdle;
    uint8_t rangeOpen = 0;
    // Set by Submit: the last range handed to the job had all its bytes, so its stream must end.
    uint8_t lastSubmittedComplete = 0;
    MemoryHeap heap;
    alignas(16) uint8_t heapBlock[HeapBytes];

    DecompressionRangeList();
    ~DecompressionRangeList();
    DecompressionRangeList(const DecompressionRangeList&) = delete;
    DecompressionRangeList& operator=(const DecompressionRangeList&) = delete;

    // false when the heap cannot be laid over its block.
    bool Init(Ot::Jobs::JobManager* manager, DecompressionRange* rangeArray, uint32_t rangeCapacity);
    void Reset();
    // false, and nothing changed, when every range is in use.
    bool BeginRange(uint8_t* destination, uint32_t destinationLength);
    // Nothing on an empty list.
    void AddSource(const uint8_t* address, uint32_t length);
    void CloseRange();
    bool Submit();
    bool Complete(bool wait);
    void SetIdle() { state = StateIdle; }

    // Once Complete has returned true: some range's stream broke, was cut short or did not fill
    // its destination exactly. The load it belongs to has failed.
    bool Failed() const { return inflateState.failed != 0; }
    int32_t InflateResult() const { return inflateState.result; }

    // The job body; Submit queues it, and runs it here when the manager has no workers.
    static void Run(uintptr_t, uintptr_t jobData, uintptr_t, uintptr_t);

private:
    void EndStream();
};
