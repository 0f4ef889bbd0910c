#pragma once
#include <cstddef>
#include <new>
#include <type_traits>

#include "online/client/core/memory_groups.h"

// The standard containers' allocator over a memory group, for the client's own tables. A group
// that refuses throws std::bad_alloc as any allocator does.
namespace Fenra
{
template <class T, MemoryGroup Group = kDefaultMemoryGroup> struct GroupAllocator
{
    using value_type = T;
    template <class U> struct rebind
    {
        using other = GroupAllocator<U, Group>;
    };

    GroupAllocator() = default;
    template <class U> GroupAllocator(const GroupAllocator<U, Group>&) {}

    T* allocate(size_t count)
    {
        void* block = count <= 0xFFFFFFFFu / sizeof(T)
                          ? allocateInMemoryGroup(Group, uint32_t(count * sizeof(T)))
                          : nullptr;
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, size_t) { freeInMemoryGroup(Group, pointer); }

    template <class U> bool operator==(const GroupAllocator<U, Group>&) const { return true; }
};
} // namespace Fenra

namespace Fenra
{
// Objects of the client's own (not message objects) live in the default group.
template <class T, class... Arguments> T* newInDefaultGroup(Arguments&&... arguments)
{
    void* memory = allocateInMemoryGroup(kDefaultMemoryGroup, uint32_t(sizeof(T)));
    return memory != nullptr ? new (memory) T(static_cast<Arguments&&>(arguments)...) : nullptr;
}

// Destroys an object made by newInDefaultGroup (through its most derived class) and frees it.
template <class T> void deleteInDefaultGroup(T* object)
{
    if (object == nullptr)
        return;
    void* memory = object;
    if constexpr (std::is_polymorphic_v<T>)
        memory = dynamic_cast<void*>(object);
    object->~T();
    freeInMemoryGroup(kDefaultMemoryGroup, memory);
}
} // namespace Fenra
