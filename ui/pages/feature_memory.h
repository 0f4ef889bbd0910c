#pragma once
// The page runner's four memory pools, taken from resource memory while the runner is active so
// its pages never draw on the game's general heaps: the image pool (which can be lent whole to
// the photo code), the downloaded-bundle region, the script pool and the shared pool.
#include <cstdint>

#include "core/memory/memory_heap.h"
#include "core/memory/memory_scale.h"
#include "ui/pages/ui_compacting_arena.h"

namespace ko::core
{
class LinearAllocator;
}

class VantixImageCache;

class FeatureMemory
{
public:
    static constexpr uint32_t kCategory = 19;
    static constexpr uint32_t kAlignment = 128;
    static constexpr uint32_t kImageBytes = 8388608;
    static constexpr uint32_t kBundleBytes = 3145728;
    // The script and shared pools hold Lua and JSON nodes, which carry pointers: they grow with
    // the pointer size. The images and bundles are plain bytes.
    static constexpr uint32_t kScriptBytes = 786432 * ko::core::MemoryScale64;
    static constexpr uint32_t kSharedBytes = 1310720 * ko::core::MemoryScale64;
    static constexpr uint32_t kBundleRegionAlignment = 16;
    static constexpr uint32_t kBlockCount = 4;
    enum Block : uint32_t
    {
        kImage = 0,
        kBundle = 1,
        kScript = 2,
        kShared = 3,
    };
    // Every block in one request, as the resource pool of category 19 must hold them.
    static constexpr uint64_t kTotalBytes = uint64_t(kImageBytes) + kBundleBytes + kScriptBytes + kSharedBytes;

    // Takes the four blocks from category 19 and builds the heaps and the region over them.
    // False, with nothing held, when the resource memory cannot give them.
    bool Create();
    // Gives the heaps and the blocks back (a lent image block too).
    void Release();

    // The photo code's loan of the image block: when the image cache gives its heap up and the
    // block is not lent, the whole block becomes one region. Answers whether the cache agreed.
    bool LendImageMemory(VantixImageCache& imageCache);
    // Ends a loan (the image heap is rebuilt) and hands the heap back to the image cache.
    void ReturnImageMemory(VantixImageCache& imageCache);

    MemoryHeap* GetImageHeap() { return created != 0 && imageLent == 0 ? &imageHeap : nullptr; }
    MemoryHeap* GetScriptHeap() { return created != 0 ? &scriptHeap : nullptr; }
    MemoryHeap* GetSharedHeap() { return created != 0 ? &sharedHeap : nullptr; }
    UICompactingArena* GetBundleRegion() { return created != 0 ? &bundleRegion : nullptr; }

    ko::core::LinearAllocator* blocks[kBlockCount] = {};
    MemoryHeap imageHeap;
    UICompactingArena bundleRegion;
    MemoryHeap scriptHeap;
    MemoryHeap sharedHeap;
    uint8_t created = 0;
    uint8_t imageLent = 0;
    void* lentBase = nullptr;
    uint32_t lentSize = 0;

private:
    // The whole free space of a block as one region under the tag; false when it has none.
    static bool TakeWhole(ko::core::LinearAllocator* block, const char* tag, void** base, uint32_t* size);
    void ReleaseBlocks();
};
