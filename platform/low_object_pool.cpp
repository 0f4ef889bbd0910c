/*
 * Serves zero-filled objects in 16-byte steps, first from a free list for the exact rounded size,
 * then by moving a cursor through a 4 MiB low block. Requests over 64 KiB skip the pool and get
 * their own mapping. No size is stored with an object, so the caller must free it with the size it
 * asked for, or it lands on the wrong list. One mutex guards the lists and the cursor.
 */
#include "platform/low_object_pool.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/virtual_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform
{
namespace
{
constexpr size_t kGranule = 16;
constexpr size_t kBlockSize = 4u << 20;
// Larger objects get a mapping of their own; none of the device's objects is near this.
constexpr size_t kLargestPooled = 64u << 10;

struct FreeObject
{
    FreeObject* next;
};

struct LowObjectPool
{
    std::mutex lock;
    // Indexed by rounded size / 16, up to 4096 for 64 KiB. Entry 0 stays empty because a size of
    // zero is rounded up to 16.
    std::vector<FreeObject*> freeLists = std::vector<FreeObject*>(kLargestPooled / kGranule + 1, nullptr);
    uint8_t* cursor = nullptr;
    size_t left = 0;
};

LowObjectPool& Pool()
{
    static LowObjectPool* pool = new LowObjectPool; // never destroyed: objects may outlive statics
    return *pool;
}

void RegisterRoot([[maybe_unused]] void* p, [[maybe_unused]] size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_register_root_region(p, size);
#endif
}

void UnregisterRoot([[maybe_unused]] void* p, [[maybe_unused]] size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(p, size);
#endif
}
} // namespace

void* AllocateLowObject(size_t size)
{
    // Rounds up to a multiple of 16: 40 becomes 55 & ~15 = 48, which is list 3.
    const size_t rounded = size == 0 ? kGranule : (size + kGranule - 1) & ~(kGranule - 1);
    if (rounded > kLargestPooled)
    {
        void* p = AllocateLow(rounded);
        if (p != nullptr)
            RegisterRoot(p, rounded);
        return p;
    }
    LowObjectPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    FreeObject*& head = pool.freeLists[rounded / kGranule];
    if (head != nullptr)
    {
        FreeObject* object = head;
        head = object->next;
        // Wipes the list link left in the first bytes, so a reused object is as zeroed as a new
        // one.
        std::memset(object, 0, rounded);
        return object;
    }
    if (pool.left < rounded)
    {
        // The tail of the old block is left unused; blocks come zero-filled.
        void* block = AllocateLow(kBlockSize);
        if (block == nullptr)
            return nullptr;
        RegisterRoot(block, kBlockSize);
        pool.cursor = static_cast<uint8_t*>(block);
        pool.left = kBlockSize;
    }
    void* p = pool.cursor;
    pool.cursor += rounded;
    pool.left -= rounded;
    return p;
}

void FreeLowObject(void* p, size_t size)
{
    if (p == nullptr)
        return;
    const size_t rounded = size == 0 ? kGranule : (size + kGranule - 1) & ~(kGranule - 1);
    if (rounded > kLargestPooled)
    {
        // The root goes before the mapping does, so the leak checker is never left with a region
        // that is no longer mapped.
        UnregisterRoot(p, rounded);
        Release(p, rounded);
        return;
    }
    // Cleared so a freed object's stale pointers never hide a leak from the checker.
    std::memset(p, 0, rounded);
    LowObjectPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    FreeObject*& head = pool.freeLists[rounded / kGranule];
    // The link is kept inside the freed object itself; the smallest size, 16 bytes, has room for
    // it.
    FreeObject* object = static_cast<FreeObject*>(p);
    object->next = head;
    head = object;
}
} // namespace platform
