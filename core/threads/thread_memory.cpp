#include "core/threads/thread_memory.h"

#include "core/memory/allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace
{
std::atomic<IAllocator*> g_allocator{nullptr};
}

void SetThreadLibraryAllocator(IAllocator* allocator)
{
    g_allocator.store(allocator, std::memory_order_release);
}

IAllocator* GetThreadLibraryAllocator()
{
    return g_allocator.load(std::memory_order_acquire);
}

// Each block remembers where it came from, so a block made before an allocator was installed
// (or under another one) goes back to its own heap whatever is installed when it is freed: a
// thread's record made on the C heap is often freed long after, when its handle is swept.
namespace
{
struct alignas(alignof(std::max_align_t)) BlockOrigin
{
    IAllocator* allocator;
};
} // namespace

void* ThreadLibraryAllocate(size_t size)
{
    if (size > 0xFFFFFFFFu - sizeof(BlockOrigin))
        return nullptr;
    const size_t total = size + sizeof(BlockOrigin);
    IAllocator* a = GetThreadLibraryAllocator();
    void* block = a != nullptr ? a->Allocate(uint32_t(total), "ThreadLibrary", 0) : std::malloc(total);
    if (!block)
        return nullptr;
    static_cast<BlockOrigin*>(block)->allocator = a;
    return static_cast<BlockOrigin*>(block) + 1;
}

void ThreadLibraryFree(void* pointer, size_t size)
{
    if (!pointer)
        return;
    BlockOrigin* block = static_cast<BlockOrigin*>(pointer) - 1;
    if (IAllocator* a = block->allocator)
        a->Free(block, uint32_t(size + sizeof(BlockOrigin)));
    else
        std::free(block);
}
