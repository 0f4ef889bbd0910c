#pragma once
#include <cstdint>

class IAllocator;

// The base of the online services' message classes and the memory groups they allocate in; the
// least the start-up registrations need: an object knows its class, its TDF id and its group.
namespace Fenra
{
// Bits 0-6 pick one of 128 allocators; bit 7 set allocates with flags 0 instead of 1.
using MemoryGroup = uint8_t;
constexpr uint32_t kMemoryGroupSlots = 128;

// Stores the allocator into slot group & 127; null empties the slot.
void SetMemoryGroupAllocator(MemoryGroup group, IAllocator* allocator);
IAllocator* GetMemoryGroupAllocator(MemoryGroup group);
// Null when the group's slot is empty or the allocator refuses.
void* AllocateInMemoryGroup(MemoryGroup group, uint32_t size);
void FreeInMemoryGroup(MemoryGroup group, void* pointer);

class Tdf
{
public:
    explicit Tdf(MemoryGroup group) : m_memory((uintptr_t(group) << 8) | 1u) {}
    virtual ~Tdf() = default;
    Tdf(const Tdf&) = delete;
    Tdf& operator=(const Tdf&) = delete;

    virtual const char* getClassName() const { return ""; }
    virtual const char* getFullClassName() const { return ""; }
    virtual uint32_t getTdfId() const { return 0; }
    virtual bool isRegisteredTdf() const { return false; }

    MemoryGroup getMemoryGroup() const { return MemoryGroup(m_memory >> 8); }

private:
    // (group << 8) | 1: bit 0 says the object has no member block.
    uintptr_t m_memory;
};

using TdfCreateFunction = Tdf* (*)(MemoryGroup group);

// Ends an object a create function made and gives its memory back to its group.
void DestroyTdf(Tdf* object);

// Allocates a T in the group and constructs it there; null when the group cannot serve it.
template <class T> Tdf* CreateTdfInGroup(MemoryGroup group);
} // namespace Fenra

#include <new>

template <class T> Fenra::Tdf* Fenra::CreateTdfInGroup(MemoryGroup group)
{
    void* memory = AllocateInMemoryGroup(group, uint32_t(sizeof(T)));
    return memory != nullptr ? new (memory) T(group) : nullptr;
}
