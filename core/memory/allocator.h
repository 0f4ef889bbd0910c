#pragma once
#include <cstdint>

// The allocation interface handed around the engine: every request names its purpose in a text
// tag. Null means failure; allocators never log.
class IAllocator
{
public:
    virtual ~IAllocator() = default;

    virtual void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                           uint32_t alignmentOffset) = 0;
    virtual void* Allocate(uint32_t size, const char* tag, uint32_t flags) = 0;
    virtual void Free(void* pointer, uint32_t size) = 0;

    // Debug forms: the two debug words are dropped and the request forwarded as is.
    void* AllocateDebug(uint32_t size, const char* tag, uintptr_t debugWord0, uintptr_t debugWord1,
                        uint32_t flags, uint32_t alignment, uint32_t alignmentOffset)
    {
        (void)debugWord0;
        (void)debugWord1;
        return Allocate(size, tag, flags, alignment, alignmentOffset);
    }
    void* AllocateDebug(uint32_t size, const char* tag, uintptr_t debugWord0, uintptr_t debugWord1,
                        uint32_t flags)
    {
        (void)debugWord0;
        (void)debugWord1;
        return Allocate(size, tag, flags);
    }
};
