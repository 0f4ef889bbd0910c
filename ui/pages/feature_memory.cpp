/*
 * Draws four blocks from resource category 19 in one request, turns the whole of each into a
 * single region and builds a heap or bundle region over it. The created flag gates this: Create
 * sets it last, Release clears it first, and the heap getters answer null while it is 0. The image
 * block changes hands between the image heap and a lent region, with imageLent telling which side
 * has it. Each change resets the block first, so that its full space can be taken again.
 */
#include "ui/pages/feature_memory.h"

#include "core/memory/linear_allocator.h"
#include "resource/loader/memory_resource_lists.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Sizes and tags share their index with blocks[] and the Block enum, so a new block needs its
// place in all of them.
constexpr uint32_t kBlockBytes[FeatureMemory::kBlockCount] = {FeatureMemory::kImageBytes, FeatureMemory::kBundleBytes,
                                                              FeatureMemory::kScriptBytes, FeatureMemory::kSharedBytes};
const char* const kTags[FeatureMemory::kBlockCount] = {"VantixImage", "VantixBundle", "VantixLua", "VantixShared"};
} // namespace

// Base and size are cleared before the first check, so a caller that gets false sees null and 0.
bool FeatureMemory::TakeWhole(ko::core::LinearAllocator* block, const char* tag, void** base, uint32_t* size)
{
    *base = nullptr;
    *size = 0;
    if (block == nullptr)
        return false;
    ko::core::MemoryRequirements free{};
    block->GetFreeSizes(&free);
    ko::core::MemoryRequirements wanted{};
    // Asking for alignment 1 keeps the request at exactly the free size, with no padding that
    // could make it too large.
    wanted.Set(free.kinds[0].size, 1);
    ko::core::MemoryBlocks out{};
    if (free.kinds[0].size == 0 || block->AllocateBlocks(&out, &wanted, tag) == nullptr || out.blocks[0] == nullptr)
        return false;
    *base = out.blocks[0];
    *size = free.kinds[0].size;
    return true;
}

bool FeatureMemory::Create()
{
    // A repeated Create succeeds without acquiring anything, so one Release is enough to undo it.
    if (created != 0)
        return true;
    MemoryResourceAcquireList list;
    list.Reset();
    for (uint32_t i = 0; i < kBlockCount; ++i)
    {
        ko::core::MemoryRequirements wanted{};
        wanted.Set(kBlockBytes[i], kAlignment);
        blocks[i] = nullptr;
        // The list is given the address of the slot, not its value; the block pointers are read
        // only after Submit.
        list.Add(kCategory, wanted, reinterpret_cast<void**>(&blocks[i]));
    }
    list.Submit();
    void* bases[kBlockCount] = {};
    uint32_t sizes[kBlockCount] = {};
    bool ok = list.state == 0;
    for (uint32_t i = 0; ok && i < kBlockCount; ++i)
        ok = TakeWhole(blocks[i], kTags[i], &bases[i], &sizes[i]);
    if (!ok)
    {
        // No heap has been built yet at this point, so handing back the blocks undoes everything.
        ReleaseBlocks();
        return false;
    }
    imageHeap.Init(bases[kImage], sizes[kImage]);
    // The mask rounds the size down to a multiple of 16: 100 would become 96, while 3145728 stays
    // as it is.
    bundleRegion.Initialise(bases[kBundle], sizes[kBundle] & ~(kBundleRegionAlignment - 1));
    scriptHeap.Init(bases[kScript], sizes[kScript]);
    sharedHeap.Init(bases[kShared], sizes[kShared]);
    imageLent = 0;
    lentBase = nullptr;
    lentSize = 0;
    created = 1;
    return true;
}

void FeatureMemory::ReleaseBlocks()
{
    MemoryResourceReleaseList list;
    list.Reset();
    bool any = false;
    for (ko::core::LinearAllocator*& block : blocks)
        if (block != nullptr)
        {
            list.Add(kCategory, ResourceManager::KindLinearAllocator, reinterpret_cast<void**>(&block));
            any = true;
        }
    // When no slot held a block, the list is empty and is not submitted.
    if (any)
        list.Submit();
    for (ko::core::LinearAllocator*& block : blocks)
        block = nullptr;
}

void FeatureMemory::Release()
{
    if (created == 0)
        return;
    created = 0;
    // LendImageMemory has already shut this heap down when the block is lent.
    if (imageLent == 0)
        imageHeap.Shutdown();
    scriptHeap.Shutdown();
    sharedHeap.Shutdown();
    bundleRegion.Clear();
    imageLent = 0;
    lentBase = nullptr;
    lentSize = 0;
    // The blocks go last, because the heaps and the region lie inside them.
    ReleaseBlocks();
}

bool FeatureMemory::LendImageMemory(VantixImageCache& imageCache)
{
    // The cache must let go first, since the heap it uses is about to be shut down.
    if (!imageCache.GiveUpHeap())
        return false;
    // True here means only that the cache agreed. Without pools there is no region, and during a
    // loan the existing one is kept.
    if (created == 0 || imageLent != 0)
        return true;
    imageHeap.Shutdown();
    blocks[kImage]->Reset();
    void* base = nullptr;
    uint32_t size = 0;
    if (!TakeWhole(blocks[kImage], "VantixImgMem", &base, &size))
    {
        // No region to lend: the heap comes back over the block.
        imageHeap.Init(imageHeap.GetBase(), imageHeap.GetSize());
        imageCache.HeapReturned(&imageHeap);
        return false;
    }
    lentBase = base;
    lentSize = size;
    imageLent = 1;
    return true;
}

void FeatureMemory::ReturnImageMemory(VantixImageCache& imageCache)
{
    if (created != 0 && imageLent != 0)
    {
        lentBase = nullptr;
        lentSize = 0;
        blocks[kImage]->Reset();
        void* base = nullptr;
        uint32_t size = 0;
        TakeWhole(blocks[kImage], "VantixImage", &base, &size);
        imageHeap.Init(base, size);
        imageLent = 0;
    }
    // Runs without a loan too; the cache is then handed the current heap, or null when the pools
    // are not created.
    imageCache.HeapReturned(GetImageHeap());
}
