#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

class IAllocator;

// Memory of the thread library: the installed allocator when there is one, else the C heap. A
// block is freed to the heap that gave it, whatever is installed by then.
void SetThreadLibraryAllocator(IAllocator* allocator);
IAllocator* GetThreadLibraryAllocator();
void* ThreadLibraryAllocate(size_t size);
void ThreadLibraryFree(void* pointer, size_t size);

template <typename T, typename... Args> T* ThreadLibraryNew(Args&&... args)
{
    void* p = ThreadLibraryAllocate(sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}
template <typename T> void ThreadLibraryDelete(T* object)
{
    if (!object)
        return;
    object->~T();
    ThreadLibraryFree(object, sizeof(T));
}
