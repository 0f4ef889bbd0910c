#pragma once
// Every object and block of the cinematic camera library comes from the two hooks the game side
// installs: allocate size bytes 16-byte aligned under a tag (the class name), and free a pointer
// with the same size and tag. Until they are installed every allocation fails with null.
#include <cstdint>
#include <new>
#include <utility>

namespace TAK
{
using AllocateHook = void* (*)(uint32_t size, const char* tag, uint32_t alignment);
using FreeHook = void (*)(void* pointer, uint32_t size, const char* tag);

void SetMemoryHooks(AllocateHook allocate, FreeHook free);
void* Allocate(uint32_t size, const char* tag);
void Free(void* pointer, uint32_t size, const char* tag);

// Builds a T in hook memory; null when the hook has none.
template <typename T, typename... Args> T* New(const char* tag, Args&&... args)
{
    void* memory = Allocate(sizeof(T), tag);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T> void Delete(T* object, const char* tag)
{
    if (object == nullptr)
        return;
    object->~T();
    Free(object, sizeof(T), tag);
}
} // namespace TAK

namespace TAK
{
// The base of every object the library deletes for its owner (host interfaces, channel handlers,
// the mover): Create records the size and tag it was allocated with, so that Destroy can free it
// through the hooks whatever the derived class. An object not made by Create (size 0) is left to
// its owner.
class HostObject
{
public:
    virtual ~HostObject() = default;
    uint32_t allocationSize = 0;
    const char* allocationTag = nullptr;
};

template <typename T, typename... Args> T* Create(const char* tag, Args&&... args)
{
    T* object = New<T>(tag, std::forward<Args>(args)...);
    if (object != nullptr)
    {
        object->allocationSize = sizeof(T);
        object->allocationTag = tag;
    }
    return object;
}

inline void Destroy(HostObject* object)
{
    if (object == nullptr || object->allocationSize == 0)
        return;
    const uint32_t size = object->allocationSize;
    const char* tag = object->allocationTag;
    object->~HostObject();
    Free(object, size, tag);
}
} // namespace TAK
