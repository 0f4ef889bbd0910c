#pragma once
#include <cstdint>

#include "core/memory/lockfree_head.h"

// An element array filled by one producer while marked busy, then handed out element by element
// to any number of consumer threads without locks. Coordination is one 64-bit head word: bits
// 0-23 the next index to hand out, bits 24-27 the open-reader counter.
struct LockFreeArrayReader;

struct LockFreeArray
{
    uint64_t head = 0;
    uint8_t* storage = nullptr;
    uint32_t reserved = 0;
    uint32_t elementSize = 0;
    uint32_t count = 0; // elements written by the producer; consumers stop here
    uint8_t busy = 0;

    // Indexes fit 24 bits; the producer keeps its count below this.
    static constexpr uint32_t MaximumCount = 0xFFFFFF;

    static uint32_t PackIndex(uint32_t tag, uint32_t index);
    static void UnpackIndex(uint32_t packed, uint32_t* tag, uint32_t* index);

    // The head word read atomically; one compare-exchange try (the caller loops); the bound of
    // index A.
    uint64_t LoadHead() const { return LockFreeHead::Load(&head); }
    bool CompareExchangeHead(uint64_t value, uint64_t expected)
    {
        return LockFreeHead::CompareExchange(&head, expected, value);
    }
    uint32_t GetLimit() const { return count; }

    // busy = 1, head = 0, then a full fence.
    int32_t ClearAndMarkBusy();
    // Producer side, single-threaded; the producer sizes the storage itself.
    uint32_t Reserve(void** slot);
    uint32_t Reserve(uint32_t n, void** slot);
    uint32_t Append(const void* element);
    uint32_t Append(const void* elements, uint32_t n);
    // A full fence, then busy = 0.
    void MarkIdle();

    static void OpenReader(LockFreeArrayReader& reader, LockFreeArray* array);
    static void CloseReader(LockFreeArrayReader& reader);
    // 0 when an element was taken (copied to element, its index to *index), 1 when none is left.
    static int32_t PopFront(LockFreeArrayReader& reader, void* element, uint32_t* index);
};

struct LockFreeArrayReader
{
    int32_t cursor = -1;
    LockFreeArray* array = nullptr;
};

// The 8-word descriptor a job receives for an array; the job code owns the words this view
// does not read.
struct LockFreeArrayDescriptor
{
    uintptr_t word0;
    uintptr_t word1;
    uintptr_t word2;
    uintptr_t word3;
    uintptr_t elementSize;
    uint8_t* storage;
    LockFreeArray* array;
    uintptr_t word7;
};

// A job's view of an array: the descriptor copy, two user words and a reader.
struct LockFreeArrayView
{
    LockFreeArrayDescriptor descriptor{};
    uintptr_t wordA = 0;
    uintptr_t wordB = 0;
    LockFreeArrayReader reader;

    void Init(const LockFreeArrayDescriptor& source, uintptr_t a, uintptr_t b);
    void Close();
    // False (nothing copied) for an index past the array's count.
    bool GetElement(void* out, uint32_t index) const;
    // Null for an index past the array's count.
    void* GetElementAddress(uint32_t index) const;
};
