/*
 * Hands out array items by shuffling byte indexes and keeps 128 free bits in groups of four, both
 * over fixed storage that an Init call must set up first.
 */
#include "vehicle/vehicle_world_lists.h"

#include <cstring>

void IndexFreeList::Init(void* itemArray, uint8_t* indexBytes, uint8_t n)
{
    items = static_cast<uint8_t*>(itemArray);
    indexes = indexBytes;
    handedOut = 0;
    freeCount = n;
    capacity = n;
    for (uint8_t i = 0; i < n; ++i)
        indexes[i] = i;
}

void* IndexFreeList::Pop()
{
    if (freeCount == 0 || indexes == nullptr || items == nullptr)
        return nullptr;
    const uint8_t index = indexes[0];
    // A refused index leaves both counts as they were, so the next call meets the same byte again.
    if (index == kNoIndex || index >= capacity)
        return nullptr;
    indexes[0] = indexes[freeCount - 1];
    --freeCount;
    ++handedOut;
    return items + uint32_t(index) * kItemBytes;
}

void FreeMask::Init(uint32_t first, uint32_t second)
{
    words[0] = first;
    words[1] = second;
    std::memset(bits, 0xFF, sizeof bits);
    mask = (1ull << 48) - 1;
}

void FreeMask::Clear(uint32_t i, uint32_t j)
{
    const uint32_t bit = 4 * i + j;
    // Testing i also rejects a wrapped product: i = 0x40000000 would otherwise reach bit 0.
    if (i < 32 && bit < 128)
        bits[bit >> 3] = uint8_t(bits[bit >> 3] & ~(1u << (bit & 7)));
}

bool FreeMask::Test(uint32_t i, uint32_t j) const
{
    const uint32_t bit = 4 * i + j;
    return i < 32 && bit < 128 && ((bits[bit >> 3] >> (bit & 7)) & 1u) != 0;
}
