#include "core/threads/thread_memory.h"

#include "core/memory/allocator.h"

#include <atomic>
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

void* ThreadLibraryAllocate(size_t size)
{
    if (size > 0xFFFFFFFFu)
        return nullptr;
    if (IAllocator* a = GetThreadLibraryAllocator())
        return a->Allocate(uint32_t(size), "ThreadLibrary", 0);
    return std::malloc(size);
}

void ThreadLibraryFree(void* pointer, size_t size)
{
    if (!pointer)
        return;
    if (IAllocator* a = GetThreadLibraryAllocator())
        a->Free(pointer, uint32_t(size));
    else
        std::free(pointer);
}
