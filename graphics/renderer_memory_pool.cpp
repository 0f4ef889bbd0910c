/*
 * Takes and returns a pair of aligned blocks as one unit, so a pool holds either both or neither.
 */
#include "graphics/renderer_memory_pool.h"

const RendererMemoryPoolSize kRendererMemoryPoolSizes[3] = {
    {0x1B000, 0x60000}, {1024, 32768}, {16384, 0x80000}};

bool RendererMemoryPool::Create(uint32_t firstSize, uint32_t secondSize, IAllocator* from, uint8_t keepFlag)
{
    // A second Create first returns the blocks of the earlier one, even if the new request then
    // fails.
    Release();
    if (from == nullptr)
        return false;
    const uint32_t wanted[2] = {firstSize, secondSize};
    for (uint32_t i = 0; i < 2; ++i)
    {
        void* block = from->Allocate(wanted[i] + kSlack, "RendererMemoryPool", 0, kAlignment, 0);
        if (block == nullptr)
        {
            // Release only frees when an allocator is set, so it is stored first to give back a
            // block already taken.
            allocator = from;
            Release();
            return false;
        }
        blocks[i] = static_cast<uint8_t*>(block);
        sizes[i] = wanted[i];
        blocks[i][0] = 0;
        cursors[i] = 0;
    }
    allocator = from;
    flag = keepFlag;
    return true;
}

void RendererMemoryPool::Release()
{
    for (uint32_t i = 0; i < 2; ++i)
    {
        if (blocks[i] != nullptr && allocator != nullptr)
            allocator->Free(blocks[i], sizes[i] + kSlack);
        blocks[i] = nullptr;
        sizes[i] = cursors[i] = 0;
    }
    allocator = nullptr;
    flag = 0;
}

bool CreateDoubleBuffer(RendererMemoryPool& pool, uint32_t firstSize, uint32_t secondSize, IAllocator* from,
                        uint8_t keepFlag)
{
    return pool.Create(firstSize, secondSize, from, keepFlag);
}
