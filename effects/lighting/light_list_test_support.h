#pragma once
#include <cstdlib>

#include "core/memory/allocator.h"
#include "effects/lighting/dynamic_light_list.h"

// A C-heap allocator that counts what it still holds.
class LightListHeap final : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        if (refuseAfter == 0)
            return nullptr;
        if (refuseAfter > 0)
            --refuseAfter;
        const uint32_t a = alignment < 16 ? 16 : alignment;
        void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
        if (p != nullptr)
            ++live;
        return p;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 16, 0);
    }
    void Free(void* p, uint32_t) override
    {
        if (p == nullptr)
            return;
        --live;
        std::free(p);
    }

    int live = 0;
    // Allocations left before every further one is refused; -1 never refuses.
    int refuseAfter = -1;
};

// The graphics module's light list as its start-up leaves it, given back at the end.
struct StartedLightList
{
    StartedLightList()
    {
        list.SetDefaults();
        list.Initialise(&heap);
    }
    ~StartedLightList() { list.Release(); }
    StartedLightList(const StartedLightList&) = delete;
    StartedLightList& operator=(const StartedLightList&) = delete;

    LightListHeap heap;
    DynamicLightList list;
};
