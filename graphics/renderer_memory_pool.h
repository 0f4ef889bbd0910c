#pragma once
#include <cstdint>

#include "core/memory/allocator.h"

// A pair of work blocks the renderer's passes write into, each with its cursor.
struct RendererMemoryPool
{
    static constexpr uint32_t kAlignment = 128;
    // Room past each block's size, for the last record's alignment.
    static constexpr uint32_t kSlack = 128;

    uint8_t* blocks[2] = {};
    uint32_t sizes[2] = {};
    uint32_t cursors[2] = {};
    IAllocator* allocator = nullptr;
    uint8_t flag = 0;

    // Takes the two blocks; false, holding nothing, when either cannot be had.
    bool Create(uint32_t firstSize, uint32_t secondSize, IAllocator* from, uint8_t keepFlag);
    void Release();
};

// The same as RendererMemoryPool::Create.
bool CreateDoubleBuffer(RendererMemoryPool& pool, uint32_t firstSize, uint32_t secondSize, IAllocator* from,
                        uint8_t keepFlag);

// The three pools the renderer's start-up makes: (first, second) bytes.
struct RendererMemoryPoolSize
{
    uint32_t first;
    uint32_t second;
};
extern const RendererMemoryPoolSize kRendererMemoryPoolSizes[3];
