/*
 * Reserves array slots and byte blocks for many threads through one packed head word, then lets a
 * single thread read the elements back. A writer loads the head, builds the next value and retries
 * until its compare-exchange succeeds; only then does it copy into the slots it won. Count can
 * therefore include slots still being written, so BeginRead belongs after the writers have
 * finished. Slots, byte offset and reference counter share the word, so a change to one makes a
 * pending update of another retry. ByteRegion is separate and uses no atomics.
 */
#include "core/memory/lockfree_append_array.h"

#include "core/memory/lockfree_head.h"

#include <algorithm>
#include <cstring>

namespace
{
// Counts live in 24 bits: a capacity beyond that would wrap the count and hand slots out twice.
uint32_t UsableCapacity(uint32_t capacity)
{
    // For zero-size elements 0x8FFFFFFF comes down to 0xFFFFFF.
    return std::min<uint32_t>(capacity, uint32_t(LockFreeHead::IndexMask));
}
} // namespace

void AtomicAppendArray::Init(void* storageMemory, uint32_t bytes, uint32_t size, void* base, uint32_t limit)
{
    AtomicExchange64(&head, 0);
    storage = static_cast<uint8_t*>(storageMemory);
    storageBytes = bytes;
    elementSize = size;
    // Division rounds down, so 33 bytes of 8-byte elements give 4 slots and the last byte is
    // unused.
    capacity = size == 0 ? ZeroSizeCapacity : bytes / size;
    byteBase = static_cast<uint8_t*>(base);
    byteLimit = limit;
    open = 0;
    readCursor = 0;
    readEnd = 0;
    storageElementCount = 0;
    callerWord0 = callerWord1 = 0;
    flag = 0;
}

void AtomicAppendArray::InitWithCapacity(void* storageMemory, uint32_t bytes, uint32_t size, uint32_t cap,
                                         uintptr_t word0, uintptr_t word1)
{
    // Init runs first because it sets the capacity by division and clears the caller words, all of
    // which are overwritten below. Its zero byte limit makes AllocateBytes return null in this
    // form.
    Init(storageMemory, bytes, size, nullptr, 0);
    // Pushes are bounded by this value and not by storageElementCount, so the caller must keep it
    // within the storage.
    capacity = cap;
    storageElementCount = size == 0 ? 0 : bytes / size;
    callerWord0 = word0;
    callerWord1 = word1;
    flag = 0;
}

void AtomicAppendArray::Reset()
{
    open = 1;
    readCursor = 0;
    readEnd = 0;
    // Zeroing the word drops the element count, the byte offset and the reference counter
    // together.
    LockFreeHead::Update(&head, [](uint64_t) { return uint64_t(0); });
}

int32_t AtomicAppendArray::PushN(const void* elements, uint32_t n)
{
    const uint64_t limit = UsableCapacity(capacity);
    uint32_t first;
    for (;;)
    {
        const uint64_t h = LockFreeHead::Load(&head);
        first = LockFreeHead::Index(h);
        // Added in 64 bits: with first 5 and n 0xFFFFFFFF a 32-bit sum would wrap to 4 and pass.
        if (uint64_t(first) + n > limit)
            return -1;
        const uint64_t next =
            LockFreeHead::PackAppend(first + n, LockFreeHead::Offset(h), LockFreeHead::Counter(h));
        if (LockFreeHead::CompareExchange(&head, h, next))
            break;
    }
    // The slots belong to this thread once the exchange has succeeded, so the copy needs no lock.
    // Null elements reserve slots and leave their bytes as they were.
    if (elementSize > 0 && n > 0 && elements)
        std::memcpy(storage + uint64_t(first) * elementSize, elements, uint64_t(n) * elementSize);
    return int32_t(first);
}

int32_t AtomicAppendArray::Push(const void* element)
{
    const uint64_t limit = UsableCapacity(capacity);
    uint32_t slot;
    for (;;)
    {
        const uint64_t h = LockFreeHead::Load(&head);
        slot = LockFreeHead::Index(h);
        if (slot >= limit)
            return -1;
        const uint64_t next =
            LockFreeHead::PackAppend(slot + 1, LockFreeHead::Offset(h), LockFreeHead::Counter(h));
        if (LockFreeHead::CompareExchange(&head, h, next))
            break;
    }
    if (elementSize > 0 && element)
        std::memcpy(storage + uint64_t(slot) * elementSize, element, elementSize);
    return int32_t(slot);
}

void* AtomicAppendArray::AllocateBytes(uint32_t size)
{
    // 200 bytes become 256. The 64-bit sum keeps 0xFFFFFFFF from wrapping to 0; it becomes
    // 0x100000000 and is refused below.
    const uint64_t n = (uint64_t(size) + ByteGranule - 1) / ByteGranule * ByteGranule;
    uint32_t offset;
    for (;;)
    {
        const uint64_t h = LockFreeHead::Load(&head);
        offset = LockFreeHead::Offset(h);
        // A block ending exactly at the limit is refused as well; offsets must fit 24 bits.
        if (offset + n >= byteLimit || offset + n > LockFreeHead::OffsetMask)
            return nullptr;
        const uint64_t next =
            LockFreeHead::PackAppend(LockFreeHead::Index(h), uint32_t(offset + n), LockFreeHead::Counter(h));
        if (LockFreeHead::CompareExchange(&head, h, next))
            break;
    }
    return byteBase + offset;
}

// The counter has four bits, so 15 + 1 wraps to 0 without carrying into the bits above.
void AtomicAppendArray::Acquire()
{
    LockFreeHead::Update(&head,
                         [](uint64_t h)
                         {
                             return LockFreeHead::PackAppend(LockFreeHead::Index(h), LockFreeHead::Offset(h),
                                                             LockFreeHead::Counter(h) + 1);
                         });
}

// Releasing at 0 wraps to 15. Nothing is freed or signalled when the count reaches 0.
void AtomicAppendArray::Release()
{
    LockFreeHead::Update(&head,
                         [](uint64_t h)
                         {
                             return LockFreeHead::PackAppend(LockFreeHead::Index(h), LockFreeHead::Offset(h),
                                                             LockFreeHead::Counter(h) - 1);
                         });
}

uint32_t AtomicAppendArray::BeginRead()
{
    // Fixes where ReadNext stops, so later pushes stay unseen until another BeginRead. The read
    // cursor is not rewound here; Init and Reset do that.
    readEnd = LockFreeHead::Index(LockFreeHead::Load(&head));
    open = 0;
    return readEnd;
}

int32_t AtomicAppendArray::ReadNext(void* element)
{
    if (readCursor >= readEnd)
        return 2;
    if (elementSize > 0 && element)
        std::memcpy(element, storage + uint64_t(readCursor) * elementSize, elementSize);
    ++readCursor;
    return 0;
}

uint32_t AtomicAppendArray::Count() const
{
    return LockFreeHead::Index(LockFreeHead::Load(&head));
}

uint32_t AtomicAppendArray::ByteOffset() const
{
    return LockFreeHead::Offset(LockFreeHead::Load(&head));
}

uint32_t AtomicAppendArray::ReferenceCounter() const
{
    return LockFreeHead::Counter(LockFreeHead::Load(&head));
}

void* ByteRegion::Allocate(uint32_t bytes, uint32_t alignment)
{
    if (!base)
        return nullptr;
    if (alignment == 0)
        alignment = 1;
    // The mask below rounds correctly only for powers of two; 3 & 2 is not zero, so 3 is refused.
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    // The address is rounded, not the offset: from a 64-aligned base with 10 bytes used, alignment
    // 16 starts the block at 16.
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(base) + used + alignment - 1) & ~uintptr_t(alignment - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(base) + size;
    if (start + uint64_t(bytes) > end)
        return nullptr;
    // Padding counts as used: 8 bytes placed at offset 16 leave used at 24.
    used = uint32_t(start + bytes - reinterpret_cast<uintptr_t>(base));
    return reinterpret_cast<void*>(start);
}
