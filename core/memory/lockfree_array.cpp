/*
 * Lets one producer fill an array and many consumers take its elements, each index going to one
 * reader. The producer calls ClearAndMarkBusy, then Append or Reserve, then MarkIdle; consumers
 * open a reader, call PopFront until it returns 1, and close it. PopFront does not look at busy,
 * so callers must keep consumers away until the filling is done. The views add indexed reads that
 * consume nothing.
 */
#include "core/memory/lockfree_array.h"

#include "core/memory/lockfree_head.h"
#include "core/threads/atomics.h"

#include <cstring>

uint32_t LockFreeArray::PackIndex(uint32_t tag, uint32_t index)
{
    // Tag and index take 28 bits together, so the cast loses nothing. Tag 18 is masked to 2.
    return uint32_t(LockFreeHead::PackTagged(tag, index));
}

void LockFreeArray::UnpackIndex(uint32_t packed, uint32_t* tag, uint32_t* index)
{
    if (tag)
        *tag = LockFreeHead::Tag(packed);
    if (index)
        *index = LockFreeHead::Index(packed);
}

int32_t LockFreeArray::ClearAndMarkBusy()
{
    __atomic_store_n(&busy, uint8_t(1), __ATOMIC_SEQ_CST);
    // Restarts the hand-out at index 0 and drops the reader counter; count is not touched.
    LockFreeHead::Update(&head, [](uint64_t) { return uint64_t(0); });
    AtomicFullFence();
    return 0;
}

uint32_t LockFreeArray::Reserve(void** slot)
{
    return Reserve(1, slot);
}

uint32_t LockFreeArray::Reserve(uint32_t n, void** slot)
{
    // Taken before count grows: with count 3 and n 2 the slot is element 3 and the return value is
    // 5, the new count. Capacity is not checked.
    if (slot)
        *slot = storage + uint64_t(count) * elementSize;
    count += n;
    return count;
}

uint32_t LockFreeArray::Append(const void* element)
{
    return Append(element, 1);
}

uint32_t LockFreeArray::Append(const void* elements, uint32_t n)
{
    if (n > 0 && elementSize > 0)
        std::memcpy(storage + uint64_t(count) * elementSize, elements, uint64_t(n) * elementSize);
    count += n;
    return count;
}

void LockFreeArray::MarkIdle()
{
    // Makes the elements and count visible before busy reads as 0.
    AtomicFullFence();
    __atomic_store_n(&busy, uint8_t(0), __ATOMIC_SEQ_CST);
}

void LockFreeArray::OpenReader(LockFreeArrayReader& reader, LockFreeArray* array)
{
    reader.cursor = -1;
    reader.array = array;
    // A reader on a null array is allowed: PopFront returns 1 and CloseReader does nothing.
    if (!array)
        return;
    LockFreeHead::Update(
        &array->head, [](uint64_t h)
        { return LockFreeHead::PackTagged(LockFreeHead::Tag(h) + 1, LockFreeHead::Index(h)); });
}

// The reader keeps its array pointer, so a second close would lower the counter again.
void LockFreeArray::CloseReader(LockFreeArrayReader& reader)
{
    if (!reader.array)
        return;
    LockFreeHead::Update(
        &reader.array->head, [](uint64_t h)
        { return LockFreeHead::PackTagged(LockFreeHead::Tag(h) - 1, LockFreeHead::Index(h)); });
}

int32_t LockFreeArray::PopFront(LockFreeArrayReader& reader, void* element, uint32_t* indexOut)
{
    LockFreeArray* a = reader.array;
    if (!a)
        return 1;
    const uint32_t count = AtomicRead(&a->count);
    uint32_t index;
    for (;;)
    {
        const uint64_t h = LockFreeHead::Load(&a->head);
        index = LockFreeHead::Index(h);
        // The 24-bit index must not wrap to 0 and hand out elements twice.
        if (index >= count || index >= MaximumCount)
            return 1;
        // The tag comes from the same h, so a reader opening or closing meanwhile makes this fail
        // and retry instead of losing its change.
        if (LockFreeHead::CompareExchange(&a->head, h,
                                          LockFreeHead::PackTagged(LockFreeHead::Tag(h), index + 1)))
            break;
    }
    // The index is already this reader's alone, so the copy can follow the exchange.
    if (element && a->elementSize > 0)
        std::memcpy(element, a->storage + uint64_t(index) * a->elementSize, a->elementSize);
    if (indexOut)
        *indexOut = index;
    return 0;
}

void LockFreeArrayView::Init(const LockFreeArrayDescriptor& source, uintptr_t a, uintptr_t b)
{
    descriptor = source;
    wordA = a;
    wordB = b;
    // Raises the array's reader counter, so each Init needs one Close.
    LockFreeArray::OpenReader(reader, descriptor.array);
}

void LockFreeArrayView::Close()
{
    LockFreeArray::CloseReader(reader);
}

void* LockFreeArrayView::GetElementAddress(uint32_t index) const
{
    // Without an array there is no count to check against, and the caller must keep index in
    // range.
    if (!descriptor.storage || (descriptor.array && index >= AtomicRead(&descriptor.array->count)))
        return nullptr;
    return descriptor.storage + uint64_t(index) * descriptor.elementSize;
}

bool LockFreeArrayView::GetElement(void* out, uint32_t index) const
{
    void* p = GetElementAddress(index);
    if (!p || !out)
        return false;
    std::memcpy(out, p, descriptor.elementSize);
    return true;
}
