/*
 * Runs a general heap over one block lent by the caller, and offers it directly or through two
 * IAllocator faces. One face contains its heap, the other points to a heap that somebody else
 * keeps alive. Every request ends in the general heap, and the interface arguments it has no use
 * for are dropped on the way. Init has to succeed before memory can be served, and Reset depends
 * on the base and size that Init stored.
 */
#include "core/memory/memory_heap.h"

#include <cstring>

#include "core/text/crc.h"

namespace
{
void DiscardText(const char* text, void* context)
{
    (void)text;
    (void)context;
}
} // namespace

bool MemoryHeap::Init(void* base, uint32_t size)
{
    // Stored before the block is accepted, so Reset and Checksum work from these values even after
    // a refused Init.
    m_base = base;
    m_size = size;
    // Never beyond the block we were given.
    m_heap.SetOption(3, 0);
    if (base == nullptr)
        return false;
    return m_heap.Init(base, size, false, false, nullptr, nullptr);
}

bool MemoryHeap::Shutdown()
{
    return m_heap.Shutdown();
}

bool MemoryHeap::Reset()
{
    // The same bytes are served again afterwards, so no pointer from before the call may be used
    // or freed.
    Shutdown();
    Init(m_base, m_size);
    return true;
}

void* MemoryHeap::Reallocate(void* pointer, uint32_t newSize)
{
    return m_heap.Realloc(pointer, newSize, 0);
}

void* MemoryHeap::AllocateZeroed(uint32_t count, uint32_t size)
{
    return m_heap.MallocZeroed(count, size, 0);
}

int32_t MemoryHeap::GetUsableSize(const void* pointer) const
{
    return m_heap.GetUsableSize(pointer);
}

uint32_t MemoryHeap::GetLargestFreeBlock(uint32_t flag)
{
    return m_heap.GetLargestFreeBlock(flag);
}

void MemoryHeap::WalkHeap()
{
    m_heap.TraceAllocatedMemory(DiscardText, nullptr, nullptr, 0, GeneralAllocator::BlockAllocated);
}

uint32_t MemoryHeap::Checksum() const
{
    uint32_t block = m_base != nullptr ? BufferCrc32(m_base, m_size) : 0;
    // The raw bytes of the object include the base pointer and the locking switch, so equal block
    // contents can still give different sums.
    return block ^ BufferCrc32(this, sizeof *this);
}

char* MemoryHeap::StrDup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = std::strlen(text);
    // Keeps length + 1 within 32 bits: 0xFFFFFFFE still becomes 0xFFFFFFFF, but 0xFFFFFFFF would
    // wrap to a request for 0 bytes.
    if (length >= 0xFFFFFFFFu)
        return nullptr;
    char* copy = static_cast<char*>(Allocate(uint32_t(length + 1), 4));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

HeapOwningAllocator::~HeapOwningAllocator()
{
    // Only the heap ends here; the block stays the caller's and must outlive this object.
    m_heap.Shutdown();
}

void* HeapOwningAllocator::Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                                    uint32_t alignmentOffset)
{
    (void)tag;
    (void)flags;
    (void)alignmentOffset;
    return m_heap.Allocate(size, alignment);
}

void* HeapOwningAllocator::Allocate(uint32_t size, const char* tag, uint32_t flags)
{
    (void)tag;
    (void)flags;
    return m_heap.Allocate(size, 4);
}

void HeapOwningAllocator::Free(void* pointer, uint32_t size)
{
    (void)size;
    m_heap.Free(pointer);
}

uint32_t HeapOwningAllocator::GetAllocatedTotal()
{
    GeneralAllocator& heap = m_heap.GetGeneralAllocator();
    // The walk state lives here rather than in the heap being measured.
    GeneralAllocator::HeapWalkState state;
    GeneralAllocator::HeapWalkState* walk = heap.ReportBegin(0x1F, false, &state, sizeof state);
    if (walk == nullptr)
        return 0;
    uint32_t total = 0;
    // A core block is counted beside the chunks inside it, so the total can exceed the size of the
    // managed block.
    while (const GeneralAllocator::BlockInfo* info = heap.ReportNext(walk, 0x1F))
        total += info->chunkSize;
    heap.ReportEnd(walk);
    return total;
}

void* HeapReferenceAllocator::Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                                       uint32_t alignmentOffset)
{
    (void)tag;
    (void)flags;
    (void)alignmentOffset;
    return m_heap != nullptr ? m_heap->Allocate(size, alignment) : nullptr;
}

void* HeapReferenceAllocator::Allocate(uint32_t size, const char* tag, uint32_t flags)
{
    // The qualified name bypasses virtual dispatch, so an override in a derived class is not
    // called from here.
    return HeapReferenceAllocator::Allocate(size, tag, flags, 4, 0);
}

void HeapReferenceAllocator::Free(void* pointer, uint32_t size)
{
    (void)size;
    // Nothing is freed while no heap is set, so blocks must come back before ClearHeap or a change
    // of heap.
    if (m_heap != nullptr)
        m_heap->Free(pointer);
}
