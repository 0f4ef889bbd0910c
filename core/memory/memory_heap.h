#pragma once
#include <cstdint>

#include "core/memory/allocator.h"
#include "core/memory/general_allocator.h"

// A module heap: one general heap over one block the caller owns. It never takes memory from
// the system, so a request that does not fit fails with null. Thread-safe through the general
// heap's own lock.
class MemoryHeap
{
public:
    MemoryHeap() = default;
    MemoryHeap(const MemoryHeap&) = delete;
    MemoryHeap& operator=(const MemoryHeap&) = delete;

    // False when the block is refused (too small, or null).
    bool Init(void* base, uint32_t size);
    bool Shutdown();
    // Forgets every allocation and starts over on the same block.
    bool Reset();

    // Inline: every module's requests come through here.
    void* Allocate(uint32_t size, uint32_t alignment) { return m_heap.MallocAligned(size, alignment, 0, 0); }
    void Free(void* pointer) { m_heap.Free(pointer); }
    void* Reallocate(void* pointer, uint32_t newSize);
    // count x size zero-filled bytes; null when the product overflows.
    void* AllocateZeroed(uint32_t count, uint32_t size);
    int32_t GetUsableSize(const void* pointer) const;
    uint32_t GetLargestFreeBlock(uint32_t flag);
    // Runs the whole walk and block description, sending the text nowhere.
    void WalkHeap();
    // CRC of the managed block XOR the CRC of this object.
    uint32_t Checksum() const;
    char* StrDup(const char* text);
    uint32_t GetSize() const { return m_size; }
    void* GetBase() const { return m_base; }

    GeneralAllocator& GetGeneralAllocator() { return m_heap; }
    const GeneralAllocator& GetGeneralAllocator() const { return m_heap; }

    // The locking switch: on lets several threads allocate from the heap. The general heap
    // below takes its lock in every call already, so switching only records the choice; it
    // never rebuilds the lock, which other threads may be holding, and may be repeated.
    void SetLocking(bool on) { m_locking = on; }
    bool IsLocking() const { return m_locking; }

private:
    bool m_locking = false;
    void* m_base = nullptr;
    uint32_t m_size = 0;
    GeneralAllocator m_heap{nullptr, 0, true, false, nullptr, nullptr};
};

// An IAllocator face over a module heap of its own.
class HeapOwningAllocator : public IAllocator
{
public:
    HeapOwningAllocator() = default;
    ~HeapOwningAllocator() override;

    bool Init(void* base, uint32_t size) { return m_heap.Init(base, size); }
    bool Shutdown() { return m_heap.Shutdown(); }

    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override;
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override;
    void Free(void* pointer, uint32_t size) override;

    // Sum of the sizes of every record a full walk returns (mask 31: allocated, free, core
    // blocks and internal blocks alike).
    uint32_t GetAllocatedTotal();

    MemoryHeap& GetHeap() { return m_heap; }

private:
    MemoryHeap m_heap;
};

// An IAllocator face over somebody else's module heap.
class HeapReferenceAllocator : public IAllocator
{
public:
    bool SetHeap(MemoryHeap* heap)
    {
        m_heap = heap;
        return true;
    }
    bool ClearHeap()
    {
        m_heap = nullptr;
        return true;
    }
    MemoryHeap* GetHeap() const { return m_heap; }

    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override;
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override;
    void Free(void* pointer, uint32_t size) override;

private:
    MemoryHeap* m_heap = nullptr;
};
