#pragma once
#include <cstdint>

#include "core/memory/lockfree_head.h"

// Any number of threads append elements (or carve 128-byte-granular byte blocks) by reserving
// with a compare-exchange on one 64-bit head word: bits 0-23 the element count, 24-47 the byte
// offset, 48-51 a reference counter. Afterwards one thread reads the elements back in order.
struct AtomicAppendArray
{
    uint64_t head = 0;
    uint8_t* storage = nullptr;
    uint32_t storageBytes = 0;
    uint32_t elementSize = 0;
    uint32_t capacity = 0;       // storage bytes / element size; 0x8FFFFFFF for size 0
    uint8_t* byteBase = nullptr; // start of the byte area
    uint32_t byteLimit = 0;
    uint32_t open = 0;
    uint32_t readCursor = 0;
    uint32_t readEnd = 0;
    // Set by the caller-capacity initialiser only.
    uint32_t storageElementCount = 0;
    uintptr_t callerWord0 = 0;
    uintptr_t callerWord1 = 0;
    uint8_t flag = 0;

    static constexpr uint32_t ZeroSizeCapacity = 0x8FFFFFFF;
    static constexpr uint32_t ByteGranule = 128;

    void Init(void* storage, uint32_t storageBytes, uint32_t elementSize, void* byteBase, uint32_t byteLimit);
    // The form whose capacity the caller gives; storage bytes / element size is kept apart.
    void InitWithCapacity(void* storage, uint32_t storageBytes, uint32_t elementSize, uint32_t capacity,
                          uintptr_t word0, uintptr_t word1);
    void Reset();
    // The slot index, or -1 when the array is full.
    int32_t Push(const void* element);
    // The first slot index, or -1 (nothing reserved) when n slots are not left.
    int32_t PushN(const void* elements, uint32_t n);
    // size rounded up to 128 bytes of the byte area; null when it would reach the limit.
    void* AllocateBytes(uint32_t size);
    void Acquire();
    void Release();
    uint32_t BeginRead();
    // 0 with the next element copied, 2 when the read end is reached.
    int32_t ReadNext(void* element);

    // The head word read atomically; one compare-exchange try, 1 when it took (the caller
    // loops); the bound of the count and the element size.
    uint64_t LoadHead() const { return LockFreeHead::Load(&head); }
    uint32_t CompareExchangeHead(uint64_t value, uint64_t expected)
    {
        return LockFreeHead::CompareExchange(&head, expected, value) ? 1u : 0u;
    }
    uint32_t GetLimit() const { return capacity; }
    uint32_t GetElementSize() const { return elementSize; }

    uint32_t Count() const;
    uint32_t ByteOffset() const;
    uint32_t ReferenceCounter() const;
};

// A plain bump region: {base, size, used}.
struct ByteRegion
{
    uint8_t* base = nullptr;
    uint32_t size = 0;
    uint32_t used = 0;

    // Null when the aligned block does not fit. alignment must be a power of two (0 means 1).
    void* Allocate(uint32_t bytes, uint32_t alignment);
};
