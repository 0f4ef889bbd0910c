#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"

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
    virtual void* AllocateDebug(uint32_t size, const char* tag, uintptr_t debugWord0, uintptr_t debugWord1,
                                uint32_t flags, uint32_t alignment, uint32_t alignmentOffset)
    {
        (void)debugWord0;
        (void)debugWord1;
        return Allocate(size, tag, flags, alignment, alignmentOffset);
    }
    virtual void* AllocateDebug(uint32_t size, const char* tag, uintptr_t debugWord0, uintptr_t debugWord1,
                                uint32_t flags)
    {
        (void)debugWord0;
        (void)debugWord1;
        return Allocate(size, tag, flags);
    }
};

// The engine core's allocators hand out up to four memory kinds per request, all or nothing.
// The single-block operations are written once here on top of the block operations.
class CoreAllocator : public IAllocator
{
public:
    using IAllocator::Allocate;

    // Fills one pointer per kind whose size is not 0; all four null on failure.
    virtual ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                                   const ko::core::MemoryRequirements* requirements,
                                                   const char* tag) = 0;
    virtual void FreeBlocks(ko::core::MemoryBlocks blocks) = 0;
    // Gives back the disposable kinds (1 and 3) alone and clears them in the caller's record.
    virtual void FreeDisposableBlocks(ko::core::MemoryBlocks* blocks)
    {
        ko::core::MemoryBlocks disposable = {{nullptr, blocks->blocks[ko::core::MemoryKindDisposable],
                                              nullptr,
                                              blocks->blocks[ko::core::MemoryKindDisposableUninitialized]}};
        blocks->blocks[ko::core::MemoryKindDisposable] = nullptr;
        blocks->blocks[ko::core::MemoryKindDisposableUninitialized] = nullptr;
        FreeBlocks(disposable);
    }

    // Kind 0 only; flags and alignment offset mean nothing to a core allocator.
    void* Allocate(uint32_t size, const char* tag, uint32_t flags, uint32_t alignment,
                   uint32_t alignmentOffset) override
    {
        (void)flags;
        (void)alignmentOffset;
        ko::core::MemoryRequirements requirements = {{{size, alignment}, {0, 1}, {0, 1}, {0, 1}}};
        ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
        AllocateBlocks(&blocks, &requirements, tag);
        return blocks.blocks[ko::core::MemoryKindMain];
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return CoreAllocator::Allocate(size, tag, flags, 1, 0);
    }
    void Free(void* pointer, uint32_t size) override
    {
        (void)size;
        FreeBlocks(ko::core::MemoryBlocks{{pointer, nullptr, nullptr, nullptr}});
    }
};
