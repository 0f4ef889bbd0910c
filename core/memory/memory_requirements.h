#pragma once
#include <cstdint>

namespace ko::core
{
// The four kinds of memory a core allocator hands out in one request. Kinds 1 and 3 are the
// disposable ones: they can be given back on their own, and the core heap keeps them high.
enum MemoryKind : uint32_t
{
    MemoryKindMain = 0,
    MemoryKindDisposable = 1,
    MemoryKindUninitialized = 2,
    MemoryKindDisposableUninitialized = 3,
};

constexpr uint32_t MemoryKindCount = 4;

constexpr const char* MemoryKindNames[MemoryKindCount] = {"main memory", "disposable", "uninitialized",
                                                          "disposable uninitialized"};

// Size and alignment wanted (or available, or used) in each memory kind. An unused kind is
// {0, 1}; an alignment of 0 or 1 means none, any other is a power of two.
struct MemoryRequirements
{
    struct Pair
    {
        uint32_t size;
        uint32_t alignment;
    };
    Pair kinds[MemoryKindCount];

    // Main memory only: the first pair as given, the other kinds {0, 1}.
    void Set(uint32_t size, uint32_t alignment)
    {
        kinds[0] = {size, alignment};
        for (uint32_t k = 1; k < MemoryKindCount; ++k)
            kinds[k] = {0, 1};
    }

    // Accumulates another requirement kind by kind: our size rounded up to its alignment, its
    // size added, the larger alignment kept. Header and used-size sums rely on exactly this.
    void Add(const MemoryRequirements& added)
    {
        for (uint32_t k = 0; k < MemoryKindCount; ++k)
        {
            const uint32_t a = added.kinds[k].alignment;
            uint32_t size = kinds[k].size;
            if (a > 1)
                size = (size + a - 1) & ~(a - 1);
            kinds[k].size = size + added.kinds[k].size;
            if (a > kinds[k].alignment)
                kinds[k].alignment = a;
        }
    }
};
static_assert(sizeof(MemoryRequirements) == 32, "eight u32 words, a pair per kind");

// One block per memory kind; null means nothing of that kind.
struct MemoryBlocks
{
    void* blocks[MemoryKindCount];

    // Rounds each pointer up to the alignment of its kind in the requirement.
    void Align(const MemoryRequirements& requirements)
    {
        for (uint32_t k = 0; k < MemoryKindCount; ++k)
        {
            const uintptr_t a = requirements.kinds[k].alignment;
            if (a > 1)
                blocks[k] =
                    reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(blocks[k]) + a - 1) & ~(a - 1));
        }
    }
};
} // namespace ko::core
